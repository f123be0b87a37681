// Plain reference models for the BCH tests: polynomials as one 0/1 byte per coefficient,
// division bit by bit, field arithmetic by shift and add. Nothing here shares code with the
// module's encoders, so the two can be compared.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bchref {

using Bits = std::vector<std::uint8_t>;  // index = power of x, entries 0 or 1

// Generator text: character i is the coefficient of x^i.
inline Bits FromText(const std::string& text) {
    Bits g;
    for (char c : text) g.push_back(static_cast<std::uint8_t>(c - '0'));
    return g;
}

inline int Degree(const Bits& p) {
    for (int k = static_cast<int>(p.size()) - 1; k >= 0; --k) {
        if (p[k]) return k;
    }
    return -1;
}

// x^deg(g) * m(x) mod g(x), message bits given highest power first: long division of the
// message followed by deg(g) zero bits.
inline Bits Remainder(const Bits& g, const Bits& msgHighFirst) {
    const int d = Degree(g);
    Bits work = msgHighFirst;
    work.resize(msgHighFirst.size() + d, 0);
    for (std::size_t i = 0; i + d < work.size(); ++i) {
        if (work[i]) {
            for (int k = 0; k <= d; ++k) work[i + k] ^= g[d - k];
        }
    }
    Bits r(d);
    for (int k = 0; k < d; ++k) r[k] = work[work.size() - 1 - k];
    return r;
}

// Message bits of bytes, each byte most (or least) significant bit first.
inline void AppendByte(Bits& bits, std::uint8_t v, bool lsbFirst) {
    for (int b = 0; b < 8; ++b) bits.push_back((v >> (lsbFirst ? b : 7 - b)) & 1u);
}

// GF(2^m) by shift and add.
inline std::uint32_t GfMul(std::uint32_t a, std::uint32_t b, int m, std::uint32_t poly) {
    std::uint32_t r = 0;
    while (b != 0) {
        if (b & 1u) r ^= a;
        b >>= 1;
        a <<= 1;
        if (a >> m) a ^= poly;
    }
    return r;
}

inline std::uint32_t GfAlphaPow(long e, int m, std::uint32_t poly) {
    const long order = (1L << m) - 1;
    e %= order;
    if (e < 0) e += order;
    std::uint32_t r = 1;
    for (long i = 0; i < e; ++i) r = GfMul(r, 2, m, poly);
    return r;
}

// p(alpha^e) by Horner's rule, p binary.
inline std::uint32_t EvalAt(const Bits& p, long e, int m, std::uint32_t poly) {
    const std::uint32_t x = GfAlphaPow(e, m, poly);
    std::uint32_t acc = 0;
    for (int k = static_cast<int>(p.size()) - 1; k >= 0; --k) acc = GfMul(acc, x, m, poly) ^ p[k];
    return acc;
}

inline std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(byte(rng));
    return v;
}

}  // namespace bchref
