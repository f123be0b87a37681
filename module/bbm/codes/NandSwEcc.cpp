#include "bbm/codes/NandSwEcc.h"

#include "bbm/codes/HammingParity.h"

namespace {
constexpr unsigned kAddressBits = 12;  // 3 column bits, 9 row bits
constexpr u32 kRowMask = 0x1FF;        // the index counts modulo 512
}  // namespace

u32 NANDCalcSwEcc(const u8* data, u32 count) {
    Hamming::Sums sums = Hamming::SumsGet(data, count);
    sums.rowOdd &= kRowMask;
    const u32 mask = (1u << kAddressBits) - 1u;
    return (Hamming::OddParities(sums) & mask) | (Hamming::EvenParities(sums, kAddressBits) << kAddressBits);
}
