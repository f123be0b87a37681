#include <gtest/gtest.h>

#include <bitset>

#include "bbm/codes/HammingParity.h"
#include "bbm/codes/MtkEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

TEST(HammingParity, ByteParityTableIsThePopulationParity) {
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned expected = std::bitset<8>(v).count() & 1u;
        EXPECT_EQ(Hamming::kByteParity[v], expected) << "byte " << v;
        EXPECT_EQ(MtkEcc::XORTable[v], expected) << "byte " << v;
    }
}

// The sums must give the definition's parity pairs for every block length, including lengths
// that leave a tail after the unrolled part of the loop.
TEST(HammingParity, SumsGiveTheParityPairsOfEveryAddressBit) {
    for (u32 n : {1u, 2u, 3u, 5u, 7u, 8u, 13u, 256u, 511u, 512u}) {
        unsigned width = 3;
        while ((1u << (width - 3)) < n) ++width;
        for (const auto& block : hamming_ref::SampleBlocks(n, 100 + n, 12)) {
            const hamming_ref::AddressParities ref = hamming_ref::ByteAddressParities(block.data(), n, width);
            const Hamming::Sums s = Hamming::SumsGet(block.data(), n);
            const u32 odd = Hamming::OddParities(s);
            const u32 even = Hamming::EvenParities(s, width);
            EXPECT_EQ(s.total, ref.ones) << "n " << n;
            for (unsigned k = 0; k < width; ++k) {
                EXPECT_EQ((odd >> k) & 1u, static_cast<u32>(ref.odd[k])) << "n " << n << " bit " << k;
                EXPECT_EQ((even >> k) & 1u, static_cast<u32>(ref.even[k])) << "n " << n << " bit " << k;
            }
            EXPECT_EQ(even >> width, 0u);
        }
    }
}

TEST(HammingParity, PairsPackRotatesThenInterleaves) {
    // even = address bits 1 and 4, odd = address bit 2, over 5 address bits starting at 4:
    // pair order 4, 0, 1, 2, 3.
    const u32 packed = Hamming::PairsPack(0b10010, 0b00100, 4, 5);
    EXPECT_EQ(packed, (1u << 0) | (1u << 4) | (1u << 7));
    // Bits above the width are ignored.
    EXPECT_EQ(Hamming::PairsPack(0xFFFFFFFFu, 0, 0, 3), 0b010101u);
    EXPECT_EQ(Hamming::BitsInterleave(0xFFFFFFFFu, 0), 0x5555555555555555ull);
    EXPECT_EQ(Hamming::BitsInterleave(0, 0x80000001u), 0x8000000000000002ull);
}

TEST(HammingParity, WordBitsSplitReadsEitherByteOrder) {
    std::mt19937 rng(7);
    std::vector<u8> stream(64);
    for (u8& v : stream) v = static_cast<u8>(rng());
    for (bool bigEndian : {false, true}) {
        std::vector<u8> odd(32), even(32);
        Hamming::WordBitsSplit(stream.data(), 32, bigEndian, odd.data(), even.data());
        for (u32 i = 0; i < 32; ++i) {
            const u32 w = bigEndian ? (stream[2 * i] << 8 | stream[2 * i + 1])
                                    : (stream[2 * i + 1] << 8 | stream[2 * i]);
            for (unsigned c = 0; c < 8; ++c) {
                EXPECT_EQ((even[i] >> c) & 1u, (w >> (2 * c)) & 1u) << i << " " << c;
                EXPECT_EQ((odd[i] >> c) & 1u, (w >> (2 * c + 1)) & 1u) << i << " " << c;
            }
        }
    }
}

}  // namespace
