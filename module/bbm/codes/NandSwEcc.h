// The software ECC of the BCM5892's NAND driver: a 24-bit Hamming code over a data block,
// not inverted. For each byte b at index i (taken modulo 512, bits i0..i8), with the column
// parities CP0 = b0^b2^b4^b6, CP1 = b1^b3^b5^b7, CP2 = b0^b1^b4^b5, CP3 = b2^b3^b6^b7,
// CP4 = b0^b1^b2^b3, CP5 = b4^b5^b6^b7 and the byte parity P, the result is XOR-ed with:
//   bits 0, 1, 2    CP1, CP3, CP5         bits 12, 13, 14   CP0, CP2, CP4
//   bits 3 + k      P AND ik (k = 0..8)   bits 15 + k       P AND NOT ik
// Bits 24 to 31 are 0.
#pragma once
#include "basetypes.h"

u32 NANDCalcSwEcc(const u8* data, u32 count);
