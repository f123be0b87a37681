// The byte-wise cyclic redundancy checks that table formats carry: both reflected (least
// significant bit first), each driven by a 256-entry table of its polynomial.
//
// CRC-16/MCRF4XX: polynomial 0x8408 (x^16 + x^12 + x^5 + 1, reflected), register preset to
//   0xFFFF, no final XOR. "123456789" gives 0x6F91.
// CRC-32 of IEEE 802.3: polynomial 0xEDB88320 (reflected), register preset to 0xFFFFFFFF,
//   result complemented. "123456789" gives 0xCBF43926.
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

// The CRC-16 table; the name is the one the formats' documents use.
extern const std::array<u16, 256> crctbl;

// CRC-16/MCRF4XX of data[0 .. n-1].
u16 Crc16Mcrf4xx(const u8* data, u32 n);

// CRC-32 (IEEE 802.3) of data[0 .. n-1].
u32 Crc32Ieee(const u8* data, u32 n);
