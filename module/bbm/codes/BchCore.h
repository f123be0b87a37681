// Arithmetic shared by the binary BCH codes: the field GF(2^13) that the controller and boot
// loader codes are built on, the generator of a t-error-correcting BCH code over that field,
// and a byte-wise remainder engine for any binary generator polynomial.
//
// Every BCH parity here is R(x) = x^D * M(x) mod g(x) for a generator g of degree D; the
// codes differ only in the bit order in which message bytes enter, in complementing and in
// how R is packed. The engine below does the division eight message bits at a time through a
// 256-entry table, and a run of bytes four at a time through four such tables (one per byte
// position of the step), so each code keeps only its own bit order and packing.
//
// Polynomials over GF(2) are arrays of 64-bit limbs, bit k (limb k / 64, bit k % 64) being
// the coefficient of x^k. Nothing here depends on the host's byte order.
#pragma once
#include <array>
#include <cstddef>

#include "basetypes.h"

namespace Bch {

// ---- GF(2^13) -------------------------------------------------------------------------------

constexpr u32 kGf13Poly = 0x201B;   // p(x) = x^13 + x^4 + x^3 + x + 1, primitive; alpha = x
constexpr u32 kGf13Order = 8191;    // 2^13 - 1, the order of alpha
constexpr unsigned kGf13Bits = 13;  // bits per field element

// a(x) mod p(x) for any 32-bit polynomial a.
constexpr u32 Gf13Reduce(u32 a) {
    for (int k = 31; k >= 13; --k) {
        if ((a >> k) & 1u) a ^= kGf13Poly << (k - 13);
    }
    return a;
}

// a * x for a field element a (13 bits).
constexpr u32 Gf13MulX(u32 a) {
    a <<= 1;
    return (a & 0x2000u) ? (a ^ kGf13Poly) : a;
}

// a * b mod p(x), shift and add from the top bit of b. Operands wider than 13 bits are
// reduced first, so the product is exact for any 32-bit polynomials and always 13 bits.
constexpr u32 Gf13Mul(u32 a, u32 b) {
    a = Gf13Reduce(a);
    b = Gf13Reduce(b);
    u32 r = 0;
    for (int k = 12; k >= 0; --k) {
        r = Gf13MulX(r);
        if ((b >> k) & 1u) r ^= a;
    }
    return r;
}

// a^e for 0 <= e < 2^13, square and multiply from exponent bit 12 down to bit 0.
constexpr u32 Gf13Pow(u32 a, u32 e) {
    u32 r = 1;
    for (int k = 12; k >= 0; --k) {
        r = Gf13Mul(r, r);
        if ((e >> k) & 1u) r = Gf13Mul(r, a);
    }
    return r;
}

// ---- Binary polynomials ---------------------------------------------------------------------

template <std::size_t N>
using Gf2Poly = std::array<u64, N>;

// Limbs that hold `bits` coefficients.
constexpr std::size_t Gf2Limbs(unsigned bits) { return (bits + 63) / 64; }

// a(x) * x^s, truncated to N limbs.
template <std::size_t N, std::size_t M>
constexpr Gf2Poly<N> Gf2ShiftUp(const Gf2Poly<M>& a, unsigned s) {
    Gf2Poly<N> r{};
    const std::size_t limbs = s / 64;
    const unsigned bits = s % 64;
    for (std::size_t i = 0; i < M; ++i) {
        const std::size_t lo = i + limbs;
        if (lo < N) r[lo] ^= a[i] << bits;
        if (bits != 0 && lo + 1 < N) r[lo + 1] ^= a[i] >> (64 - bits);
    }
    return r;
}

template <std::size_t N>
constexpr bool Gf2Coefficient(const Gf2Poly<N>& a, unsigned k) {
    return k / 64 < N && ((a[k / 64] >> (k % 64)) & 1u) != 0;
}

// ---- BCH generators over GF(2^13) -----------------------------------------------------------

// Generator of the narrow-sense binary BCH code over GF(2^13) that corrects t errors: the
// product of the distinct minimal polynomials of alpha^1 .. alpha^2t (those of alpha^1,
// alpha^3, ..., alpha^(2t-1)), degree 13t for the t used here. N limbs must hold 13t + 1 bits.
template <std::size_t N>
constexpr Gf2Poly<N> Gf13Generator(unsigned t) {
    Gf2Poly<N> g{};
    g[0] = 1;
    std::array<bool, kGf13Order> covered{};
    for (unsigned i = 1; i <= 2 * t; ++i) {
        if (covered[i]) continue;
        // Minimal polynomial of alpha^i: the product of (x + alpha^c) over the conjugates c of
        // i (its cyclotomic coset mod 8191). Its coefficients are 0 or 1.
        u32 m[kGf13Bits + 1] = {1};
        unsigned degree = 0;
        unsigned c = i;
        do {
            covered[c] = true;
            const u32 root = Gf13Pow(2, c);
            for (unsigned k = degree + 1; k > 0; --k) m[k] = m[k - 1] ^ Gf13Mul(m[k], root);
            m[0] = Gf13Mul(m[0], root);
            ++degree;
            c = (2 * c) % kGf13Order;
        } while (c != i && degree < kGf13Bits);
        Gf2Poly<N> product{};
        for (unsigned k = 0; k <= degree; ++k) {
            if (m[k] == 1) {
                const Gf2Poly<N> term = Gf2ShiftUp<N>(g, k);
                for (std::size_t l = 0; l < N; ++l) product[l] ^= term[l];
            }
        }
        g = product;
    }
    return g;
}

// ---- Byte-wise remainder engine -------------------------------------------------------------

// Each input byte is eight message bits, bit 7 the highest power. Codes that take bit 0 first
// feed BitReverse8 of each byte.
constexpr u8 BitReverse8Compute(unsigned v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    return static_cast<u8>(r);
}
constexpr std::array<u8, 256> BitReverseTableMake() {
    std::array<u8, 256> t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = BitReverse8Compute(v);
    return t;
}
inline constexpr std::array<u8, 256> kBitReverse8 = BitReverseTableMake();

// Remainder register and tables for one monic generator of degree Degree (32 or more).
// The register holds R(x) left-aligned in its limbs (coefficient k at bit k + kPad, the
// highest limb last), so the eight coefficients that leave at each step are the top byte of
// the last limb and the pad bits stay zero.
template <unsigned Degree>
class Gf2Remainder {
    static_assert(Degree >= 32, "a four-byte step takes 32 coefficients off the top");
    static constexpr std::size_t kStep = 4;

public:
    static constexpr std::size_t kLimbs = Gf2Limbs(Degree);
    static constexpr unsigned kPad = 64 * kLimbs - Degree;
    using Reg = Gf2Poly<kLimbs>;

    // gen: the generator, bit k = coefficient of x^k; its x^Degree term is implied and
    // anything above x^(Degree - 1) is ignored.
    template <std::size_t M>
    constexpr explicit Gf2Remainder(const Gf2Poly<M>& gen) {
        const Reg low = Gf2ShiftUp<kLimbs>(LowCoefficients(gen), kPad);
        for (unsigned v = 0; v < 256; ++v) {
            Reg r{};
            for (int b = 7; b >= 0; --b) {
                const bool feedback = ((r[kLimbs - 1] >> 63) ^ ((v >> b) & 1u)) != 0;
                ShiftOneUp(r);
                if (feedback) {
                    for (std::size_t l = 0; l < kLimbs; ++l) r[l] ^= low[l];
                }
            }
            m_table[0][v] = r;
        }
        // The byte j places before the end of a four-byte step: its remainder x^(8j) further on.
        for (std::size_t j = 1; j < kStep; ++j)
            for (unsigned v = 0; v < 256; ++v) {
                Reg r = m_table[j - 1][v];
                Feed(r, 0);
                m_table[j][v] = r;
            }
    }

    // R := (R * x^8 + byte * x^Degree) mod g.
    constexpr void Feed(Reg& r, unsigned byte) const {
        const Reg& e = m_table[0][((r[kLimbs - 1] >> 56) ^ byte) & 0xFFu];
        for (std::size_t l = kLimbs - 1; l > 0; --l) r[l] = ((r[l] << 8) | (r[l - 1] >> 56)) ^ e[l];
        r[0] = (r[0] << 8) ^ e[0];
    }

    // Four bytes at once, b0 first: R := (R * x^32 + (b0 b1 b2 b3) * x^Degree) mod g. The top
    // 32 coefficients leaving the register, with the bytes added, are four table indexes.
    constexpr void Feed4(Reg& r, unsigned b0, unsigned b1, unsigned b2, unsigned b3) const {
        const u32 c = static_cast<u32>(r[kLimbs - 1] >> 32) ^ ((b0 & 0xFFu) << 24 | (b1 & 0xFFu) << 16 | (b2 & 0xFFu) << 8 | (b3 & 0xFFu));
        const Reg& e3 = m_table[3][c >> 24];
        const Reg& e2 = m_table[2][(c >> 16) & 0xFFu];
        const Reg& e1 = m_table[1][(c >> 8) & 0xFFu];
        const Reg& e0 = m_table[0][c & 0xFFu];
        for (std::size_t l = kLimbs - 1; l > 0; --l)
            r[l] = ((r[l] << 32) | (r[l - 1] >> 32)) ^ e3[l] ^ e2[l] ^ e1[l] ^ e0[l];
        r[0] = (r[0] << 32) ^ e3[0] ^ e2[0] ^ e1[0] ^ e0[0];
    }

    // Feeds p[0 .. n-1] in order, each byte bit 7 first.
    void FeedBytes(Reg& r, const u8* p, std::size_t n) const {
        std::size_t i = 0;
        for (; i + kStep <= n; i += kStep) Feed4(r, p[i], p[i + 1], p[i + 2], p[i + 3]);
        for (; i < n; ++i) Feed(r, p[i]);
    }

    // Feeds p[0 .. n-1] in order, each byte bit 0 first.
    void FeedBytesLsbFirst(Reg& r, const u8* p, std::size_t n) const {
        std::size_t i = 0;
        for (; i + kStep <= n; i += kStep)
            Feed4(r, kBitReverse8[p[i]], kBitReverse8[p[i + 1]], kBitReverse8[p[i + 2]], kBitReverse8[p[i + 3]]);
        for (; i < n; ++i) Feed(r, kBitReverse8[p[i]]);
    }

    // (v(x) * x^Degree) mod g, left-aligned like the register.
    constexpr const Reg& Entry(unsigned v) const { return m_table[0][v & 0xFFu]; }

    // Byte j of the register read as a little-endian number of 8 * kLimbs bytes: bit b of
    // the result is the coefficient of x^(8j + b - kPad).
    static constexpr u8 RegByte(const Reg& r, unsigned j) {
        return static_cast<u8>(r[j / 8] >> (8 * (j % 8)));
    }

    // R as Degree / 8 bytes, the highest coefficient first: out[0] bit 7 = x^(Degree - 1).
    // Only for degrees that are a multiple of 8.
    static void StoreMsbFirst(const Reg& r, u8* out) {
        static_assert(Degree % 8 == 0, "whole bytes only");
        for (unsigned i = 0; i < Degree / 8; ++i) out[i] = RegByte(r, 8 * kLimbs - 1 - i);
    }

private:
    template <std::size_t M>
    static constexpr Gf2Poly<M> LowCoefficients(Gf2Poly<M> gen) {
        for (unsigned k = Degree; k < 64 * M; ++k) gen[k / 64] &= ~(u64{1} << (k % 64));
        return gen;
    }

    static constexpr void ShiftOneUp(Reg& r) {
        for (std::size_t l = kLimbs - 1; l > 0; --l) r[l] = (r[l] << 1) | (r[l - 1] >> 63);
        r[0] <<= 1;
    }

    std::array<std::array<Reg, 256>, kStep> m_table{};
};

// The two generators of the GF(2^13) codes, and their remainder engines.
inline constexpr Gf2Poly<1> kGf13G4 = Gf13Generator<1>(4);  // t = 4, degree 52
inline constexpr Gf2Poly<2> kGf13G8 = Gf13Generator<2>(8);  // t = 8, degree 104
inline constexpr Gf2Remainder<52> kGf13T4Remainder{kGf13G4};
inline constexpr Gf2Remainder<104> kGf13T8Remainder{kGf13G8};

}  // namespace Bch
