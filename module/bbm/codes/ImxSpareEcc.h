// The Hamming code that the i.MX NAND flash controller keeps in the 16-byte spare of every
// 512-byte sector: 24 bits over the 512 main bytes and 10 bits over the first 3 spare bytes.
// Pages the controller reads back later must carry these bytes bit-identical to its own.
//
// Parities (every one starts at 1, so an all-0xFF block gives an all-ones code): column
// parities CP0..CP5 of each byte (CP0 = bits 0,2,4,6, CP1 = bits 1,3,5,7, CP2 = bits 0,1,4,5,
// CP3 = bits 2,3,6,7, CP4 = bits 0-3, CP5 = bits 4-7) and line parities LP(2k) / LP(2k+1) of
// the byte parities over the bytes whose index has bit k clear / set. Controller packing:
//   512 bytes: bits 0-15 LP2..LP17, bits 16-21 CP0..CP5, bit 22 LP0, bit 23 LP1;
//   3 bytes:   bits 0-1 LP2, LP3, bits 2-7 CP0..CP5, bit 8 LP0, bit 9 LP1.
#pragma once
#include "basetypes.h"

// out[k] = bit k of c (k = 0..7), out[8] = its parity (1 for an odd number of ones).
void parity_code(char c, int out[9]);

// Code of data[0..511] in bits 0..23.
int make_ecc_512byte(const u8* data);

// Code of data[0..2] in bits 0..9.
int make_ecc_3byte(const u8* data);

// Places both codes in a sector's 16-byte spare as the controller keeps them: spare bytes
// 6, 7, 8 = bits 0-7, 8-15, 16-23 of the code of main[0..511]; spare bytes 9, 10 = bits 0-7,
// 8-15 of the code of spare[0..2]. Other spare bytes are left as they are.
void ImxSpareEccSet(const u8* main, u8* spare);
