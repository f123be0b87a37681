// The check fields of the Datalight FlashFX block-map pages.
//
// InsertParityBit: the map page's header words carry a parity bit in place of their top bit, so
// that a reader can tell a written field from a worn one. With mode 1 the bit makes the number
// of 1 bits odd, with any other mode even; the other bits are the value's own.
//
// DclEccGenerate: the driver's Hamming code of a block of bytes. For byte i with odd parity,
// A collects i and B collects NOT i (both start at all ones); cp collects the six column
// parities of every byte (the parities of v & 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, in bits 0 to 5)
// over a start of 0xFF. The result interleaves B and A (bit 2j of W is bit j of B, bit 2j + 1
// bit j of A) and puts the column parities below: (W << 6) | (cp & 0x3F), in 32 bits.
//
// DclEccBytes: the three bytes a 4.1 map page stores for one 512-byte unit: the line-parity pairs
// of index bits 4 to 7, those of bits 0 to 3, then the column parities in bits 2 to 7 with bits
// 0 and 1 set. The pair of index bit 8 is not stored.
#pragma once
#include "basetypes.h"

// False, and value unchanged, when bit lies outside the word.
bool InsertParityBit(u32& value, int mode, int bit);
bool InsertParityBit(u16& value, int mode, int bit);

u32 DclEccGenerate(const u8* data, u32 count);

void DclEccBytes(u32 code, u8 out[3]);
