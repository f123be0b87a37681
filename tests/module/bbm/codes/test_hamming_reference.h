// Straightforward bit-by-bit parity sums and sector generators for the Hamming code tests.
// Deliberately naive: every data bit is visited and added to every parity it belongs to, so
// that the codes' one-pass arithmetic is checked against the definition itself.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <vector>

#include "basetypes.h"

namespace hamming_ref {

// Parity pair of every address bit k of a bit array: odd[k] is the XOR of the bits whose
// address has bit k set, even[k] of those whose address has bit k clear.
struct AddressParities {
    std::array<int, 16> odd{};
    std::array<int, 16> even{};
    int ones = 0;  // parity of the number of 1 bits
};

// `bit(a)` returns data bit a for a = 0 .. count-1.
template <typename BitFn>
AddressParities AddressParitiesOf(std::size_t count, unsigned width, BitFn bit) {
    AddressParities p;
    for (std::size_t a = 0; a < count; ++a) {
        if (!bit(a)) continue;
        p.ones ^= 1;
        for (unsigned k = 0; k < width; ++k) {
            if ((a >> k) & 1u)
                p.odd[k] ^= 1;
            else
                p.even[k] ^= 1;
        }
    }
    return p;
}

// Bit b of byte i has the address 8i + b.
inline AddressParities ByteAddressParities(const u8* data, std::size_t n, unsigned width) {
    return AddressParitiesOf(8 * n, width, [&](std::size_t a) { return (data[a / 8] >> (a % 8)) & 1; });
}

// One output bit of a code: which parity of which address bit (odd or even), or a constant.
struct BitSource {
    int addressBit;  // -1: constant
    bool odd;        // for a constant: its value
};
constexpr BitSource Even(int k) { return {k, false}; }
constexpr BitSource Odd(int k) { return {k, true}; }
constexpr BitSource Const(bool v) { return {-1, v}; }

// The bytes of a code assembled from a table that lists each output bit from bit 0 of byte 0
// up; with invertParities every parity bit (not the constants) is stored inverted.
template <std::size_t N>
std::vector<u8> CodeBytes(const AddressParities& p, const std::array<BitSource, N>& layout,
                          bool invertParities) {
    std::vector<u8> out((N + 7) / 8, 0);
    for (std::size_t i = 0; i < N; ++i) {
        const BitSource& s = layout[i];
        int bit = s.odd ? 1 : 0;
        if (s.addressBit >= 0) bit = (s.odd ? p.odd[s.addressBit] : p.even[s.addressBit]) ^ (invertParities ? 1 : 0);
        if (bit) out[i / 8] |= static_cast<u8>(1u << (i % 8));
    }
    return out;
}

// Test sectors: erased, blank, a few fixed patterns, single bits, then random fills from a
// fixed seed, dense and sparse.
inline std::vector<std::vector<u8>> SampleBlocks(std::size_t n, unsigned seed, int randomCount = 48) {
    std::vector<std::vector<u8>> blocks;
    blocks.emplace_back(n, 0xFF);
    blocks.emplace_back(n, 0x00);
    std::vector<u8> ramp(n);
    for (std::size_t i = 0; i < n; ++i) ramp[i] = static_cast<u8>(i * 7 + 3);
    blocks.push_back(ramp);
    for (std::size_t a : {std::size_t{0}, std::size_t{1}, std::size_t{9}, 8 * n / 2 + 5, 8 * n - 1}) {
        if (a >= 8 * n) continue;
        std::vector<u8> b(n, 0);
        b[a / 8] = static_cast<u8>(1u << (a % 8));
        blocks.push_back(b);
    }
    std::mt19937 rng(seed);
    for (int r = 0; r < randomCount; ++r) {
        std::vector<u8> b(n);
        if (r % 3 == 2) {
            std::fill(b.begin(), b.end(), (r & 4) ? 0xFF : 0x00);
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) {
                const std::size_t a = rng() % (8 * n);
                b[a / 8] ^= static_cast<u8>(1u << (a % 8));
            }
        } else {
            for (u8& v : b) v = static_cast<u8>(rng());
        }
        blocks.push_back(b);
    }
    return blocks;
}

}  // namespace hamming_ref
