// The V310 controller's 528-byte sector code (t = 4 over GF(2^13), bytes fed bit 0 first)
// and its bit-array encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bbm/codes/BchCore.h"
#include "bbm/codes/PjnBch.h"
#include "test_bch_reference.h"

namespace {

using bchref::Bits;
using Bytes = std::vector<u8>;
constexpr std::uint32_t kPoly13 = 0x201B;

// g(x) from its nonzero exponents.
Bits G4FromExponents() {
    Bits g(53, 0);
    for (int e :
         {52, 50, 46, 44, 41, 37, 36, 30, 25, 24, 23, 21, 19, 17, 16, 15, 10, 9, 7, 5, 3, 1, 0})
        g[e] = 1;
    return g;
}

// Generator of the t-error-correcting code, by the lcm of minimal polynomials found by
// brute force: a binary factor of degree 13 is the minimal polynomial of alpha^i when it is
// the product of (x + alpha^(i 2^j)), which is tested here by evaluating at the roots.
Bits GeneratorByRoots(int t) {
    Bits g{1};
    std::vector<bool> covered(8191, false);
    for (int i = 1; i <= 2 * t; ++i) {
        if (covered[i]) continue;
        // Minimal polynomial over GF(2^13) with coefficients kept as field elements.
        std::vector<std::uint32_t> m{1};
        long c = i;
        do {
            covered[c] = true;
            const std::uint32_t root = bchref::GfAlphaPow(c, 13, kPoly13);
            std::vector<std::uint32_t> next(m.size() + 1, 0);
            for (std::size_t k = 0; k < m.size(); ++k) {
                next[k + 1] ^= m[k];
                next[k] ^= bchref::GfMul(m[k], root, 13, kPoly13);
            }
            m = next;
            c = (2 * c) % 8191;
        } while (c != i);
        Bits product(g.size() + m.size() - 1, 0);
        for (std::size_t a = 0; a < g.size(); ++a) {
            for (std::size_t b = 0; b < m.size(); ++b) {
                EXPECT_LE(m[b], 1u);
                product[a + b] ^= static_cast<std::uint8_t>(g[a] & m[b]);
            }
        }
        g = product;
    }
    return g;
}

Bytes Sector(std::mt19937& rng) { return bchref::RandomBytes(rng, kV31SectorBytes); }

// The sector as the definition puts it: message = bytes 0..519 bit 0 first; r_i at byte
// 526 - (i + 4) / 8, bit 7 - (i + 4) % 8; byte 526 bits 4-7 and byte 527 kept. With
// msbPlacement the parity bits run from bit 7 down instead (the usual wrong guess).
Bytes RefSector(const Bytes& in, bool msbPlacement = false) {
    Bits msg;
    for (int i = 0; i < 520; ++i) bchref::AppendByte(msg, in[i], true);
    const Bits r = bchref::Remainder(G4FromExponents(), msg);
    Bytes out = in;
    for (int i = 520; i < 526; ++i) out[i] = 0;
    out[526] &= msbPlacement ? 0x0F : 0xF0;
    for (int i = 0; i < 52; ++i) {
        const int p = 51 - i;  // serial position after the message
        const int bit = msbPlacement ? 7 - p % 8 : p % 8;
        if (r[i]) out[520 + p / 8] |= static_cast<u8>(1u << bit);
    }
    return out;
}

Bytes Encoded(Bytes sector) {
    make_ecc_512_4bit_v31(sector.data());
    return sector;
}

// The bit-array road: convert, encode, convert back.
Bytes EncodedBitArray(const Bytes& sector) {
    std::vector<char> bits(kV31BitEntries);
    TransferByteToBitStream(sector.data(), bits.data());
    BchEccV31 enc;
    EXPECT_EQ(enc.BCHECC_Init(4, 512, 16, 8), 0);
    EXPECT_EQ(enc.BCHECC_Encode(bits.data()), 0);
    enc.BCHECC_DeInit();
    Bytes out(kV31SectorBytes);
    TransferBitStreamToByte(bits.data(), out.data());
    return out;
}

TEST(PjnBch, GeneratorIsTheSharedT4Generator) {
    const Bits g = G4FromExponents();
    EXPECT_EQ(GeneratorByRoots(4), g);
    for (int k = 0; k <= 52; ++k) EXPECT_EQ(Bch::Gf2Coefficient(Bch::kGf13G4, k), g[k] != 0) << k;
}

TEST(PjnBch, ZeroMessageGivesZeroParityAndKeepsTheTail) {
    Bytes sector(528, 0);
    sector[526] = 0xA5;
    sector[527] = 0x3C;
    const Bytes out = Encoded(sector);
    Bytes want(528, 0);
    want[526] = 0xA0;
    want[527] = 0x3C;
    EXPECT_EQ(out, want);
}

TEST(PjnBch, SectorsMatchTheDivisionAndTheBitArrayEncoder) {
    std::mt19937 rng(6113);
    std::vector<Bytes> sectors = {Bytes(528, 0xFF), Bytes(528, 0x00)};
    Bytes ramp(528);
    for (int i = 0; i < 528; ++i) ramp[i] = static_cast<u8>(i);
    sectors.push_back(ramp);
    for (int n = 0; n < 8; ++n) sectors.push_back(Sector(rng));
    for (std::size_t n = 0; n < sectors.size(); ++n) {
        const Bytes& s = sectors[n];
        const Bytes out = Encoded(s);
        ASSERT_EQ(out, RefSector(s)) << "sector " << n;
        ASSERT_EQ(EncodedBitArray(s), out) << "sector " << n;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 520), Bytes(s.begin(), s.begin() + 520));
    }
}

TEST(PjnBch, ParityIsInTheControllersBitOrder) {
    // All-ones sector: the message is the same in any bit order, so only the placement
    // tells; most-significant-bit-first or byte-reversed placement gives other bytes.
    const Bytes ones(528, 0xFF);
    const Bytes out = Encoded(ones);
    EXPECT_EQ(out, RefSector(ones));
    const Bytes parity(out.begin() + 520, out.begin() + 527);
    const Bytes msbPlaced = RefSector(ones, true);
    EXPECT_NE(parity, Bytes(msbPlaced.begin() + 520, msbPlaced.begin() + 527));
    Bytes reversed = parity;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_NE(parity, reversed);
    // Values worked out independently of this code (bytes 520..527).
    struct Case {
        Bytes in;
        Bytes tail;
    };
    Bytes fdmZero(528, 0xFF);
    for (int i = 512; i < 520; ++i) fdmZero[i] = 0;
    Bytes firstBit(528, 0);
    firstBit[0] = 0x01;
    Bytes ramp(528);
    for (int i = 0; i < 528; ++i) ramp[i] = static_cast<u8>(i);
    const Case cases[] = {
        {ones, {0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}},
        {fdmZero, {0xB3, 0xCF, 0x99, 0xB1, 0x71, 0xBD, 0xF4, 0xFF}},
        {firstBit, {0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E, 0x00}},
        {ramp, {0x92, 0xCD, 0x50, 0xF2, 0x9B, 0x42, 0x00, 0x0F}},
    };
    for (const Case& c : cases) {
        const Bytes o = Encoded(c.in);
        EXPECT_EQ(Bytes(o.begin() + 520, o.end()), c.tail);
    }
}

TEST(PjnBch, ByteOutsideTheCodewordChangesNothing) {
    std::mt19937 rng(527);
    Bytes s = Sector(rng);
    const Bytes a = Encoded(s);
    s[527] ^= 0xFF;
    s[526] ^= 0xF0;
    const Bytes b = Encoded(s);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 526), Bytes(b.begin(), b.begin() + 526));
    EXPECT_EQ(a[526] & 0x0F, b[526] & 0x0F);
    EXPECT_EQ(b[527], s[527]);
}

TEST(PjnBchBitArray, TransferPutsByte527Bit7FirstAndRoundTrips) {
    std::mt19937 rng(4223);
    const Bytes s = Sector(rng);
    std::vector<char> bits(kV31BitEntries, 7);
    TransferByteToBitStream(s.data(), bits.data());
    for (int i = 0; i < 528; ++i) {
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(bits[4223 - 8 * i - j], (s[i] >> j) & 1) << i << "." << j;
    }
    Bytes back(528, 0);
    TransferBitStreamToByte(bits.data(), back.data());
    EXPECT_EQ(back, s);
}

TEST(PjnBchBitArray, CoreServesEveryStrengthOfTheController) {
    std::mt19937 rng(156);
    const Bits g8 = bchref::FromText(
        "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010"
        "011111101010001");
    EXPECT_EQ(GeneratorByRoots(8), g8);
    for (int t : {4, 6, 8, 10, 12}) {
        const Bits g = GeneratorByRoots(t);
        ASSERT_EQ(bchref::Degree(g), 13 * t);
        const int msgBits = 8 * 100;
        std::vector<char> msg(msgBits);
        for (char& b : msg) b = static_cast<char>(rng() & 1u);
        std::vector<u8> stages(kBchHwStages, 9);
        ASSERT_EQ(bch_encoder_hw(msg.data(), msgBits, t, 8, stages.data()), 0);
        // The core takes the message from its last entry: that is the highest power.
        Bits high(msg.rbegin(), msg.rend());
        const Bits r = bchref::Remainder(g, high);
        const int base = kBchHwStages - 13 * t;
        for (int k = 0; k < base; ++k) ASSERT_EQ(stages[k], 0) << "t " << t << " stage " << k;
        for (int j = 0; j < 13 * t; ++j)
            ASSERT_EQ(stages[base + j], r[j]) << "t " << t << " r_" << j;
    }
}

TEST(PjnBchBitArray, CoreRefusesWhatItCannotEncode) {
    std::vector<char> msg(64, 1);
    struct Case {
        int msgBits, t, bitsPerStep;
    };
    for (const Case& c : {Case{64, 5, 8}, Case{64, 2, 8}, Case{64, 14, 8}, Case{64, 0, 8},
                          Case{60, 4, 8}, Case{-8, 4, 8}, Case{64, 4, 0}}) {
        std::vector<u8> stages(kBchHwStages, 9);
        EXPECT_EQ(bch_encoder_hw(msg.data(), c.msgBits, c.t, c.bitsPerStep, stages.data()), -1)
            << c.msgBits << " " << c.t << " " << c.bitsPerStep;
        EXPECT_EQ(stages, std::vector<u8>(kBchHwStages, 9));
    }
}

TEST(PjnBchBitArray, InitSetsTheSectorCodeAndRefusesGeometriesThatDoNotFit) {
    BchEccV31 enc;
    std::vector<char> bits(kV31BitEntries, 1);
    EXPECT_EQ(enc.BCHECC_Encode(bits.data()), -1);  // not set up
    ASSERT_EQ(enc.BCHECC_Init(4, 512, 16, 8), 0);
    EXPECT_EQ(enc.MessageBitsGet(), 4160);
    EXPECT_EQ(enc.ParityBitsGet(), 52);
    EXPECT_EQ(enc.CodewordBitsGet(), 4212);
    EXPECT_EQ(enc.PadBitsGet(), 4);
    enc.BCHECC_DeInit();
    EXPECT_EQ(enc.BCHECC_Encode(bits.data()), -1);

    struct Case {
        int t, data, spare, fdm;
    };
    for (const Case& c :
         {Case{5, 512, 16, 8}, Case{6, 512, 16, 8},    // 78 parity bits > 64
          Case{4, 1024, 16, 8}, Case{4, 512, 16, 17},  // array too long, FDM > spare
          Case{4, -1, 16, 8}, Case{4, 512, -16, 8}, Case{4, 512, 16, -1}}) {
        EXPECT_EQ(enc.BCHECC_Init(c.t, c.data, c.spare, c.fdm), -1)
            << c.t << " " << c.data << " " << c.spare << " " << c.fdm;
        EXPECT_EQ(enc.BCHECC_Encode(bits.data()), -1);
    }
    // A smaller geometry with room for a stronger code encodes where its bits lie.
    ASSERT_EQ(enc.BCHECC_Init(8, 256, 24, 8), 0);
    std::mt19937 rng(24);
    std::vector<char> arr(8 * 280);
    for (char& b : arr) b = static_cast<char>(rng() & 1u);
    const std::vector<char> before = arr;
    ASSERT_EQ(enc.BCHECC_Encode(arr.data()), 0);
    const int msgStart = 8 * 280 - 8 * 264;
    Bits high(before.rbegin(), before.rend() - msgStart);
    const Bits r = bchref::Remainder(GeneratorByRoots(8), high);
    const int parityStart = msgStart - 104;
    for (int j = 0; j < 104; ++j) EXPECT_EQ(arr[parityStart + j], r[j]) << j;
    for (int k = 0; k < parityStart; ++k) EXPECT_EQ(arr[k], before[k]) << k;
    for (int k = msgStart; k < 8 * 280; ++k) ASSERT_EQ(arr[k], before[k]) << k;
}

}  // namespace
