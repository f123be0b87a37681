#include "bbm/codes/HammingParity.h"

namespace Hamming {

namespace {

u32 LowMask(unsigned width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

// Gathers bits 0, 2, 4, 6 of a byte into bits 0 to 3.
u32 EvenBitsCompact(u32 v) {
    v &= 0x55u;
    v = (v | (v >> 1)) & 0x33u;
    return (v | (v >> 2)) & 0x0Fu;
}

u64 BitsSpread(u32 v) {
    u64 x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    return (x | (x << 1)) & 0x5555555555555555ull;
}

}  // namespace

Sums SumsGet(const u8* data, u32 n) {
    // Four independent lanes keep the loop from waiting on one accumulator; the row sums of
    // the lanes combine by XOR like the bytes themselves.
    u32 x0 = 0, x1 = 0, x2 = 0, x3 = 0;
    u32 r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
        const u8 v0 = data[i], v1 = data[i + 1], v2 = data[i + 2], v3 = data[i + 3];
        x0 ^= v0;
        x1 ^= v1;
        x2 ^= v2;
        x3 ^= v3;
        r0 ^= i & (0u - kByteParity[v0]);
        r1 ^= (i + 1) & (0u - kByteParity[v1]);
        r2 ^= (i + 2) & (0u - kByteParity[v2]);
        r3 ^= (i + 3) & (0u - kByteParity[v3]);
    }
    for (; i < n; ++i) {
        x0 ^= data[i];
        r0 ^= i & (0u - kByteParity[data[i]]);
    }
    Sums s;
    s.columns = static_cast<u8>(x0 ^ x1 ^ x2 ^ x3);
    s.rowOdd = r0 ^ r1 ^ r2 ^ r3;
    s.total = kByteParity[s.columns];
    return s;
}

u32 OddParities(const Sums& s) {
    const u32 columnOdd = static_cast<u32>(kByteParity[s.columns & 0xAAu]) |
                          static_cast<u32>(kByteParity[s.columns & 0xCCu]) << 1 |
                          static_cast<u32>(kByteParity[s.columns & 0xF0u]) << 2;
    return (s.rowOdd << 3) | columnOdd;
}

u32 EvenParities(const Sums& s, unsigned width) {
    return (OddParities(s) ^ (s.total ? 0xFFFFFFFFu : 0u)) & LowMask(width);
}

u64 BitsInterleave(u32 even, u32 odd) { return BitsSpread(even) | (BitsSpread(odd) << 1); }

u32 PairsPack(u32 even, u32 odd, unsigned first, unsigned width) {
    if (width == 0) return 0;
    if (width > 16) width = 16;  // 16 pairs fill the 32-bit result
    first %= width;
    const u32 mask = LowMask(width);
    auto rotate = [&](u32 v) {
        v &= mask;
        return first == 0 ? v : ((v >> first) | (v << (width - first))) & mask;
    };
    return static_cast<u32>(BitsInterleave(rotate(even), rotate(odd)));
}

void WordBitsSplit(const u8* src, u32 words, bool bigEndian, u8* odd, u8* even) {
    for (u32 i = 0; i < words; ++i) {
        const u32 lo = bigEndian ? src[2 * i + 1] : src[2 * i];
        const u32 hi = bigEndian ? src[2 * i] : src[2 * i + 1];
        even[i] = static_cast<u8>(EvenBitsCompact(lo) | (EvenBitsCompact(hi) << 4));
        odd[i] = static_cast<u8>(EvenBitsCompact(lo >> 1) | (EvenBitsCompact(hi >> 1) << 4));
    }
}

}  // namespace Hamming
