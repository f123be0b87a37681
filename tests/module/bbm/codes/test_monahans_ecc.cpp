#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "bbm/codes/MonahansEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

// The words as the controller sees them on the bus.
u32 Word(const u8* d, u32 k, u8 wordSize) {
    return wordSize == 2 ? 256u * d[2 * k] + d[2 * k + 1] : d[2 * k] + 256u * d[2 * k + 1];
}

// Straight from the definition: for every data bit of word k at bit 2c + code, add it to CP
// and LP of that code; then place slot p of the even code at bit 2p, of the odd code at 2p+1.
std::vector<u8> RefMonahans(const u8* d, u8 wordSize) {
    int cp[2][6] = {}, lp[2][16] = {};
    for (u32 k = 0; k < 256; ++k) {
        const u32 w = Word(d, k, wordSize);
        for (unsigned b = 0; b < 16; ++b) {
            if (!((w >> b) & 1u)) continue;
            const unsigned code = b & 1u, c = b / 2;
            for (unsigned i = 0; i < 3; ++i) cp[code][2 * i + ((c >> i) & 1u)] ^= 1;
            for (unsigned j = 0; j < 8; ++j) lp[code][2 * j + ((k >> j) & 1u)] ^= 1;
        }
    }
    std::vector<u8> ecc(6, 0);
    for (unsigned code = 0; code < 2; ++code) {
        // Slots: CP0 CP2 CP4 LP0 LP2 .. LP14, then CP1 CP3 CP5 LP1 LP3 .. LP15.
        std::array<int, 22> slot{};
        for (unsigned h = 0; h < 2; ++h) {
            for (unsigned i = 0; i < 3; ++i) slot[11 * h + i] = cp[code][2 * i + h];
            for (unsigned j = 0; j < 8; ++j) slot[11 * h + 3 + j] = lp[code][2 * j + h];
        }
        for (unsigned p = 0; p < 22; ++p)
            if (slot[p]) ecc[p / 4] |= static_cast<u8>(1u << (2 * (p % 4) + code));
    }
    return ecc;
}

std::vector<u8> Ecc(const std::vector<u8>& d, u8 wordSize) {
    std::vector<u8> e(6, 0xEE);
    ECC_Monahans_6BYTE(d.data(), e.data(), wordSize);
    return e;
}

std::vector<u8> Sector(u32 at, u8 value) {
    std::vector<u8> d(512, 0x00);
    d[at] = value;
    return d;
}

TEST(MonahansEcc, GivesTheKnownVectors) {
    using V = std::vector<u8>;
    const struct {
        const char* name;
        V sector;
        u8 wordSize;
        V ecc;
    } cases[] = {
        {"blank, 8-bit", V(512, 0x00), 1, {0, 0, 0, 0, 0, 0}},
        {"erased, 8-bit", V(512, 0xFF), 1, {0, 0, 0, 0, 0, 0}},
        {"blank, 16-bit", V(512, 0x00), 2, {0, 0, 0, 0, 0, 0}},
        {"erased, 16-bit", V(512, 0xFF), 2, {0, 0, 0, 0, 0, 0}},
        {"8-bit byte 0 = 01", Sector(0, 0x01), 1, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {"16-bit byte 1 = 01", Sector(1, 0x01), 2, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {"16-bit byte 0 = 01", Sector(0, 0x01), 2, {0x45, 0x55, 0x15, 0x04, 0x00, 0x00}},
        {"8-bit byte 1 = 01", Sector(1, 0x01), 1, {0x45, 0x55, 0x15, 0x04, 0x00, 0x00}},
        {"8-bit byte 0 = 03", Sector(0, 0x03), 1, {0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00}},
        {"8-bit byte 511 = 80", Sector(511, 0x80), 1, {0x00, 0x00, 0x80, 0xAA, 0xAA, 0x0A}},
    };
    for (const auto& c : cases) EXPECT_EQ(Ecc(c.sector, c.wordSize), c.ecc) << c.name;
}

TEST(MonahansEcc, MatchesTheRowColumnDefinitionAndKeepsTheSource) {
    for (const auto& d : hamming_ref::SampleBlocks(512, 7111)) {
        for (u8 wordSize : {u8{1}, u8{2}}) {
            const std::vector<u8> copy = d;
            const std::vector<u8> e = Ecc(copy, wordSize);
            EXPECT_EQ(e, RefMonahans(d.data(), wordSize)) << int(wordSize);
            EXPECT_EQ(e[5] & 0xF0, 0);
            EXPECT_EQ(copy, d);
        }
    }
}

TEST(MonahansEcc, SpareEccSetPlacesEverySectorAndSwapsPairsOn16Bit) {
    std::mt19937 rng(40);
    std::vector<u8> image(2048 + 64);
    for (u8& v : image) v = static_cast<u8>(rng());
    for (u8 wordSize : {u8{1}, u8{2}}) {
        std::vector<u8> page = image;
        ASSERT_TRUE(MonahansSpareEccSet(page.data(), static_cast<u32>(page.size()), 2048, wordSize));
        std::vector<u8> expected = image;
        for (u32 j = 0; j < 4; ++j) {
            const std::vector<u8> e = RefMonahans(image.data() + 512 * j, wordSize);
            const int order8[6] = {0, 1, 2, 3, 4, 5}, order16[6] = {1, 0, 3, 2, 5, 4};
            for (u32 i = 0; i < 6; ++i) expected[2048 + 40 + 6 * j + i] = e[(wordSize == 2 ? order16 : order8)[i]];
        }
        EXPECT_EQ(page, expected) << int(wordSize);
    }
}

TEST(MonahansEcc, SpareEccSetRefusesPagesTooShortForTheCodes) {
    std::vector<u8> page(2048 + 63, 0x5A);
    const std::vector<u8> before = page;
    EXPECT_FALSE(MonahansSpareEccSet(page.data(), static_cast<u32>(page.size()), 2048, 1));
    EXPECT_FALSE(MonahansSpareEccSet(page.data(), 1024, 2048, 1));
    EXPECT_FALSE(MonahansSpareEccSet(nullptr, 2112, 2048, 1));
    EXPECT_EQ(page, before);
    // A 4096-byte main area with a 128-byte spare takes eight codes, up to spare byte 87.
    std::vector<u8> big(4096 + 128, 0x00);
    big[4096 * 0 + 1] = 0x01;
    EXPECT_TRUE(MonahansSpareEccSet(big.data(), static_cast<u32>(big.size()), 4096, 1));
    EXPECT_EQ(big[4096 + 40], 0x45);
    EXPECT_EQ(big[4096 + 88], 0x00);
}

}  // namespace

// ---- The Atmel controller's pair of 3-byte codes ------------------------------------------

namespace {

using hamming_ref::Const;
using hamming_ref::Even;
using hamming_ref::Odd;

// Compute256 from the row/column definition, bit 0 of ecc[0] first (address bits 0-2 are the
// column, 3-10 the row): ecc[0] = LP8 .. LP15, ecc[1] = LP0 .. LP7, ecc[2] = 1, 1, CP0 .. CP5,
// every parity complemented.
std::vector<u8> RefCompute256(const u8* d) {
    static constexpr std::array<hamming_ref::BitSource, 24> kLayout = {
        Even(7), Odd(7), Even(8), Odd(8), Even(9), Odd(9), Even(10), Odd(10),
        Even(3), Odd(3), Even(4), Odd(4), Even(5), Odd(5), Even(6),  Odd(6),
        Const(true), Const(true), Even(0), Odd(0), Even(1), Odd(1), Even(2), Odd(2)};
    return hamming_ref::CodeBytes(hamming_ref::ByteAddressParities(d, 256, 11), kLayout, true);
}

std::vector<u8> Atmel(const std::vector<u8>& d) {
    std::vector<u8> e(6, 0xEE);
    ECC_Monahans_2_3BByte(d.data(), e.data());
    return e;
}

}  // namespace

TEST(AtmelEcc, GivesTheKnownVectors) {
    using V = std::vector<u8>;
    for (const V& d : {V(256, 0x00), V(256, 0xFF)}) {
        V e(3);
        Compute256(d.data(), e.data());
        EXPECT_EQ(e, (V{0xFF, 0xFF, 0xFF}));
    }
    V one(256, 0x00);
    one[0] = 0x01;
    V e(3);
    Compute256(one.data(), e.data());
    EXPECT_EQ(e, (V{0xAA, 0xAA, 0xAB}));

    EXPECT_EQ(Atmel(V(512, 0x00)), (V{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Atmel(Sector(1, 0x01)), (V{0xAA, 0xAA, 0xAB, 0xFF, 0xFF, 0xFF})) << "byte 1 is byte 0 once swapped";
    EXPECT_EQ(Atmel(Sector(0, 0x01)), (V{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Atmel(Sector(256, 0x80)), (V{0xFF, 0xFF, 0xFF, 0xAA, 0xA9, 0x57}));
}

TEST(AtmelEcc, EachHalfIsTheRowColumnCodeOfItsSwappedPairsAndTheSourceStays) {
    for (const auto& d : hamming_ref::SampleBlocks(512, 7112)) {
        const std::vector<u8> copy = d;
        const std::vector<u8> e = Atmel(copy);
        EXPECT_EQ(copy, d);
        for (u32 h = 0; h < 2; ++h) {
            std::vector<u8> half(d.begin() + 256 * h, d.begin() + 256 * (h + 1));
            Byte256Swap(half.data());
            EXPECT_EQ(std::vector<u8>(e.begin() + 3 * h, e.begin() + 3 * h + 3), RefCompute256(half.data())) << h;
            Byte256Swap(half.data());
            EXPECT_TRUE(std::equal(half.begin(), half.end(), d.begin() + 256 * h)) << "a swap twice is none";
        }
    }
}
