#include "bbm/codes/TableHamming.h"

#include "bbm/codes/HammingParity.h"
#include "byteorder.h"

u32 make_ecc_256word(const u16* words) {
    // Word w, bit b is bit (b mod 8) of byte 2w + b / 8 of the words' little-endian byte stream,
    // so its address 16w + b is the byte stream's own bit address: the word index is address
    // bits 4-11, the bit index bits 0-3.
    u8 stream[2 * kEcc256WordCount];
    for (u32 w = 0; w < kEcc256WordCount; ++w) Le16Store(stream + 2 * w, words[w]);
    const Hamming::Sums s = Hamming::SumsGet(stream, sizeof stream);
    constexpr unsigned kAddressBits = 12;
    const u32 pairs = Hamming::PairsPack(Hamming::EvenParities(s, kAddressBits), Hamming::OddParities(s), 4, kAddressBits);
    return ~pairs & 0xFFFFFFu;
}

void NAND_m_Ecc1Calculate(const u8* data, u16* codes, u32 len) {
    for (u32 c = 0; c + kEcc1ChunkBytes <= len; c += kEcc1ChunkBytes) {
        const Hamming::Sums s = Hamming::SumsGet(data + c, kEcc1ChunkBytes);
        const u32 odd = Hamming::OddParities(s) & 0x7FFu;
        const u32 even = Hamming::EvenParities(s, 2);
        u32 code = odd | (even & 1u) << 12 | (even >> 1 & 1u) << 13;
        u32 folded = 0;
        for (u32 bit : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 13u}) folded ^= code >> bit & 1u;
        code |= folded << 15;
        codes[c / kEcc1ChunkBytes] = static_cast<u16>(code);
    }
}
