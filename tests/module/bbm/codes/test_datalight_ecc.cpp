// The FlashFX map page's check fields: the parity bit of the header words, the driver's Hamming
// code of a block of bytes and the three bytes a 4.1 map page keeps of it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/codes/DatalightEcc.h"

namespace {

using V = std::vector<u8>;

V Unit(u32 at, u8 value, u8 fill = 0x00, u32 size = 512) {
    V d(size, fill);
    if (at < size) d[at] = value;
    return d;
}

// The code as its definition gives it: a table of column parities, then A, B and cp byte by
// byte, then the interleave of B and A a nibble at a time.
u32 RefDclEcc(const V& d) {
    auto parity = [](u32 v) {
        u32 p = 0;
        for (; v; v >>= 1) p ^= v & 1u;
        return p;
    };
    u8 t[256];
    for (u32 v = 0; v < 256; ++v) {
        const u32 masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
        u32 e = 0;
        for (u32 k = 0; k < 6; ++k) e |= parity(v & masks[k]) << k;
        t[v] = static_cast<u8>(e | parity(v) << 6);
    }
    u32 cp = 0xFF, a = 0xFFFFFFFFu, b = 0xFFFFFFFFu;
    for (u32 i = 0; i < d.size(); ++i) {
        cp ^= t[d[i]];
        if (t[d[i]] & 0x40) {
            a ^= i;
            b ^= ~i;
        }
    }
    auto spread = [](u32 nibble) {
        return (nibble & 1) | (nibble & 2) << 1 | (nibble & 4) << 2 | (nibble & 8) << 3;
    };
    u32 w = 0;
    for (int k = 3; k >= 0; --k) w = w << 8 | (spread(a >> (4 * k) & 0xF) << 1 | spread(b >> (4 * k) & 0xF));
    return w << 6 | (cp & 0x3F);
}

TEST(DatalightEcc, ParityBitMakesTheWordOdd) {
    u32 word = 1000;
    ASSERT_TRUE(InsertParityBit(word, 1, 31));
    EXPECT_EQ(word, 0x800003E8u);
    u16 half = 24;
    ASSERT_TRUE(InsertParityBit(half, 1, 15));
    EXPECT_EQ(half, 0x8018);
    // The bit already there is not counted: it is cleared or set by the others alone.
    u32 odd = 0x80000001u;
    ASSERT_TRUE(InsertParityBit(odd, 1, 31));
    EXPECT_EQ(odd, 0x00000001u);
    u16 oddHalf = 0x8000;
    ASSERT_TRUE(InsertParityBit(oddHalf, 1, 15));
    EXPECT_EQ(oddHalf, 0x8000);
    // Any other mode gives even parity.
    u32 even = 1000;
    ASSERT_TRUE(InsertParityBit(even, 0, 31));
    EXPECT_EQ(even, 1000u);
    u32 low = 0x6;
    ASSERT_TRUE(InsertParityBit(low, 1, 0));
    EXPECT_EQ(low, 0x7u);
}

TEST(DatalightEcc, ParityBitOutsideTheWordChangesNothing) {
    for (int bit : {-1, 32, 100}) {
        u32 word = 0x1234;
        EXPECT_FALSE(InsertParityBit(word, 1, bit)) << bit;
        EXPECT_EQ(word, 0x1234u);
    }
    for (int bit : {-1, 16, 31}) {
        u16 half = 0x1234;
        EXPECT_FALSE(InsertParityBit(half, 1, bit)) << bit;
        EXPECT_EQ(half, 0x1234);
    }
}

TEST(DatalightEcc, CodeVectors) {
    EXPECT_EQ(DclEccGenerate(V(512, 0x00).data(), 512), 0xFFFFFFFFu);
    EXPECT_EQ(DclEccGenerate(V(512, 0xFF).data(), 512), 0xFFFFFFFFu);
    EXPECT_EQ(DclEccGenerate(Unit(511, 0x01).data(), 512), 0xAA55556Au);
    EXPECT_EQ(DclEccGenerate(Unit(0, 0x01).data(), 512), 0xAAAAAAAAu);
}

TEST(DatalightEcc, CodeFollowsItsDefinitionForAnyData) {
    std::mt19937 rng(41);
    for (u32 size : {1u, 3u, 255u, 512u, 1000u, 2048u}) {
        for (int round = 0; round < 8; ++round) {
            V d(size);
            for (u8& b : d) b = static_cast<u8>(rng());
            EXPECT_EQ(DclEccGenerate(d.data(), size), RefDclEcc(d)) << size << " bytes, round " << round;
        }
    }
}

TEST(DatalightEcc, StoredBytesOfAUnit) {
    const struct {
        V unit;
        u8 want[3];
    } cases[] = {
        {V(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {V(512, 0x00), {0xFF, 0xFF, 0xFF}},
        {Unit(0, 0x01), {0xAA, 0xAA, 0xAB}},
        {Unit(511, 0x01), {0x55, 0x55, 0xAB}},
    };
    for (const auto& c : cases) {
        u8 got[3];
        DclEccBytes(DclEccGenerate(c.unit.data(), 512), got);
        EXPECT_EQ(V(got, got + 3), V(c.want, c.want + 3));
    }
}

}  // namespace
