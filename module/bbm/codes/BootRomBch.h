// The boot ROM's BCH code: binary, narrow-sense, over GF(2^15) (x^15 + x + 1, alpha = x),
// correcting 16 bit errors, shortened to 2080 data bytes (16640 bits) and 240 parity bits.
//
// Class BCH computes with exponents: e (0 .. 32766) stands for alpha^e and 0x7FFF for zero.
// It builds the generator g(x) = product of (x + alpha^r) over the 240 roots r (the
// conjugates of alpha^1 .. alpha^32) and divides bit arrays by it. CalBootRomEcc is the page
// encoder: it uses the generator of one shared BCH object and a byte-wise remainder table.
#pragma once
#include <array>

#include "basetypes.h"

constexpr int kBootRomDataBytes = 2080;
constexpr int kBootRomParityBytes = 30;
constexpr int kBootRomParityBits = 240;
constexpr int kBootRomCodeBits = 8 * kBootRomDataBytes + kBootRomParityBits;  // 16880

class BCH {
public:
    static constexpr int kFieldSize = 32768;
    static constexpr int kZero = 0x7FFF;  // log form of the zero element
    static constexpr int kOrder = 32767;  // order of alpha

    // Entry i (0 .. 32766) is alpha^i as a 15-bit integer; entry 32767 is 0.
    static const std::array<int, kFieldSize> exp2IntConversionTable;
    // The 240 root exponents, ascending: the union of the cyclotomic cosets of 1, 3, .., 31.
    static const std::array<int, kBootRomParityBits> root;

    BCH();

    // Product in log form: kZero when either operand is kZero, else (a + b) mod 32767.
    int multiply(int a, int b) const;
    // Sum in log form. For both: an operand outside 0 .. 0x7FFF is no element and counts as
    // the zero element, so that no table is read out of range.
    int add(int a, int b) const;
    // out[0 .. degA + degB] := a(x) * b(x), coefficients in log form (index = power).
    // out must not overlap a or b. Returns 0, or -1 (out untouched) for a negative degree.
    int polyMult(const int* a, int degA, const int* b, int degB, int* out) const;
    // rem[0 .. degDiv-1] := src(x) mod div(x) over GF(2) (coefficients 0 or 1, nonzero
    // counts as 1); src is not changed. Returns 0, or -1 (rem untouched) for degSrc < 0,
    // degDiv < 1 or a div whose x^degDiv coefficient is 0.
    int findRemainderGF2(const int* src, int degSrc, const int* div, int degDiv, int* rem) const;
    // msg: 16880 entries, the message bits at msg[240 ..]; sets msg[0 .. 239] to 0 and
    // parity[0 .. 239] to msg(x) mod g(x).
    void encode(int* msg, int* parity) const;

    // g[i] = coefficient (0 or 1) of x^i of the generator, i = 0 .. 240.
    const int* GeneratorGet() const { return m_generator; }
    // False when the generator came out with a coefficient other than 0 or 1 (reported on
    // the debug channel as well; the root set above cannot cause it).
    bool GeneratorValidGet() const { return m_bGeneratorValid; }

private:
    int m_log[kFieldSize];
    int m_generator[kBootRomParityBits + 1];
    bool m_bGeneratorValid = true;
};

// parity[0 .. 29] := the parity of data[0 .. 2079]. Bit k of data[j] is the coefficient of
// x^(16879 - 8j - k); parity[j] bit 7 = r[8j], ..., bit 0 = r[8j + 7], r[i] the coefficient
// of x^i of the remainder. Nothing is inverted; data is not changed.
void CalBootRomEcc(const u8* data, u8* parity);
