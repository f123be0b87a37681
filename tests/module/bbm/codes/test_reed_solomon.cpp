// The Reed-Solomon sector codes over GF(2^9) and GF(2^10) and their field arithmetic, checked
// against the published vectors and against a plain reference written here: bit-by-bit symbol
// streams, shift-and-add field multiplication and schoolbook long division.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/codes/BinaryGaloisField.h"
#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/ReedSolomon9.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Filled(size_t n, u8 v) { return Bytes(n, v); }

Bytes Counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<u8>(i);
    return b;
}

Bytes Random(size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<u8>(rng());
    return b;
}

Bytes Hex(const std::string& text) {
    Bytes b;
    for (size_t i = 0; i + 1 < text.size(); i += 3) b.push_back(static_cast<u8>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return b;
}

// A published message and its code bytes.
struct CodeVector {
    const char* name;
    Bytes msg;
    const char* code;
};

// Both the module's encoder and the reference give each vector's code.
template <size_t N, typename Encoder, typename Reference>
void VectorsCheck(const CodeVector (&cases)[N], Encoder encode, Reference reference) {
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.msg), Hex(c.code)) << c.name;
        EXPECT_EQ(reference(c.msg), Hex(c.code)) << c.name << " (reference)";
    }
}

// ---- Reference arithmetic, independent of the module's code ---------------------------------

// Shift-and-add multiplication in GF(2^m) on the polynomial poly.
u32 RefMul(u32 a, u32 b, u32 poly, u32 m) {
    u32 r = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1u) r ^= a;
        a <<= 1;
        if (a & (1u << m)) a ^= poly;
    }
    return r;
}

u32 RefPow(u32 e, u32 poly, u32 m) {
    u32 r = 1;
    while (e-- > 0) r = RefMul(r, 2, poly, m);
    return r;
}

// Remainder of msg(x) * x^8 by the monic generator g (g[i] of x^i, g[8] = 1); msg[0] is the
// highest coefficient. Schoolbook long division on the whole code word.
std::array<u32, 8> RefRemainder(const std::vector<u32>& msg, const std::array<u32, 9>& g, u32 poly, u32 m) {
    std::vector<u32> w(msg.size() + 8, 0);  // w[i] = coefficient of x^i
    for (size_t k = 0; k < msg.size(); ++k) w[msg.size() + 7 - k] = msg[k];
    for (size_t j = w.size() - 1; j >= 8; --j) {
        const u32 c = w[j];
        if (c == 0) continue;
        for (size_t i = 0; i <= 8; ++i) w[j - 8 + i] ^= RefMul(c, g[i], poly, m);
    }
    std::array<u32, 8> r{};
    for (size_t i = 0; i < 8; ++i) r[i] = w[i];
    return r;
}

// c(alpha^j) for j = 1 .. 8 of the code word msg(x) * x^8 + r(x); all zero for a valid word.
std::array<u32, 8> RefSyndromes(const std::vector<u32>& msg, const std::array<u32, 8>& r, u32 poly, u32 m) {
    std::array<u32, 8> syn{};
    for (u32 j = 1; j <= 8; ++j) {
        const u32 x = RefPow(j, poly, m);
        u32 acc = 0;  // Horner from the highest coefficient down
        for (u32 s : msg) acc = RefMul(acc, x, poly, m) ^ s;
        for (int i = 7; i >= 0; --i) acc = RefMul(acc, x, poly, m) ^ r[i];
        syn[j - 1] = acc;
    }
    return syn;
}

// Bit-by-bit LSB-first packing of symbols of `bits` bits into `bytes` bytes.
Bytes RefPack(const std::vector<u32>& symbols, u32 bits, size_t bytes) {
    Bytes out(bytes, 0);
    size_t pos = 0;
    for (u32 s : symbols) {
        for (u32 b = 0; b < bits; ++b, ++pos) {
            if (pos / 8 < bytes && ((s >> b) & 1u)) out[pos / 8] |= static_cast<u8>(1u << (pos % 8));
        }
    }
    return out;
}

// ---- GF(2^9) code ---------------------------------------------------------------------------

constexpr u32 kPoly9 = 0x211;
// The generator's coefficients g0 .. g7 as field elements, as published; g8 = 1.
constexpr std::array<u32, 9> kGen9 = {197, 162, 381, 3, 158, 314, 429, 510, 1};

// Symbols of the inverted 519-byte message, bit by bit.
std::vector<u32> Rs9Symbols(const Bytes& msg) {
    std::vector<u32> sym(462, 0);
    for (size_t bit = 0; bit < msg.size() * 8; ++bit) {
        const u32 v = ((msg[bit / 8] ^ 0xFFu) >> (bit % 8)) & 1u;
        sym[bit / 9] |= v << (bit % 9);
    }
    return sym;
}

Bytes Rs9Reference(const Bytes& msg) {
    const auto r = RefRemainder(Rs9Symbols(msg), kGen9, kPoly9, 9);
    Bytes out = RefPack({r[7], r[6], r[5], r[4], r[3], r[2], r[1], r[0]}, 9, 9);
    for (auto& b : out) b ^= 0xFF;
    return out;
}

// calc_ecc over msg (519 bytes, exactly sized so that an over-read shows under the sanitizers),
// returning spare bytes 7 .. 15.
Bytes CalcEcc(const Bytes& msg) {
    std::array<u8, 16> spare;
    spare.fill(0xA5);
    EXPECT_EQ(calc_ecc(msg.data(), spare.data()), 0);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(spare[i], 0xA5) << "spare byte " << i << " is not the code's";
    return Bytes(spare.begin() + 7, spare.end());
}

TEST(ReedSolomon9, TablesFollowFromThePolynomial) {
    u32 a = 1;
    for (u32 i = 0; i < 511; ++i, a = RefMul(a, 2, kPoly9, 9)) {
        ASSERT_EQ(dec2gf[i], a) << "dec2gf[" << i << "]";
        if (i != 0) {
            ASSERT_EQ(gf2dec[a], i) << "gf2dec[" << a << "]";
        }
    }
    EXPECT_EQ(a, 1u);  // x has order 511
    EXPECT_EQ(dec2gf[9], 0x011u);
    EXPECT_EQ(dec2gf[511], 1u);
    EXPECT_EQ(gf2dec[1], 511u);
    EXPECT_EQ(gf2dec[0], 0u);
}

TEST(ReedSolomon9, GeneratorMatchesPublishedCoefficients) {
    const std::array<u32, 8> exponents = {36, 427, 227, 130, 112, 121, 209, 400};
    for (size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(kRs9GeneratorLog[j], exponents[j]) << "g" << j;
        EXPECT_EQ(dec2gf[kRs9GeneratorLog[j]], kGen9[j]) << "g" << j;
    }
}

TEST(ReedSolomon9, PublishedVectors) {
    Bytes bbt0 = Filled(519, 0xFF), mirror = Filled(519, 0xFF);
    std::memcpy(&bbt0[512], "Bbt0\x01", 5);
    std::memcpy(&mirror[512], "1tbB\x01", 5);
    const CodeVector cases[] = {
        {"erased", Filled(519, 0xFF), "FF FF FF FF FF FF FF FF FF"},
        {"zeros", Filled(519, 0x00), "0F BD B0 78 C0 40 41 B5 28"},
        {"counting", Counting(519), "95 D4 BF 58 FD DE B5 03 41"},
        {"empty Bbt0 table", bbt0, "C8 7C A1 AC F5 D9 62 B7 EB"},
        {"empty 1tbB mirror", mirror, "C8 2B 8B C6 30 9A EB 9B 35"},
    };
    VectorsCheck(cases, CalcEcc, Rs9Reference);
}

// A message whose only nonzero symbol (after inversion) is the last one, with value 1: the
// remainder of x^8 is the generator less x^8, so the registers are g0 .. g7 themselves. The
// feedback of that step is exactly 1, whose log is 511, not 0.
TEST(ReedSolomon9, UnitFeedbackGivesTheGenerator) {
    Bytes msg = Filled(519, 0xFF);
    msg[518] ^= 0x20;  // stream bit 4149, bit 0 of symbol 461
    Bytes expected = RefPack({kGen9[7], kGen9[6], kGen9[5], kGen9[4], kGen9[3], kGen9[2], kGen9[1], kGen9[0]}, 9, 9);
    for (auto& b : expected) b ^= 0xFF;
    EXPECT_EQ(CalcEcc(msg), expected);

    // The same feedback as the first symbol of an otherwise erased message.
    Bytes first = Filled(519, 0xFF);
    first[0] = 0xFE;
    EXPECT_EQ(CalcEcc(first), Rs9Reference(first));
}

TEST(ReedSolomon9, RandomSectorsMatchReferenceAndAreCodeWords) {
    std::mt19937 rng(9);
    for (int n = 0; n < 200; ++n) {
        const Bytes msg = Random(519, rng);
        const Bytes code = CalcEcc(msg);
        ASSERT_EQ(code, Rs9Reference(msg)) << "sector " << n;
        // The stored bytes, inverted back and unpacked, make a code word with roots alpha^1..8.
        std::array<u32, 8> r{};
        for (size_t bit = 0; bit < 72; ++bit) {
            const u32 v = ((code[bit / 8] ^ 0xFFu) >> (bit % 8)) & 1u;
            r[7 - bit / 9] |= v << (bit % 9);
        }
        const auto syn = RefSyndromes(Rs9Symbols(msg), r, kPoly9, 9);
        ASSERT_EQ(syn, (std::array<u32, 8>{})) << "sector " << n;
    }
}

TEST(ReedSolomon9, CoversExactlyTheFirst519Bytes) {
    std::mt19937 rng(519);
    Bytes image = Random(kRs9SectorImageBytes, rng);
    const Bytes base = CalcEcc(Bytes(image.begin(), image.begin() + 519));

    Bytes changed = image;
    changed[518] ^= 0x01;  // spare byte 6
    EXPECT_NE(CalcEcc(Bytes(changed.begin(), changed.begin() + 519)), base);

    // The parity bytes themselves (519 on) are not read: computing over the whole image with a
    // different byte 519 gives the same code.
    std::array<u8, 9> a{}, b{};
    ASSERT_EQ(Rs9SectorCode(image.data(), image.size(), 0, a.data()), 0);
    image[519] ^= 0xFF;
    ASSERT_EQ(Rs9SectorCode(image.data(), image.size(), 0, b.data()), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Bytes(a.begin(), a.end()), base);
}

TEST(ReedSolomon9, CalcSparePacksAndStoresInverted) {
    const u32 regs[8] = {0x1A5, 0x003, 0x100, 0x0FF, 0x155, 0x0AA, 0x1FF, 0x001};
    const struct {
        char flag;
        int n;
        int result;
        size_t stored;  // bytes written from 519 on
    } cases[] = {
        {0, 4, 0, 9}, {0, 2, 0, 4}, {0, 0, 0, 0}, {1, 4, 0, 0}, {0, 5, -1, 0}, {0, -1, -1, 0},
    };
    for (const auto& c : cases) {
        Bytes page = Filled(kRs9SectorImageBytes, 0x5A);
        EXPECT_EQ(calc_spare(c.flag, c.n, regs, page.data()), c.result) << "n " << c.n;
        Bytes expected = Filled(kRs9SectorImageBytes, 0x5A);
        std::vector<u32> ordered;
        for (int i = 2 * c.n - 1; i >= 0 && c.stored != 0; --i) ordered.push_back(regs[i]);
        const Bytes packed = RefPack(ordered, 9, c.stored);
        for (size_t j = 0; j < c.stored; ++j) expected[519 + j] = static_cast<u8>(~packed[j]);
        EXPECT_EQ(page, expected) << "flag " << int(c.flag) << " n " << c.n;
    }
}

TEST(ReedSolomon9, RefusesBuffersTooShortAndNullPointers) {
    std::mt19937 rng(2112);
    const Bytes page = Random(2112, rng);
    std::array<u8, 9> code{};
    // Sector codes at the controller's 528-byte sector offsets, and at the last offset that fits.
    for (size_t off : {size_t{0}, size_t{528}, size_t{1056}, size_t{1584}, page.size() - 519}) {
        ASSERT_EQ(Rs9SectorCode(page.data(), page.size(), off, code.data()), 0) << off;
        EXPECT_EQ(Bytes(code.begin(), code.end()), Rs9Reference(Bytes(page.begin() + off, page.begin() + off + 519))) << off;
    }
    for (size_t off : {page.size() - 518, page.size(), page.size() + 1, SIZE_MAX}) {
        code.fill(0x77);
        EXPECT_EQ(Rs9SectorCode(page.data(), page.size(), off, code.data()), -1) << off;
        EXPECT_EQ(code, (std::array<u8, 9>{0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}));
    }
    EXPECT_EQ(Rs9SectorCode(nullptr, 519, 0, code.data()), -1);
    EXPECT_EQ(Rs9SectorCode(page.data(), page.size(), 0, nullptr), -1);
    std::array<u8, 16> spare{};
    EXPECT_EQ(calc_ecc(nullptr, spare.data()), -1);
    EXPECT_EQ(calc_ecc(page.data(), nullptr), -1);
    const u32 regs[8] = {};
    EXPECT_EQ(calc_spare(0, 4, nullptr, spare.data()), -1);
    EXPECT_EQ(calc_spare(0, 4, regs, nullptr), -1);
}

// ---- BinaryGaloisField ----------------------------------------------------------------------

// Order of x modulo poly (0 if x^k never returns to 1 within 2^m steps).
u32 RefOrderOfX(u32 poly, u32 m) {
    u32 a = 2;
    for (u32 k = 1; k <= (1u << m); ++k, a = RefMul(a, 2, poly, m)) {
        if (a == 1) return k;
    }
    return 0;
}

TEST(BinaryGaloisField, PrimitivePolynomialsArePrimitive) {
    EXPECT_EQ(PrimitivePolynomial(0), 0u);
    EXPECT_EQ(PrimitivePolynomial(1), 0u);
    EXPECT_EQ(PrimitivePolynomial(17), 0u);
    for (u32 m = 2; m <= 16; ++m) {
        const u32 poly = PrimitivePolynomial(m);
        EXPECT_EQ(BinaryGaloisField::Order(poly), m) << "degree " << m;
        EXPECT_EQ(poly & 1u, 1u) << "degree " << m;
        EXPECT_EQ(RefOrderOfX(poly, m), (1u << m) - 1u) << "degree " << m;
    }
    EXPECT_EQ(PrimitivePolynomial(10), 0x409u);
    EXPECT_EQ(PrimitivePolynomial(9), 0x211u);
}

TEST(BinaryGaloisField, TablesForEveryDegree) {
    for (u32 m = 2; m <= 10; ++m) {
        const BinaryGaloisField f(m);
        const u32 poly = PrimitivePolynomial(m), size = 1u << m;
        ASSERT_TRUE(f.IsValid());
        EXPECT_EQ(f.Poly(), poly);
        EXPECT_EQ(f.PrimitiveElement(), 2u);
        EXPECT_EQ(f.Size(), size);
        u32 a = 1;
        for (u32 i = 0; i < size; ++i, a = RefMul(a, 2, poly, m)) {
            ASSERT_EQ(f.Exp(i), a) << "degree " << m << " exp[" << i << "]";
            if (i != 0) {
                ASSERT_EQ(f.Log(a), i) << "degree " << m << " log[" << a << "]";
            }
        }
        EXPECT_EQ(f.Exp(size - 1), 1u);
        EXPECT_EQ(f.Log(1), size - 1);
        EXPECT_EQ(f.Log(0), 1u);
        for (u32 i = 0; i < BinaryGaloisField::kTableEntries; ++i) ASSERT_EQ(f.Element(i), i);
        EXPECT_EQ(f.Exp(BinaryGaloisField::kTableEntries), 0u);  // past the tables
    }
    // A copy keeps the tables.
    const BinaryGaloisField original(10);
    const BinaryGaloisField copy(original);
    for (u32 i = 0; i < BinaryGaloisField::kTableEntries; ++i) {
        ASSERT_EQ(copy.Exp(i), original.Exp(i));
        ASSERT_EQ(copy.Log(i), original.Log(i));
        ASSERT_EQ(copy.Element(i), original.Element(i));
    }
    EXPECT_EQ(copy.Poly(), original.Poly());
    EXPECT_EQ(copy.Size(), original.Size());
}

TEST(BinaryGaloisField, MultiplyIsTheFieldProduct) {
    const BinaryGaloisField f(10);
    for (u32 a = 0; a < 1024; ++a) {
        for (u32 b = 0; b < 1024; ++b) ASSERT_EQ(f.Multiply(a, b), RefMul(a, b, 0x409, 10)) << a << " * " << b;
    }
    // Operands wider than the field are reduced too; only the low 16 bits of a count.
    auto reduced = [](u32 v) {
        u32 r = 0;
        for (u32 i = 0; i < 32; ++i) {
            if ((v >> i) & 1u) r ^= RefPow(i, 0x409, 10);
        }
        return r;
    };
    EXPECT_EQ(f.Multiply(1u << 12, 1), reduced(1u << 12));
    EXPECT_EQ(f.Multiply(1, 0xFFFFFFFFu), reduced(0xFFFFFFFFu));
    EXPECT_EQ(f.Multiply(0xFFFF, 0xFFFF), RefMul(reduced(0xFFFF), reduced(0xFFFF), 0x409, 10));
    EXPECT_EQ(f.Multiply(0x10003, 0x155), f.Multiply(3, 0x155));
}

TEST(BinaryGaloisField, OrderAndAlphaFromIndex) {
    const struct {
        u32 v, order;
    } orders[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x3FF, 9}, {0x400, 10}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
    for (const auto& o : orders) EXPECT_EQ(BinaryGaloisField::Order(o.v), o.order) << o.v;

    const BinaryGaloisField f(10);
    EXPECT_EQ(f.AlphaFromIndex(0), 1u);
    EXPECT_EQ(f.AlphaFromIndex(1023), 1u);
    for (u32 i : {1u, 10u, 500u, 1022u, 5000u, 0xFFFFFFFFu}) EXPECT_EQ(f.AlphaFromIndex(i), RefPow(i % 1023, 0x409, 10)) << i;
}

// Degrees without a polynomial, or too large for the tables, would loop for ever, divide by
// zero or run off the tables; such a field is empty and answers 0.
TEST(BinaryGaloisField, UnsupportedDegreesBuildNoField) {
    for (u32 m : {0u, 1u, 11u, 16u, 17u, 1000u}) {
        const BinaryGaloisField f(m);
        EXPECT_FALSE(f.IsValid()) << m;
        EXPECT_EQ(f.Size(), 0u) << m;
        EXPECT_EQ(f.Multiply(3, 5), 0u) << m;
        EXPECT_EQ(f.AlphaFromIndex(7), 0u) << m;
        EXPECT_EQ(f.Exp(0), 0u) << m;
    }
}

// ---- GF(2^10) code --------------------------------------------------------------------------

constexpr u32 kPoly10 = 0x409;
constexpr std::array<u32, 9> kGen10 = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 1};

Bytes Rs10Reference(const Bytes& data) {
    const auto r = RefRemainder(std::vector<u32>(data.begin(), data.end()), kGen10, kPoly10, 10);
    return RefPack(std::vector<u32>(r.begin(), r.end()), 10, 10);
}

Bytes Rs10Encode(const Rs10Code& code, const Bytes& data) {
    std::array<u8, Rs10Code::kCodeBytes> out{};
    EXPECT_TRUE(code.Encode(data.data(), data.size(), 0, out.data()));
    return Bytes(out.begin(), out.end());
}

TEST(ReedSolomon10, GeneratorMatchesPublishedCoefficients) {
    const Rs10Code code;
    const std::array<u32, 8> exponents = {36, 567, 403, 407, 607, 398, 385, 540};
    for (u32 i = 0; i <= 8; ++i) EXPECT_EQ(code.Generator(i), kGen10[i]) << "g" << i;
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(code.Field().Log(code.Generator(i)), exponents[i]) << "g" << i;
    EXPECT_EQ(code.Generator(9), 0u);
    EXPECT_EQ(code.Field().Poly(), kPoly10);
}

TEST(ReedSolomon10, PublishedVectors) {
    Bytes table = Filled(512, 0xFF);
    table[0] = 0xFC;
    const CodeVector cases[] = {
        {"zeros", Filled(512, 0x00), "00 00 00 00 00 00 00 00 00 00"},
        {"ones", Filled(512, 0xFF), "3F 27 56 F5 29 D8 61 D9 9D 14"},
        {"block 0 bad", table, "DB E7 BD 62 62 64 6D AA 1B 80"},
    };
    const Rs10Code code;
    VectorsCheck(cases, [&](const Bytes& data) { return Rs10Encode(code, data); }, Rs10Reference);
}

TEST(ReedSolomon10, RandomSectorsMatchReferenceAndAreCodeWords) {
    const Rs10Code code;
    std::mt19937 rng(10);
    for (int n = 0; n < 200; ++n) {
        const Bytes data = Random(512, rng);
        const Bytes out = Rs10Encode(code, data);
        ASSERT_EQ(out, Rs10Reference(data)) << "sector " << n;
        std::array<u32, 8> r{};
        for (size_t bit = 0; bit < 80; ++bit) r[bit / 10] |= ((out[bit / 8] >> (bit % 8)) & 1u) << (bit % 10);
        const auto syn = RefSyndromes(std::vector<u32>(data.begin(), data.end()), r, kPoly10, 10);
        ASSERT_EQ(syn, (std::array<u32, 8>{})) << "sector " << n;
    }
}

TEST(ReedSolomon10, EncodesOnlyInsideTheBuffer) {
    const Rs10Code code;
    std::mt19937 rng(528);
    const Bytes page = Random(2112, rng);
    std::array<u8, Rs10Code::kCodeBytes> out{};
    for (size_t off : {size_t{0}, size_t{528}, size_t{1056}, size_t{1584}, page.size() - 512}) {
        ASSERT_TRUE(code.Encode(page.data(), page.size(), off, out.data())) << off;
        EXPECT_EQ(Bytes(out.begin(), out.end()), Rs10Reference(Bytes(page.begin() + off, page.begin() + off + 512))) << off;
    }
    for (size_t off : {page.size() - 511, page.size(), page.size() + 1, SIZE_MAX}) {
        out.fill(0x77);
        EXPECT_FALSE(code.Encode(page.data(), page.size(), off, out.data())) << off;
        for (u8 b : out) EXPECT_EQ(b, 0x77);
    }
    EXPECT_FALSE(code.Encode(page.data(), 511, 0, out.data()));
    EXPECT_FALSE(code.Encode(nullptr, 512, 0, out.data()));
    EXPECT_FALSE(code.Encode(page.data(), page.size(), 0, nullptr));
}

}  // namespace
