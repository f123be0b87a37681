// The byte-wise cyclic redundancy checks that table formats carry, each driven by a 256-entry
// table of its polynomial.
//
// CRC-16/MCRF4XX: polynomial 0x8408 (x^16 + x^12 + x^5 + 1, reflected), register preset to
//   0xFFFF, no final XOR. "123456789" gives 0x6F91.
// CRC-32 of IEEE 802.3: polynomial 0xEDB88320 (reflected), register preset to 0xFFFFFFFF,
//   result complemented. "123456789" gives 0xCBF43926.
// CRC-16 on polynomial 0x8005 (x^16 + x^15 + x^2 + 1), most significant bit first, neither
//   input nor result reflected, no final XOR; the preset is the format's. With the bad-block
//   record's preset 0x4F4E, "abc" gives 0x6B11.
#pragma once
#include <array>

#include "basetypes.h"

// The table of a reflected CRC: entry v is v shifted through eight steps of the polynomial.
template <class T>
constexpr std::array<T, 256> ReflectedCrcTableMake(T poly) {
    std::array<T, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        T r = static_cast<T>(v);
        for (int k = 0; k < 8; ++k) r = static_cast<T>((r & 1u) ? (r >> 1) ^ poly : r >> 1);
        t[v] = r;
    }
    return t;
}

// The table of a CRC taken most significant bit first: entry v is v x^8 shifted through eight
// steps of the polynomial.
template <class T>
constexpr std::array<T, 256> MsbFirstCrcTableMake(T poly) {
    constexpr unsigned kTop = 8 * sizeof(T) - 1;
    std::array<T, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        T r = static_cast<T>(v << (kTop - 7));
        for (int k = 0; k < 8; ++k) r = static_cast<T>((r >> kTop) & 1u ? (r << 1) ^ poly : r << 1);
        t[v] = r;
    }
    return t;
}

// The CRC-16 table; the name is the one the formats' documents use.
extern const std::array<u16, 256> crctbl;

// CRC-16/MCRF4XX of data[0 .. n-1].
u16 Crc16Mcrf4xx(const u8* data, u32 n);

// CRC-16 on 0x8005, most significant bit first, of data[0 .. n-1] from `preset`.
u16 Crc16Poly8005(const u8* data, u32 n, u16 preset);

// CRC-32 (IEEE 802.3) of data[0 .. n-1].
u32 Crc32Ieee(const u8* data, u32 n);
