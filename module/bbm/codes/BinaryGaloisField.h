// Arithmetic in the binary fields GF(2^m), m <= 10, shared by the two Reed-Solomon sector
// codes (the i.MX spare code over GF(2^9) and the table-page code over GF(2^10)).
//
// An element is a polynomial over GF(2) held as a bit mask (bit i = coefficient of x^i); the
// field is built on a primitive polynomial, so x (the element 2) generates every nonzero
// element. Everything here is constexpr, so a code can build its tables at compile time from
// the polynomial instead of carrying them as typed-in numbers.
#pragma once
#include <array>
#include <cstddef>

#include "basetypes.h"

// The primitive polynomial the codes build GF(2^m) on, as a bit mask; 0 for degrees without one
// (0, 1 and anything above 16).
constexpr u32 PrimitivePolynomial(u32 degree) {
    constexpr u32 kPolys[17] = {0,   0,    7,    11,   19,   37,    67,    137,  285,
                                529, 1033, 2053, 4179, 8219, 17475, 32771, 69643};
    return degree < 17 ? kPolys[degree] : 0;
}

class BinaryGaloisField {
public:
    // The three tables have this many entries, which bounds the degree at 10.
    static constexpr u32 kTableEntries = 1024;
    static constexpr u32 kMaxDegree = 10;

    // Builds GF(2^degree). A degree outside 2 .. 10 has no polynomial here or does not fit the
    // tables; the object is then left empty (IsValid() false, poly and size 0), and Multiply and
    // AlphaFromIndex answer 0 instead of looping for ever, dividing by zero or running off the
    // tables.
    constexpr explicit BinaryGaloisField(u32 degree) {
        for (u32 i = 0; i < kTableEntries; ++i) m_elements[i] = static_cast<u16>(i);
        if (degree < 2 || degree > kMaxDegree) return;
        m_poly = PrimitivePolynomial(degree);
        m_size = 1u << degree;
        m_exp[0] = 1;
        for (u32 i = 1; i < m_size; ++i) {
            m_exp[i] = Multiply(m_exp[i - 1], m_primitive);
            m_log[m_exp[i]] = static_cast<u16>(i);
        }
        m_log[0] = 1;
    }
    BinaryGaloisField(const BinaryGaloisField&) = default;
    BinaryGaloisField& operator=(const BinaryGaloisField&) = default;

    constexpr bool IsValid() const { return m_size != 0; }
    constexpr u32 Poly() const { return m_poly; }
    constexpr u32 PrimitiveElement() const { return m_primitive; }
    constexpr u32 Size() const { return m_size; }
    constexpr u32 Degree() const { return Order(m_poly); }

    // Table entries; 0 for an index past the tables.
    constexpr u16 Element(u32 i) const { return i < kTableEntries ? m_elements[i] : 0; }
    constexpr u16 Exp(u32 i) const { return i < kTableEntries ? m_exp[i] : 0; }
    constexpr u16 Log(u32 v) const { return v < kTableEntries ? m_log[v] : 0; }

    // Carry-less product of the low 16 bits of a with b, reduced modulo the polynomial. Both
    // loops are free of data-dependent branches: a product costs the same whatever its bits.
    constexpr u16 Multiply(u32 a, u32 b) const {
        if (!IsValid()) return 0;
        const u32 x = a & 0xFFFFu;
        const u32 orderX = Order(x);
        u64 product = 0;
        for (u32 i = 0; i <= orderX; ++i) {
            product ^= (static_cast<u64>(b) << i) & (0u - static_cast<u64>((x >> i) & 1u));
        }
        const u32 degree = Degree();
        // Bit orderX + Order(b) is the highest the product can hold.
        for (u32 i = orderX + Order(b); i >= degree; --i) {
            product ^= (static_cast<u64>(m_poly) << (i - degree)) & (0u - ((product >> i) & 1u));
        }
        return static_cast<u16>(product);
    }

    // alpha^i for any i (the powers repeat with period size - 1).
    constexpr u16 AlphaFromIndex(u32 i) const { return IsValid() ? m_exp[i % (m_size - 1)] : 0; }

    // Index of the highest set bit of v; 0 for 0 and 1.
    static constexpr u32 Order(u32 v) {
        u32 n = 0;
        for (u32 step = 16; step != 0; step >>= 1) {
            if ((v >> step) != 0) {
                v >>= step;
                n += step;
            }
        }
        return n;
    }

private:
    u32 m_poly = 0;
    u32 m_primitive = 2;
    u32 m_size = 0;
    u16 m_elements[kTableEntries] = {};
    u16 m_exp[kTableEntries] = {};
    u16 m_log[kTableEntries] = {};
};

// Coefficients g[0 .. Roots] (g[i] of x^i, g[Roots] = 1) of the Reed-Solomon generator
// (x + alpha^1)(x + alpha^2) ... (x + alpha^Roots) over the field.
template <u32 Roots>
constexpr std::array<u16, Roots + 1> RsGeneratorMake(const BinaryGaloisField& field) {
    std::array<u16, Roots + 1> g{};
    g[0] = 1;
    for (u32 i = 1; i <= Roots; ++i) {
        // Times (x + alpha^i): downward, so that each step still sees the old c[n - 1].
        const u16 root = field.AlphaFromIndex(i);
        g[i] = 1;
        for (u32 n = i - 1; n >= 1; --n) {
            g[n] = g[n] == 0 ? g[n - 1] : static_cast<u16>(g[n - 1] ^ field.Multiply(root, g[n]));
        }
        // The constant is the product of all roots taken so far.
        g[0] = field.AlphaFromIndex(i * (i + 1) / 2);
    }
    return g;
}

// Writes out[0 .. outBytes - 1] from the bit stream that symbols[0 .. count - 1] form, each as
// its low `bits` bits, least significant bit first; byte b holds stream bits 8b .. 8b + 7, least
// significant first. Stream bits past the symbols read as 0.
void SymbolsPackLsbFirst(const u32* symbols, size_t count, u32 bits, u8* out, size_t outBytes);
