// Parity arithmetic shared by the Hamming-type sector codes (EccGen3 and its relatives, the
// i.MX controller code, the MTK codes, the XSR and Monahans codes).
//
// Every one of these codes is a set of parity pairs over the bit addresses of a data block:
// bit b of byte i has the address a = 8i + b, and for each address bit k there is an odd
// parity (the XOR of the data bits whose address has bit k set) and an even parity (those with
// bit k clear). The codes differ only in how many address bits they use and in how they order,
// invert and pack the pairs. Two numbers describe every pair of a block:
//   odd  = the XOR of the addresses of all 1 bits (bit k = odd parity of address bit k),
//   even = odd XOR (all ones when the block holds an odd number of 1 bits).
// They are gathered in one pass: the XOR of all bytes gives the column (in-byte) parities, and
// the XOR of the indices of the bytes with odd parity gives the row parities.
#pragma once
#include <array>

#include "basetypes.h"

namespace Hamming {

// Parity of every byte value: 1 when it holds an odd number of 1 bits.
constexpr std::array<u8, 256> ByteParityTableMake() {
    std::array<u8, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned p = 0;
        for (unsigned x = v; x != 0; x >>= 1) p ^= x & 1u;
        t[v] = static_cast<u8>(p);
    }
    return t;
}
inline constexpr std::array<u8, 256> kByteParity = ByteParityTableMake();

// The one-pass sums of a data block.
struct Sums {
    u8 columns = 0;  // XOR of all bytes
    u32 rowOdd = 0;  // XOR of the indices of the bytes with odd parity
    u8 total = 0;    // parity of all bits of the block (0 or 1)
};

// Sums over data[0 .. n-1].
Sums SumsGet(const u8* data, u32 n);

// Odd parities of every address bit: bits 0-2 the columns, bits 3 and up the rows.
u32 OddParities(const Sums& s);

// Even parities of the low `width` address bits (width <= 31).
u32 EvenParities(const Sums& s, unsigned width);

// Spreads the low 32 bits of `even` to the even bit positions and those of `odd` to the odd
// positions of the result: bit 2p = even bit p, bit 2p+1 = odd bit p.
u64 BitsInterleave(u32 even, u32 odd);

// Packs the parity pairs of `width` address bits two bits each, least significant pair first,
// starting with address bit `first` and wrapping round: pair j holds address bit
// (first + j) mod width, its even parity in bit 2j and its odd parity in bit 2j+1.
u32 PairsPack(u32 even, u32 odd, unsigned first, unsigned width);

// Splits `words` 16-bit words of a byte stream into their odd bits (odd[i] bit c = word bit
// 2c+1) and their even bits (even[i] bit c = word bit 2c). Word i is read from bytes 2i and
// 2i+1, high byte first when bigEndian is true, else low byte first.
void WordBitsSplit(const u8* src, u32 words, bool bigEndian, u8* odd, u8* even);

}  // namespace Hamming
