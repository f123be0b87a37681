#include "bbm/codes/MonahansEcc.h"

#include "bbm/codes/HammingParity.h"

namespace {

constexpr u32 kSectorBytes = 512;
constexpr u32 kWords = kSectorBytes / 2;
constexpr unsigned kAddressBits = 11;  // 3 column bits, 8 row bits
constexpr u32 kSpareOffset = 40;
constexpr u32 kCodeBytes = 6;

// The 22 slots of one code: the even parities of the 11 address bits (CP0 CP2 CP4 LP0 ..
// LP14), then the odd ones (CP1 CP3 CP5 LP1 .. LP15).
u32 CodeOf(const u8* stream) {
    const Hamming::Sums s = Hamming::SumsGet(stream, kWords);
    return Hamming::EvenParities(s, kAddressBits) |
           (Hamming::OddParities(s) & ((1u << kAddressBits) - 1u)) << kAddressBits;
}

}  // namespace

void ECC_Monahans_6BYTE(const u8* src, u8* ecc, u8 wordSize) {
    u8 oddBits[kWords];
    u8 evenBits[kWords];
    Hamming::WordBitsSplit(src, kWords, wordSize == 2, oddBits, evenBits);
    const u64 v = Hamming::BitsInterleave(CodeOf(evenBits), CodeOf(oddBits));
    for (u32 i = 0; i < kCodeBytes; ++i) ecc[i] = static_cast<u8>(v >> (8 * i));
}

bool MonahansSpareEccSet(u8* page, u32 pageBytes, u32 mainBytes, u8 wordSize) {
    const u64 sectors = mainBytes / kSectorBytes;
    if (page == nullptr || mainBytes > pageBytes) return false;
    if (static_cast<u64>(mainBytes) + kSpareOffset + kCodeBytes * sectors > pageBytes) return false;
    const bool swapPairs = wordSize == 2;
    for (u32 j = 0; j < sectors; ++j) {
        u8 ecc[kCodeBytes];
        ECC_Monahans_6BYTE(page + kSectorBytes * j, ecc, wordSize);
        u8* dst = page + mainBytes + kSpareOffset + kCodeBytes * j;
        for (u32 i = 0; i < kCodeBytes; ++i) dst[i] = ecc[swapPairs ? (i ^ 1u) : i];
    }
    return true;
}
