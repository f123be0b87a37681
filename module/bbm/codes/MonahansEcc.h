// The 6-byte Hamming code that the Marvell Monahans NAND controller keeps for every 512-byte
// sector of a large page: two interleaved 22-bit codes over the sector's 256 bus words.
//
// Word k is the word the controller sees on the bus: byte 2k + 256 x byte 2k+1 on an 8-bit
// device, 256 x byte 2k + byte 2k+1 on a 16-bit device (whose page buffer holds each bus word
// high byte first). The even code covers bits 0, 2, .., 14 of every word, the odd code bits
// 1, 3, .., 15; in each, word k is row k and bit 2c (or 2c+1) column c. For a data bit in row k,
// column c: CP(2i) / CP(2i+1) when bit i of c is 0 / 1 (i < 3), LP(2j) / LP(2j+1) when bit j
// of k is 0 / 1 (j < 8). Nothing is inverted. Slot order of one code:
//   CP0 CP2 CP4 LP0 LP2 .. LP14 CP1 CP3 CP5 LP1 LP3 .. LP15
// Slot p of the even code goes to bit 2p of the 48-bit little-endian result, slot p of the odd
// code to bit 2p+1; the top four bits of ecc[5] are 0.
#pragma once
#include "basetypes.h"

// Code of src[0..511] into ecc[0..5]; src is not changed. wordSize is the device's bytes per
// bus word: 2 for a 16-bit device; any other value counts as an 8-bit device.
void ECC_Monahans_6BYTE(const u8* src, u8* ecc, u8 wordSize);

// A 6-byte code of one 512-byte sector.
typedef void (*MONAHANS_SECTOR_CODE)(const u8* src, u8* ecc, u8 wordSize);

// Writes the code of every 512-byte sector j of a page's main area (mainBytes / 512 sectors)
// to the spare at offset 40 + 6j, i.e. page offset mainBytes + 40 + 6j: in order, or with each
// byte pair swapped (1, 0, 3, 2, 5, 4) when swapPairs is set, so that the bus words of a 16-bit
// device carry the bytes in the controller's order. No other byte changes. `page` holds
// pageBytes bytes; returns false, and writes nothing, when main area and codes do not fit.
bool MonahansSpareCodesSet(u8* page, u32 pageBytes, u32 mainBytes, u8 wordSize, bool swapPairs,
                           MONAHANS_SECTOR_CODE code);

// The 6-byte code of every sector, pairs swapped on a 16-bit device (wordSize 2).
bool MonahansSpareEccSet(u8* page, u32 pageBytes, u32 mainBytes, u8 wordSize);

// ---- The Atmel controller's form: a pair of 3-byte codes per 512 bytes ----------------------
//
// Compute256: the classic 22-bit Hamming code of 256 bytes, complemented. Byte i is row i, its
// bit c column c; CP0..CP5 and LP0..LP15 as above. Output, bit 7 first: ecc[0] = ~(LP15 ..
// LP8), ecc[1] = ~(LP7 .. LP0), ecc[2] = ~(CP5 .. CP0) in bits 7 to 2, bits 1 and 0 set.
void Compute256(const u8* data, u8* ecc);
// Exchanges the bytes of every pair (2k, 2k+1) of data[0..255], in place.
void Byte256Swap(u8* data);
// Compute256 of each pair-swapped half of src[0..511] into ecc[0..2] and ecc[3..5]; src is not
// changed. wordSize is not used: the code is the same for both bus widths.
void ECC_Monahans_2_3BByte(const u8* src, u8* ecc, u8 wordSize = 0);
