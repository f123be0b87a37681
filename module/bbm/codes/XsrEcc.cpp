#include "bbm/codes/XsrEcc.h"

#include "bbm/codes/HammingParity.h"

namespace XsrEcc {

void GetECC(const u8* data, u8* ecc, u32 wordSize) {
    constexpr unsigned kAddressBits = 12;
    // Byte 0's lowest pair is address bit 5 (plus the bus shift); the rest follow in order.
    const unsigned first = 5 + (wordSize == 2 ? 1 : 0);
    const Hamming::Sums s = Hamming::SumsGet(data, 512);
    const u32 v = ~Hamming::PairsPack(Hamming::EvenParities(s, kAddressBits),
                                      Hamming::OddParities(s), first, kAddressBits);
    ecc[0] = static_cast<u8>(v);
    ecc[1] = static_cast<u8>(v >> 8);
    ecc[2] = static_cast<u8>(v >> 16);
}

}  // namespace XsrEcc
