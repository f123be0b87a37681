// The two Hamming codes of the boot-table and two-bit-table pages that a boot ROM checks with
// software of its own, not with the NAND controller.
//
// make_ecc_256word: 24 bits over 256 16-bit words (word index w, 8 bits; bit index b, 4 bits).
//   Result bit 2k / 2k+1 (k = 0..7) is the parity of the data bits whose word index has bit k
//   clear / set; bit 16+2k / 17+2k (k = 0..3) that of the bits whose bit index has bit k clear
//   / set. All 24 bits are complemented: 256 zero words give 0xFFFFFF.
// NAND_m_Ecc1Calculate: 16 bits over 256 bytes (byte index i, bit index k). Bits 0-2: the bits
//   with k bit 0 / bit 1 / bit 2 set; bits 3-10: the bytes with i bit 0..7 set; bit 12 / 13:
//   the bits with k bit 0 / bit 1 clear; bit 15: the XOR of code bits 1-10 and 13; bits 11 and
//   14 are 0. Nothing is complemented: all-0x00 and all-0xFF chunks both give 0x0000.
#pragma once
#include "basetypes.h"

constexpr u32 kEcc256WordCount = 256;
constexpr u32 kEcc1ChunkBytes = 256;

// words[0..255].
u32 make_ecc_256word(const u16* words);

// One code per 256-byte chunk of data[0 .. len-1] into codes[0], codes[1], ...; a last chunk
// shorter than 256 bytes gets no code.
void NAND_m_Ecc1Calculate(const u8* data, u16* codes, u32 len);
