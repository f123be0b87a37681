#include <gtest/gtest.h>

#include <vector>

#include "bbm/codes/ImxSpareEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

// The controller's bit-serial algorithm: all parities start at 1; every byte adds its column
// parities to CP0..CP5 and its parity to LP(2k) or LP(2k+1) by bit k of its index.
int RefControllerCode(const u8* data, u32 n, unsigned indexBits) {
    int cp[6] = {1, 1, 1, 1, 1, 1};
    int lp[18];
    for (int& p : lp) p = 1;
    for (u32 i = 0; i < n; ++i) {
        int d[8];
        for (unsigned k = 0; k < 8; ++k) d[k] = (data[i] >> k) & 1;
        const int parity = d[0] ^ d[1] ^ d[2] ^ d[3] ^ d[4] ^ d[5] ^ d[6] ^ d[7];
        cp[0] ^= d[0] ^ d[2] ^ d[4] ^ d[6];
        cp[1] ^= d[1] ^ d[3] ^ d[5] ^ d[7];
        cp[2] ^= d[0] ^ d[1] ^ d[4] ^ d[5];
        cp[3] ^= d[2] ^ d[3] ^ d[6] ^ d[7];
        cp[4] ^= d[0] ^ d[1] ^ d[2] ^ d[3];
        cp[5] ^= d[4] ^ d[5] ^ d[6] ^ d[7];
        for (unsigned k = 0; k < indexBits; ++k) lp[2 * k + ((i >> k) & 1u)] ^= parity;
    }
    const unsigned lines = 2 * indexBits;
    int v = 0;
    unsigned bit = 0;
    for (unsigned m = 2; m < lines; ++m) v |= lp[m] << bit++;
    for (unsigned k = 0; k < 6; ++k) v |= cp[k] << bit++;
    v |= lp[0] << bit++;
    v |= lp[1] << bit;
    return v;
}

TEST(ImxSpareEcc, SectorCodeGivesTheKnownVectors) {
    std::vector<u8> ramp(512);
    for (u32 i = 0; i < 512; ++i) ramp[i] = static_cast<u8>(i);
    std::vector<u8> flipped(512, 0xFF);
    flipped[0x123] = 0xFE;
    const struct {
        const char* name;
        std::vector<u8> data;
        int code;
    } cases[] = {
        {"erased", std::vector<u8>(512, 0xFF), 0xFFFFFF},
        {"blank", std::vector<u8>(512, 0x00), 0xFFFFFF},
        {"ramp twice", ramp, 0xFFFFFF},
        {"byte 0x123 = FE", flipped, 0x6A69A9},
    };
    for (const auto& c : cases) EXPECT_EQ(make_ecc_512byte(c.data.data()), c.code) << c.name;
}

TEST(ImxSpareEcc, SpareCodeGivesTheKnownVectors) {
    const struct {
        u8 data[3];
        int code;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF}, 0x3FF},
        {{0x42, 0x62, 0x74}, 0x1AA},  // "Bbt"
        {{0xFE, 0xFF, 0xFF}, 0x2AA},
    };
    for (const auto& c : cases) EXPECT_EQ(make_ecc_3byte(c.data), c.code) << std::hex << c.code;
}

TEST(ImxSpareEcc, CodesMatchTheBitSerialAlgorithm) {
    for (const auto& d : hamming_ref::SampleBlocks(512, 5109)) {
        EXPECT_EQ(make_ecc_512byte(d.data()), RefControllerCode(d.data(), 512, 9));
        for (u32 off = 0; off + 3 <= 512; off += 97)
            EXPECT_EQ(make_ecc_3byte(d.data() + off), RefControllerCode(d.data() + off, 3, 2)) << off;
    }
}

TEST(ImxSpareEcc, ParityCodeSplitsBitsAndAddsParity) {
    for (int c : {0x00, 0x01, 0x80, 0xA5, 0xFE, 0xFF}) {
        int out[9];
        parity_code(static_cast<char>(c), out);
        int ones = 0;
        for (unsigned k = 0; k < 8; ++k) {
            EXPECT_EQ(out[k], (c >> k) & 1) << c << " bit " << k;
            ones += (c >> k) & 1;
        }
        EXPECT_EQ(out[8], ones & 1) << c;
    }
}

// A sector of 512 main bytes followed by its 16-byte spare, as the controller lays it out.
TEST(ImxSpareEcc, SpareEccSetPlacesBothCodesAndKeepsTheRest) {
    std::vector<u8> sector(528, 0xFF);
    sector[0x123] = 0xFE;
    sector[512] = 'B';
    sector[513] = 'b';
    sector[514] = 't';
    for (u32 k = 3; k < 16; ++k) sector[512 + k] = static_cast<u8>(0x30 + k);
    std::vector<u8> expected = sector;
    const u8 codes[5] = {0xA9, 0x69, 0x6A, 0xAA, 0x01};
    for (u32 k = 0; k < 5; ++k) expected[512 + 6 + k] = codes[k];

    ImxSpareEccSet(sector.data(), sector.data() + 512);
    EXPECT_EQ(sector, expected);
}

}  // namespace
