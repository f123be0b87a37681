#include "bbm/codes/MonahansEcc.h"

#include "bbm/codes/HammingParity.h"

namespace {

constexpr u32 kSectorBytes = 512;
constexpr u32 kWords = kSectorBytes / 2;
constexpr unsigned kAddressBits = 11;  // 3 column bits, 8 row bits
constexpr u32 kSpareOffset = 40;
constexpr u32 kCodeBytes = 6;
constexpr unsigned kAtmelAddressBits = 11;  // 3 column bits, 8 row bits of 256 bytes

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

bool MonahansSpareCodesSet(u8* page, u32 pageBytes, u32 mainBytes, u8 wordSize, bool swapPairs,
                           MONAHANS_SECTOR_CODE code) {
    const u64 sectors = mainBytes / kSectorBytes;
    if (page == nullptr || mainBytes > pageBytes) return false;
    if (static_cast<u64>(mainBytes) + kSpareOffset + kCodeBytes * sectors > pageBytes) return false;
    for (u32 j = 0; j < sectors; ++j) {
        u8 ecc[kCodeBytes];
        code(page + kSectorBytes * j, ecc, wordSize);
        u8* dst = page + mainBytes + kSpareOffset + kCodeBytes * j;
        for (u32 i = 0; i < kCodeBytes; ++i) dst[i] = ecc[swapPairs ? (i ^ 1u) : i];
    }
    return true;
}

bool MonahansSpareEccSet(u8* page, u32 pageBytes, u32 mainBytes, u8 wordSize) {
    return MonahansSpareCodesSet(page, pageBytes, mainBytes, wordSize, wordSize == 2, ECC_Monahans_6BYTE);
}

void Compute256(const u8* data, u8* ecc) {
    constexpr u32 kHalfBytes = 256;
    const Hamming::Sums s = Hamming::SumsGet(data, kHalfBytes);
    // Bits 0-5: CP0 .. CP5; bits 6-21: LP0 .. LP15.
    const u64 v = Hamming::BitsInterleave(Hamming::EvenParities(s, kAtmelAddressBits),
                                          Hamming::OddParities(s) & ((1u << kAtmelAddressBits) - 1u));
    ecc[0] = static_cast<u8>(~(v >> 14));
    ecc[1] = static_cast<u8>(~(v >> 6));
    ecc[2] = static_cast<u8>(~((v & 0x3Fu) << 2));
}

void Byte256Swap(u8* data) {
    for (u32 k = 0; k < 256; k += 2) {
        const u8 t = data[k];
        data[k] = data[k + 1];
        data[k + 1] = t;
    }
}

void ECC_Monahans_2_3BByte(const u8* src, u8* ecc, u8) {
    u8 half[256];
    for (u32 h = 0; h < 2; ++h) {
        for (u32 k = 0; k < 256; ++k) half[k] = src[256 * h + k];
        Byte256Swap(half);
        Compute256(half, ecc + 3 * h);
    }
}
