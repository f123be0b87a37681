// The boot ROM's 30-byte BCH code over GF(2^15).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "bbm/codes/BootRomBch.h"
#include "test_bch_reference.h"

namespace {

using bchref::Bits;
using Bytes = std::vector<u8>;
constexpr std::uint32_t kPoly15 = 0x8003;
constexpr int kZero = BCH::kZero;

class BootRomBch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bch = std::make_unique<BCH>(); }
    static void TearDownTestSuite() { s_bch.reset(); }
    static std::unique_ptr<BCH> s_bch;

    static Bits Generator() {
        return Bits(s_bch->GeneratorGet(), s_bch->GeneratorGet() + kBootRomParityBits + 1);
    }

    // The message with bit k of byte j at x^(16879 - 8j - k); parity bit 7 of byte j = r[8j].
    static Bytes RefParity(const Bytes& data) {
        Bits msg;
        for (u8 b : data) bchref::AppendByte(msg, b, true);
        const Bits r = bchref::Remainder(Generator(), msg);
        Bytes out(kBootRomParityBytes, 0);
        for (int i = 0; i < kBootRomParityBits; ++i)
            out[i / 8] |= static_cast<u8>(r[i] << (7 - i % 8));
        return out;
    }

    static Bytes Parity(const Bytes& data) {
        Bytes out(kBootRomParityBytes + 2, 0x55);
        CalBootRomEcc(data.data(), out.data());
        EXPECT_EQ(out[kBootRomParityBytes], 0x55);
        EXPECT_EQ(out[kBootRomParityBytes + 1], 0x55);
        return Bytes(out.begin(), out.begin() + kBootRomParityBytes);
    }

    // The same through the class's bit arrays.
    static Bytes ParityByEncode(const Bytes& data) {
        std::vector<int> msg(kBootRomCodeBits, 1), r(kBootRomParityBits, 9);
        for (int j = 0; j < kBootRomDataBytes; ++j) {
            for (int k = 0; k < 8; ++k)
                msg[kBootRomCodeBits - 1 - (8 * j + k)] = (data[j] >> k) & 1;
        }
        s_bch->encode(msg.data(), r.data());
        for (int i = 0; i < kBootRomParityBits; ++i) EXPECT_EQ(msg[i], 0) << i;
        Bytes out(kBootRomParityBytes, 0);
        for (int i = 0; i < kBootRomParityBits; ++i)
            out[i / 8] |= static_cast<u8>(r[i] << (7 - i % 8));
        return out;
    }
};
std::unique_ptr<BCH> BootRomBch::s_bch;

TEST_F(BootRomBch, FieldTablesFollowFromThePolynomialAndCosets) {
    const auto& exp = BCH::exp2IntConversionTable;
    std::uint32_t x = 1;
    for (int i = 0; i < 32767; ++i) {
        ASSERT_EQ(exp[i], static_cast<int>(x)) << i;
        x = bchref::GfMul(x, 2, 15, kPoly15);
    }
    EXPECT_EQ(x, 1u);  // alpha has order 32767
    EXPECT_EQ(exp[32767], 0);
    EXPECT_EQ(exp[15], 3);

    std::set<int> roots;
    for (int i = 1; i <= 31; i += 2) {
        long c = i;
        for (int j = 0; j < 15; ++j, c = (2 * c) % 32767) roots.insert(static_cast<int>(c));
    }
    ASSERT_EQ(roots.size(), 240u);
    EXPECT_EQ(std::vector<int>(BCH::root.begin(), BCH::root.end()),
              std::vector<int>(roots.begin(), roots.end()));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(BCH::root[i], i + 1);
}

TEST_F(BootRomBch, GeneratorIsBinaryWithTheDesignedRoots) {
    EXPECT_TRUE(s_bch->GeneratorValidGet());
    const Bits g = Generator();
    for (int i = 0; i <= kBootRomParityBits; ++i) ASSERT_LE(g[i], 1) << i;
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[240], 1);
    // Degree 240 and alpha^1 .. alpha^32 all roots: the lcm of their minimal polynomials.
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(bchref::EvalAt(g, i, 15, kPoly15), 0u) << i;
}

TEST_F(BootRomBch, LogFormArithmetic) {
    EXPECT_EQ(s_bch->multiply(kZero, 5), kZero);
    EXPECT_EQ(s_bch->multiply(7, kZero), kZero);
    EXPECT_EQ(s_bch->multiply(32766, 1), 0);
    EXPECT_EQ(s_bch->multiply(100, 200), 300);
    EXPECT_EQ(s_bch->add(9, 9), kZero);
    EXPECT_EQ(s_bch->add(kZero, 9), 9);
    EXPECT_EQ(s_bch->add(0, 1), 15);  // 1 + x = x^15
    // Values that are no element act as zero instead of reading outside the tables.
    EXPECT_EQ(s_bch->multiply(-1, 5), kZero);
    EXPECT_EQ(s_bch->add(40000, 9), 9);
    EXPECT_EQ(s_bch->add(-3, kZero), kZero);

    // (x + 1)^2 = x^2 + 1; (x + alpha)(x + alpha^2) = x^2 + (alpha + alpha^2) x + alpha^3.
    const int a[2] = {0, 0};
    int out[3] = {-5, -5, -5};
    ASSERT_EQ(s_bch->polyMult(a, 1, a, 1, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], kZero);
    EXPECT_EQ(out[2], 0);
    const int b[2] = {1, 0}, c[2] = {2, 0};
    ASSERT_EQ(s_bch->polyMult(b, 1, c, 1, out), 0);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], s_bch->add(1, 2));
    EXPECT_EQ(out[2], 0);
    int untouched[3] = {-5, -5, -5};
    EXPECT_EQ(s_bch->polyMult(a, -1, a, 1, untouched), -1);
    EXPECT_EQ(untouched[0], -5);
}

TEST_F(BootRomBch, RemainderOverGf2) {
    const int x5[6] = {0, 0, 0, 0, 0, 1};
    const int div[3] = {1, 1, 1};
    int rem[2] = {7, 7};
    ASSERT_EQ(s_bch->findRemainderGF2(x5, 5, div, 2, rem), 0);
    EXPECT_EQ(rem[0], 1);
    EXPECT_EQ(rem[1], 1);
    // A dividend of lower degree is its own remainder.
    const int low[2] = {0, 1};
    ASSERT_EQ(s_bch->findRemainderGF2(low, 1, div, 2, rem), 0);
    EXPECT_EQ(rem[0], 0);
    EXPECT_EQ(rem[1], 1);

    const int notMonic[3] = {1, 1, 0};
    int keep[2] = {7, 7};
    EXPECT_EQ(s_bch->findRemainderGF2(x5, 5, notMonic, 2, keep), -1);
    EXPECT_EQ(s_bch->findRemainderGF2(x5, 5, div, 0, keep), -1);
    EXPECT_EQ(s_bch->findRemainderGF2(x5, -1, div, 2, keep), -1);
    EXPECT_EQ(keep[0], 7);
    EXPECT_EQ(keep[1], 7);
}

TEST_F(BootRomBch, PageVectors) {
    EXPECT_EQ(Parity(Bytes(kBootRomDataBytes, 0)), Bytes(kBootRomParityBytes, 0));
    struct Case {
        int oneAt;  // the only nonzero byte, 0x01
        Bytes want;
    };
    const Case cases[] = {
        {2079, {0x97, 0xA1, 0x16, 0x36, 0xA7, 0x65, 0xC4, 0x8C, 0xCF, 0x09,
                0x82, 0xE7, 0xCF, 0x86, 0xCB, 0x08, 0x39, 0x64, 0xD8, 0xE4,
                0x3A, 0x9A, 0x97, 0xA8, 0x5A, 0xF9, 0xC7, 0x69, 0x3E, 0x19}},
        {0, {0x00, 0x55, 0x0B, 0xAE, 0x78, 0x36, 0xA7, 0x5C, 0x39, 0xF8,
             0xC5, 0xA7, 0x94, 0x29, 0xB7, 0xFD, 0x80, 0xE0, 0x1D, 0x57,
             0x27, 0xED, 0xD6, 0xAE, 0x04, 0x31, 0xE1, 0xED, 0xE9, 0xF3}},
    };
    for (const Case& c : cases) {
        Bytes data(kBootRomDataBytes, 0);
        data[c.oneAt] = 0x01;
        EXPECT_EQ(Parity(data), c.want) << c.oneAt;
        EXPECT_EQ(ParityByEncode(data), c.want) << c.oneAt;
    }
}

TEST_F(BootRomBch, RandomPagesMatchTheBitArraysAndTheDivision) {
    std::mt19937 rng(7115);
    for (int n = 0; n < 4; ++n) {
        const Bytes data = bchref::RandomBytes(rng, kBootRomDataBytes);
        const Bytes copy = data;
        const Bytes p = Parity(data);
        EXPECT_EQ(data, copy);
        ASSERT_EQ(p, RefParity(data)) << n;
        ASSERT_EQ(p, ParityByEncode(data)) << n;
    }
}

}  // namespace
