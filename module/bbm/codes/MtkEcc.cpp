#include "bbm/codes/MtkEcc.h"

#include "byteorder.h"

namespace MtkEcc {

namespace {

constexpr u32 kSectorBytes = 512;
constexpr u32 kHalfSectorBytes = 256;
constexpr u32 kFdmBytes = 8;
constexpr u32 kChunkBytes = 16;
// The file-translation driver tells the layouts apart by the main area's size in bus words, not
// in bytes: a 16-bit device with 2048-byte pages (1024 words) takes the small-page positions.
constexpr u32 kLargePageWords = 2048;
constexpr u32 kLargePageBytes = 2048;

struct Code {
    u32 odd;   // S
    u32 even;  // E
};

Code CodeOf(const u8* data, u32 n, unsigned addressBits) {
    const Hamming::Sums s = Hamming::SumsGet(data, n);
    return {Hamming::OddParities(s), Hamming::EvenParities(s, addressBits)};
}

// Where the areas of a page lie in the caller's buffer and how many sectors a writer covers;
// false when the geometry claims more bytes than the buffer holds or the main area holds
// fewer sectors than the layout codes.
struct Areas {
    u8* main;
    u8* spare;
    u32 spareBytes;
    bool large;
    u32 sectors;
};

bool AreasGet(const PageGeometry& geo, u8* page, u32 pageBytes, bool fs, const SpareRules& rules, Areas& a) {
    const u64 mainBytes = static_cast<u64>(geo.mainWords) * geo.wordSize;
    const u64 spareBytes = static_cast<u64>(geo.spareWords) * geo.wordSize;
    if (page == nullptr || mainBytes + spareBytes > pageBytes) return false;
    a.main = page;
    a.spare = page + mainBytes;
    a.spareBytes = static_cast<u32>(spareBytes);
    a.large = rules.largeByBytes ? mainBytes == kLargePageBytes : geo.mainWords == kLargePageWords;
    a.sectors = a.large ? (fs && !rules.fsAllSectors ? 2u : 4u) : 1u;
    return a.sectors * kSectorBytes <= mainBytes;
}

}  // namespace

void GetECCVal(const u8* data, u8* ecc) {
    const Code c = CodeOf(data, kSectorBytes, 12);
    Le16Store(ecc, static_cast<u16>(c.even));
    Le16Store(ecc + 2, static_cast<u16>(c.odd));
}

void make_ecc_256_ECC2(u8* ecc, const u8* data) {
    const Code c = CodeOf(data, kHalfSectorBytes, 11);
    const u32 v = (~c.odd & 0x7FFu) | ((~c.even & 0x7FFu) << 12);
    ecc[0] = static_cast<u8>(v >> 16);
    ecc[1] = static_cast<u8>(v >> 8);
    ecc[2] = static_cast<u8>(v);
}

void make_ecc_8_ECC2(u8* ecc, const u8* data) {
    // Seven address bits, as over a 16-byte array whose upper half is empty: the seventh pair
    // is the parity of all bits (even) and a constant 0 (odd).
    const Code c = CodeOf(data, kFdmBytes, 7);
    ecc[0] = static_cast<u8>(~c.even & 0x7Fu);
    ecc[1] = static_cast<u8>(~c.odd & 0x7Fu);
}

bool SetSpareAreaValues(const PageGeometry& geo, u8* page, u32 pageBytes, bool fs, int value,
                        const SpareRules& rules) {
    Areas a;
    if (!AreasGet(geo, page, pageBytes, fs, rules, a)) return false;
    const u32 sectors = a.sectors;
    auto eccAt = [&](u32 s) -> u32 {
        if (fs) return a.large ? kChunkBytes * s + 8 : 0;
        return a.large ? 44 + 4 * s : 8;
    };
    const u32 eccEnd = eccAt(sectors - 1) + 4;
    const u32 valueAt = a.large ? 4 : 12;
    if (eccEnd > a.spareBytes) return false;
    if (fs && rules.fsValue && valueAt + 4 > a.spareBytes) return false;
    if (!fs && (geo.spareWords < 2 || geo.spareWords > a.spareBytes)) return false;

    for (u32 s = 0; s < sectors; ++s) GetECCVal(a.main + kSectorBytes * s, a.spare + eccAt(s));
    if (fs) {
        if (rules.fsValue) Le32Store(a.spare + valueAt, static_cast<u32>(value));
        return true;
    }
    // The sum covers every 16-bit word but the last, taken after the ECC is in place; on a
    // 16-bit device the sum's own position lies inside that range and adds its old content.
    const u32 words = a.spareBytes / 2;
    u32 sum = 0;
    for (u32 w = 0; w + 1 < words; ++w) sum += Le16Load(a.spare + 2 * w);
    // Its position counts spare words, but as a byte offset.
    Le16Store(a.spare + geo.spareWords - 2, static_cast<u16>(sum));
    return true;
}

bool SetSpareAreaValues_Ver2(const PageGeometry& geo, u8* page, u32 pageBytes, bool fs, const SpareRules& rules) {
    Areas a;
    if (!AreasGet(geo, page, pageBytes, fs, rules, a)) return false;
    const u32 sectors = a.sectors;
    auto chunkAt = [&](u32 s) -> u32 { return a.large ? kChunkBytes * s : 0; };
    if (chunkAt(sectors - 1) + (fs ? 16u : 14u) > a.spareBytes) return false;

    for (u32 s = 0; s < sectors; ++s) {
        const u8* sector = a.main + kSectorBytes * s;
        u8* chunk = a.spare + chunkAt(s);
        make_ecc_256_ECC2(chunk + 8, sector);
        make_ecc_256_ECC2(chunk + 11, sector + kHalfSectorBytes);
        if (fs) make_ecc_8_ECC2(chunk + 14, chunk);
    }
    return true;
}

}  // namespace MtkEcc
