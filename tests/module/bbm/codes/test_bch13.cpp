// The GF(2^13) BCH codes of the controller and boot loader schemes: field, generators,
// remainder table, parameter record, the table encoder and the four packings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bbm/codes/Bch13.h"
#include "bbm/codes/BchCore.h"
#include "test_bch_reference.h"

namespace {

using bchref::Bits;
using Bytes = std::vector<u8>;

const char* const kG8Text =
    "1100010011011111001000111010001110000010111000011100100000110000110111100000011100101000100111"
    "11101010001";
const char* const kG4Text = "11010101011000011101010111000010000011000100101000101";
const u8 kG8Bytes[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                         0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
constexpr std::uint32_t kPoly13 = 0x201B;

Bytes Ramp(std::size_t n) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(i);
    return v;
}

Bytes Filled(std::size_t n, u8 value) { return Bytes(n, value); }

// Reference encoders, built on plain division, written from the codes' definitions.

Bytes RefMsbFirst13(const Bytes& data) {  // bch_compute_checks
    Bits msg;
    for (u8 b : data) bchref::AppendByte(msg, b, false);
    const Bits r = bchref::Remainder(bchref::FromText(kG8Text), msg);
    Bytes out(13, 0);
    for (int k = 0; k < 104; ++k) {
        if (r[k]) out[(103 - k) / 8] |= static_cast<u8>(0x80u >> ((103 - k) % 8));
    }
    return out;
}

// The i.MX stream form: complemented bits of 16-bit little-endian words, then the
// complemented register and the trailing ones and zeros, packed into little-endian words
// with stream bit 0 at word bit 15.
Bytes RefIMx(const Bytes& data, const char* genText, int trailingOnes, int trailingZeros) {
    const Bits g = bchref::FromText(genText);
    const int d = bchref::Degree(g);
    Bits msg;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        bchref::AppendByte(msg, static_cast<u8>(~data[i + 1]), false);
        bchref::AppendByte(msg, static_cast<u8>(~data[i]), false);
    }
    const Bits r = bchref::Remainder(g, msg);
    Bits stream;
    for (int k = d - 1; k >= 0; --k) stream.push_back(r[k] ^ 1u);
    stream.insert(stream.end(), trailingOnes, 1);
    stream.insert(stream.end(), trailingZeros, 0);
    Bytes out;
    for (std::size_t w = 0; w < stream.size() / 16; ++w) {
        unsigned word = 0;
        for (int b = 0; b < 16; ++b) word |= static_cast<unsigned>(stream[16 * w + b]) << (15 - b);
        out.push_back(static_cast<u8>(word));
        out.push_back(static_cast<u8>(word >> 8));
    }
    return out;
}

Bytes RefEcc13B(const Bytes& data) {  // Ecc_13B_BCH on a swapped copy
    Bytes work = data;
    for (int i = 0; i < 512; i += 2) std::swap(work[i], work[i + 1]);
    std::swap(work[512], work[514]);
    Bits msg;
    for (u8 b : work) bchref::AppendByte(msg, b, true);
    const Bits r = bchref::Remainder(bchref::FromText(kG8Text), msg);
    Bytes out(13, 0);
    for (int k = 0; k < 104; ++k) out[k / 8] |= static_cast<u8>(r[k] << (k % 8));
    return out;
}

Bytes Checks(const Bytes& data) {
    codeparams cp{};
    decparams dp{};
    EXPECT_EQ(initialize_BCH(&cp, &dp), 0);
    Bytes parity(13, 0xEE);
    EXPECT_EQ(bch_compute_checks(&cp, data.data(), parity.data()), 0);
    return parity;
}

TEST(Bch13Field, ArithmeticMatchesShiftAndAdd) {
    EXPECT_EQ(alphapower_explicit(13), 0x1Bu);
    EXPECT_EQ(alphapower_explicit(8191), 1u);
    EXPECT_EQ(alphapower_explicit(0), 1u);
    EXPECT_EQ(alphapower_explicit(-1), 0x100Du);
    EXPECT_EQ(gfmul_explicit(0x1000, 2), 0x1Bu);
    EXPECT_EQ(gfmul_explicit(0x100D, 2), 1u);
    for (int i : {-8192, -3, 1, 12, 14, 100, 4095, 8190, 8192, 20000}) {
        EXPECT_EQ(alphapower_explicit(i), bchref::GfAlphaPow(i, 13, kPoly13)) << i;
    }
    std::mt19937 rng(1301);
    std::uniform_int_distribution<u32> element(0, 8191 - 1);
    for (int n = 0; n < 500; ++n) {
        const u32 a = element(rng), b = element(rng);
        ASSERT_EQ(gfmul_explicit(a, b), bchref::GfMul(a, b, 13, kPoly13)) << a << " " << b;
    }
    // Powers: a^e by repeated products; e is taken mod 8191, multiples of 8191 give 1.
    for (u32 a : {0u, 1u, 2u, 0x1234u, 0x1FFFu}) {
        u32 p = 1;
        for (int e = 0; e < 40; ++e) {
            EXPECT_EQ(gfpow_explicit(a, e), p) << a << "^" << e;
            EXPECT_EQ(gfpow_explicit(a, e + 8191), p) << a << "^" << e << "+8191";
            p = bchref::GfMul(p, a, 13, kPoly13);
        }
        EXPECT_EQ(gfpow_explicit(a, 8191 * 3), 1u);
        EXPECT_EQ(gfpow_explicit(a, -8191), 1u);
    }
    EXPECT_EQ(gfpow_explicit(0x1234, -1), gfpow_explicit(0x1234, 8190));
}

TEST(Bch13Field, SetUpCallsAcceptOnlyThirteenBits) {
    long* expTable = nullptr;
    u32* logTable = nullptr;
    u32 size = 0;
    for (int m : {12, 13, 14, 0}) {
        const int want = m == 13 ? 0 : -1;
        EXPECT_EQ(build_gf(m), want);
        EXPECT_EQ(make_gf_explicit(m), want);
        EXPECT_EQ(make_gf_tables(m, &expTable, &logTable, &size, 0), want);
    }
    EXPECT_EQ(expTable, nullptr);
    EXPECT_EQ(logTable, nullptr);
}

// The generators are the products of the minimal polynomials: every alpha^i, i <= 2t, is a
// root, and the degree is 13t, which is that of the lcm.
TEST(Bch13Generators, StoredFormsAreTheBchGenerators) {
    struct Case {
        const char* text;
        int t;
    };
    for (const Case& c : {Case{kG8Text, 8}, Case{kG4Text, 4}}) {
        const Bits g = bchref::FromText(c.text);
        ASSERT_EQ(bchref::Degree(g), 13 * c.t);
        EXPECT_EQ(g[0], 1);
        for (int i = 1; i <= 2 * c.t; ++i) EXPECT_EQ(bchref::EvalAt(g, i, 13, kPoly13), 0u) << i;
    }
    const Bits g8 = bchref::FromText(kG8Text);
    for (int k = 0; k < 104; ++k) {
        const int byte = (103 - k) / 8, bit = 7 - (103 - k) % 8;
        EXPECT_EQ((kG8Bytes[byte] >> bit) & 1, g8[k]) << k;
    }
    // The module's generators.
    for (int k = 0; k <= 104; ++k) EXPECT_EQ(Bch::Gf2Coefficient(Bch::kGf13G8, k), g8[k] != 0) << k;
    EXPECT_FALSE(Bch::Gf2Coefficient(Bch::kGf13G8, 105));
    const Bits g4 = bchref::FromText(kG4Text);
    for (int k = 0; k <= 52; ++k) EXPECT_EQ(Bch::Gf2Coefficient(Bch::kGf13G4, k), g4[k] != 0) << k;
    EXPECT_FALSE(Bch::Gf2Coefficient(Bch::kGf13G4, 53));
}

TEST(Bch13Table, EveryEntryIsTheRemainderOfItsIndex) {
    const auto& lut = Bch::_encode_LUT_data;
    EXPECT_EQ(lut[0], (std::array<u8, 13>{}));
    EXPECT_EQ(0, std::memcmp(lut[1].data(), kG8Bytes, 13));
    const std::array<u8, 13> entry2 = {0x2B, 0xF2, 0x29, 0xC0, 0xF6, 0x18, 0x27,
                                       0x0E, 0x83, 0x8B, 0x89, 0xF6, 0x46};
    EXPECT_EQ(lut[2], entry2);
    for (int v = 0; v < 256; ++v) {
        const Bytes want = RefMsbFirst13(Bytes{static_cast<u8>(v)});
        ASSERT_EQ(Bytes(lut[v].begin(), lut[v].end()), want) << v;
    }
}

TEST(Bch13Params, InitializeFillsEveryWordBuildFillsTheEncoderWords) {
    codeparams full;
    std::memset(&full, 0xA5, sizeof full);
    decparams dp;
    std::memset(&dp, 0x5A, sizeof dp);
    ASSERT_EQ(initialize_BCH(&full, &dp), 0);
    const u32 words[] = {full.m,
                         full.twoT,
                         full.parityBits,
                         full.twoTPlus1,
                         full.t,
                         full.dataBits,
                         full.codeBits,
                         full.one,
                         full.codeBytes,
                         full.dataBytes,
                         full.parityBytes,
                         full.codeBytesCopy,
                         full.dataBytesCopy,
                         full.tableEntries,
                         full.tableEntryBytes,
                         full.bitsPerStep,
                         full.fieldOrder};
    const u32 want[] = {13,  16, 104, 17,  8,   4096, 4200, 1,   525,
                        512, 13, 525, 512, 256, 13,   8,    8191};
    for (std::size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
        EXPECT_EQ(words[i], want[i]) << i;
    EXPECT_EQ(0, std::memcmp(full.generator, kG8Bytes, 13));
    EXPECT_EQ(full.table, Bch::_encode_LUT_data.data());
    for (u8 b : dp.reserved) ASSERT_EQ(b, 0x5A);

    // build_bch_encoder sets the encoder's words only.
    codeparams enc;
    std::memset(&enc, 0xA5, sizeof enc);
    ASSERT_EQ(build_bch_encoder(&enc), 0);
    const u32 untouched = 0xA5A5A5A5u;
    for (u32 w : {enc.m, enc.twoT, enc.twoTPlus1, enc.t, enc.one, enc.codeBytesCopy,
                  enc.dataBytesCopy, enc.fieldOrder}) {
        EXPECT_EQ(w, untouched);
    }
    EXPECT_EQ(enc.parityBits, 104u);
    EXPECT_EQ(enc.dataBits, 4096u);
    EXPECT_EQ(enc.parityBytes, 13u);
    EXPECT_EQ(enc.table, Bch::_encode_LUT_data.data());
    EXPECT_EQ(0, std::memcmp(enc.generator, kG8Bytes, 13));
    for (int i = 13; i < 16; ++i) EXPECT_EQ(enc.generator[i], 0xA5) << i;

    EXPECT_EQ(initialize_BCH(nullptr, &dp), -1);
    EXPECT_EQ(build_bch_encoder(nullptr), -1);
}

TEST(Bch13Checks, KnownSectorsAndRandomSectorsMatchTheDivision) {
    EXPECT_EQ(Checks(Filled(512, 0)), Filled(13, 0));
    Bytes one(512, 0);
    one[511] = 0x01;
    EXPECT_EQ(Checks(one), Bytes(kG8Bytes, kG8Bytes + 13));
    // Whole-sector values worked out independently of this code.
    EXPECT_EQ(Checks(Ramp(512)), (Bytes{0xa9, 0xbc, 0xeb, 0xb1, 0xe1, 0x4d, 0x24, 0x2b, 0xbe, 0x41,
                                        0x46, 0xb3, 0xd4}));
    EXPECT_EQ(Checks(Filled(512, 0xFF)), (Bytes{0x10, 0xae, 0xd1, 0xf6, 0x12, 0x6c, 0x65, 0x3d,
                                                0x68, 0x86, 0x1a, 0xdb, 0x4a}));
    std::mt19937 rng(5101);
    for (int n = 0; n < 8; ++n) {
        const Bytes data = bchref::RandomBytes(rng, 512);
        ASSERT_EQ(Checks(data), RefMsbFirst13(data)) << "sector " << n;
        Bytes viaType18(13, 0);
        Compute512_ECC_TYPE_18(data.data(), viaType18.data());
        EXPECT_EQ(viaType18, RefMsbFirst13(data));
    }
}

TEST(Bch13Checks, RecordOtherThanTheTableCodeIsRefused) {
    codeparams good{};
    ASSERT_EQ(build_bch_encoder(&good), 0);
    const Bytes data = Ramp(512);
    using Mutation = void (*)(codeparams&);
    const Mutation mutations[] = {
        [](codeparams& cp) { cp.parityBits = 52; }, [](codeparams& cp) { cp.dataBits = 8 * 4096; },
        [](codeparams& cp) { cp.dataBits = 4095; }, [](codeparams& cp) { cp.parityBytes = 14; },
        [](codeparams& cp) { cp.table = nullptr; },
    };
    for (std::size_t i = 0; i < sizeof mutations / sizeof mutations[0]; ++i) {
        codeparams cp = good;
        mutations[i](cp);
        Bytes parity(13, 0xEE);
        EXPECT_EQ(bch_compute_checks(&cp, data.data(), parity.data()), -1) << i;
        EXPECT_EQ(parity, Filled(13, 0xEE)) << i;
    }
    Bytes parity(13, 0xEE);
    EXPECT_EQ(bch_compute_checks(nullptr, data.data(), parity.data()), -1);
}

TEST(Bch13CalcEcc, FourSectorParitiesInPlaceRestUntouched) {
    std::mt19937 rng(4949);
    const Bytes page = bchref::RandomBytes(rng, 2048);
    Bytes out(80, 0x77);
    CalcECC(page.data(), out.data());
    for (int s = 0; s < 4; ++s) {
        const Bytes sector(page.begin() + 512 * s, page.begin() + 512 * (s + 1));
        EXPECT_EQ(Bytes(out.begin() + 4 + 14 * s, out.begin() + 17 + 14 * s), RefMsbFirst13(sector))
            << s;
    }
    for (int i : {0, 1, 2, 3, 17, 31, 45}) EXPECT_EQ(out[i], 0x77) << i;
    for (int i = 59; i < 80; ++i) EXPECT_EQ(out[i], 0x77) << i;
}

TEST(Bch13Mx51, FourteenByteParityOfLittleEndianWords) {
    Bytes out(16, 0x55);
    ECC_Skip_MX51_14BYTE(Filled(524, 0xFF).data(), out.data());
    Bytes erased(14, 0xFF);
    erased.push_back(0);
    erased.push_back(0);
    EXPECT_EQ(out, erased);

    ECC_Skip_MX51_14BYTE(Ramp(524).data(), out.data());
    EXPECT_EQ(out, (Bytes{0xe5, 0xc4, 0x0f, 0x47, 0xb6, 0x19, 0xde, 0x47, 0x40, 0xe6, 0xe2, 0xe4,
                          0xff, 0x3e, 0x00, 0x00}));

    std::mt19937 rng(4465);
    for (int n = 0; n < 6; ++n) {
        Bytes data = bchref::RandomBytes(rng, 524);
        ECC_Skip_MX51_14BYTE(data.data(), out.data());
        ASSERT_EQ(out, RefIMx(data, kG8Text, 8, 16)) << n;
        // The order of the two bytes of a word matters.
        const int pair = 2 * static_cast<int>(rng() % 262);
        if (data[pair] == data[pair + 1]) {
            data[pair] ^= 0x01;
            ECC_Skip_MX51_14BYTE(data.data(), out.data());
        }
        const Bytes before = out;
        std::swap(data[pair], data[pair + 1]);
        ECC_Skip_MX51_14BYTE(data.data(), out.data());
        EXPECT_NE(out, before) << "pair " << pair;
    }
}

TEST(Bch13IMx51, EightByteParityOfLittleEndianWords) {
    Bytes out(10, 0x55);
    ECC_Skip_iMX51_8BYTE(Filled(520, 0xFF).data(), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Filled(8, 0xFF));
    EXPECT_EQ(out[8], 0x55);
    EXPECT_EQ(out[9], 0x55);

    // The two table pages of the 2K-page scheme, worked out independently of this code.
    struct Case {
        Bytes tail;
        Bytes want;
    };
    const Case cases[] = {
        {{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF},
         {0x25, 0x50, 0x13, 0xad, 0x3d, 0x2d, 0xff, 0x4f}},
        {{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF},
         {0x53, 0x63, 0xf5, 0x8a, 0xc1, 0x18, 0xff, 0x8f}},
    };
    for (const Case& c : cases) {
        Bytes data(520, 0xFF);
        std::copy(c.tail.begin(), c.tail.end(), data.begin() + 512);
        ECC_Skip_iMX51_8BYTE(data.data(), out.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), c.want);
    }

    std::mt19937 rng(4470);
    for (int n = 0; n < 6; ++n) {
        const Bytes data = bchref::RandomBytes(rng, 520);
        ECC_Skip_iMX51_8BYTE(data.data(), out.data());
        ASSERT_EQ(Bytes(out.begin(), out.begin() + 8), RefIMx(data, kG4Text, 12, 0)) << n;
    }
}

TEST(Bch13Ecc13B, SwappedSectorLeastSignificantBitFirst) {
    Bytes out(13, 0x55);
    ASSERT_EQ(Ecc_13B_BCH(Filled(515, 0).data(), out.data(), 515), 0);
    EXPECT_EQ(out, Filled(13, 0));
    ASSERT_EQ(Ecc_13B_BCH(Filled(515, 0xFF).data(), out.data(), 515), 0);
    EXPECT_EQ(
        out, (Bytes{0xc5, 0x27, 0xb4, 0xb1, 0xff, 0xf9, 0xd5, 0xaa, 0x7b, 0xf6, 0xf9, 0x83, 0x43}));
    ASSERT_EQ(Ecc_13B_BCH(Ramp(515).data(), out.data(), 515), 0);
    EXPECT_EQ(
        out, (Bytes{0xf9, 0xdb, 0xd9, 0xa4, 0xe5, 0xd6, 0x9d, 0x20, 0xfa, 0x7b, 0x68, 0xae, 0x2d}));

    std::mt19937 rng(5034);
    for (int n = 0; n < 6; ++n) {
        const Bytes data = bchref::RandomBytes(rng, 515);
        const Bytes copy = data;
        ASSERT_EQ(Ecc_13B_BCH(data.data(), out.data(), 515), 0);
        ASSERT_EQ(out, RefEcc13B(data)) << n;
        EXPECT_EQ(data, copy);
    }
}

TEST(Bch13Ecc13B, LengthOtherThanTheSectorIsRefused) {
    const Bytes data = Ramp(600);
    for (int len : {0, -1, 514, 516, 528}) {
        Bytes out(13, 0x55);
        EXPECT_EQ(Ecc_13B_BCH(data.data(), out.data(), len), -1) << len;
        EXPECT_EQ(out, Filled(13, 0x55)) << len;
    }
}

// Big-number model of the byte arrays: byte 0 most significant.
Bytes RefShiftLeft(const Bytes& src, int s) {
    const int n = static_cast<int>(src.size());
    Bytes out(n, 0);
    for (int bit = 0; bit < 8 * n; ++bit) {  // bit 0 = byte 0 bit 7
        const int from = bit + s;
        if (from < 8 * n && ((src[from / 8] >> (7 - from % 8)) & 1))
            out[bit / 8] |= static_cast<u8>(0x80 >> (bit % 8));
    }
    return out;
}

TEST(Bch13Chunks, XorAndShiftsCoverWholeBytesOnly) {
    std::mt19937 rng(4444);
    const Bytes a = bchref::RandomBytes(rng, 16), b = bchref::RandomBytes(rng, 16);
    Bytes out(16, 0x99);
    ASSERT_EQ(xor_chunks_n(a.data(), b.data(), out.data(), 81), 0);  // 11 bytes
    for (int i = 0; i < 11; ++i) EXPECT_EQ(out[i], a[i] ^ b[i]) << i;
    for (int i = 11; i < 16; ++i) EXPECT_EQ(out[i], 0x99) << i;
    EXPECT_EQ(xor_chunks_n(a.data(), b.data(), out.data(), -8), -1);
    ASSERT_EQ(xor_chunks_n(a.data(), b.data(), out.data(), 0), 0);

    const Bytes src = bchref::RandomBytes(rng, 13);
    for (int s : {0, 1, 3, 7, 8, 9, 15, 16, 100, 103, 104, 200}) {
        Bytes dst(16, 0x99);
        ASSERT_EQ(shift_chunkarray_left(src.data(), s, dst.data(), 100), 0) << s;
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 13), RefShiftLeft(src, s)) << s;
        EXPECT_EQ(dst[13], 0x99) << s;
        Bytes inPlace = src;
        ASSERT_EQ(shift_chunkarray_left(inPlace.data(), s, inPlace.data(), 104), 0);
        EXPECT_EQ(inPlace, RefShiftLeft(src, s)) << "in place " << s;
    }
    Bytes dst(16, 0x99);
    EXPECT_EQ(shift_chunkarray_left(src.data(), -1, dst.data(), 104), -1);
    EXPECT_EQ(shift_chunkarray_left(src.data(), 1, dst.data(), -1), -1);
    EXPECT_EQ(dst, Filled(16, 0x99));

    for (int s = 1; s <= 7; ++s) {
        Bytes viaLimited(13, 0);
        ASSERT_EQ(shift_chunkarray_left_limited(src.data(), s, viaLimited.data(), 104), 0);
        EXPECT_EQ(viaLimited, RefShiftLeft(src, s)) << s;
    }
    for (int s : {0, 8, -1, 64}) {
        Bytes untouched(13, 0x99);
        EXPECT_EQ(shift_chunkarray_left_limited(src.data(), s, untouched.data(), 104),
                  s == 0 ? 0 : -1);
        EXPECT_EQ(untouched, Filled(13, 0x99)) << s;
    }
}

}  // namespace
