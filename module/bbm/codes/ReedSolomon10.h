// RS(520, 512) over GF(2^10): the code the mixed-style partition scheme keeps in the spare of
// every 528-byte sector of its bad-block table pages, and checks when it reads them back.
// Devices programmed earlier are read back with it, so the bytes must not change.
//
// Each of the 512 data bytes is one 10-bit symbol (d0 the coefficient of x^519, d511 that of
// x^8); the 8 parity symbols s0 .. s7 (s_i of x^i) of the remainder by the generator
// (x + alpha^1) ... (x + alpha^8) are packed, 10 bits each and least significant bit first, into
// 10 bytes. Nothing is inverted.
#pragma once
#include <array>
#include <cstddef>

#include "basetypes.h"
#include "bbm/codes/BinaryGaloisField.h"

class Rs10Code {
public:
    static constexpr u32 kDegree = 10;
    static constexpr u32 kN = 520;  // symbols of a code word
    static constexpr u32 kK = 512;  // data symbols (bytes)
    static constexpr u32 kT = 4;    // correctable symbols
    static constexpr u32 kParitySymbols = 2 * kT;
    static constexpr size_t kDataBytes = kK;
    static constexpr size_t kCodeBytes = kParitySymbols * kDegree / 8;

    // Builds the field of degree 10 and the generator.
    Rs10Code();

    const BinaryGaloisField& Field() const { return m_field; }
    // Coefficient of x^i of the generator (g8 = 1); 0 past the top.
    u16 Generator(u32 i) const { return i <= kParitySymbols ? m_generator[i] : 0; }

    // Encodes the 512 data bytes at buf[offset] and writes the 10 code bytes to code[0 .. 9].
    // Returns false (code untouched) when those bytes do not lie inside buf[0 .. bufBytes - 1]
    // or a pointer is null.
    bool Encode(const u8* buf, size_t bufBytes, size_t offset, u8* code) const;

private:
    BinaryGaloisField m_field;
    std::array<u16, kParitySymbols + 1> m_generator;
};
