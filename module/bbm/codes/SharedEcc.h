// The framework's Hamming codes over a 512-byte sector, and the YAFFS-style 16-byte code that
// no scheme currently uses. None of them allocates, fails or calls the host.
//
// Parity names: over the sector d[0..511], P(a) is the parity of byte a; LP(2n) is the XOR of
// P(a) over the bytes whose index a has bit n clear and LP(2n+1) over those with bit n set
// (n = 0..8); CP0..CP5 are the column parities of X = XOR of all bytes: CP0 = X bits 0,2,4,6,
// CP1 = bits 1,3,5,7, CP2 = bits 0,1,4,5, CP3 = bits 2,3,6,7, CP4 = bits 0-3, CP5 = bits 4-7.
//
// Code layout of EccGen3 (bit 7 first):
//   byte 0: LP07 LP06 LP05 LP04 LP03 LP02 LP01 LP00
//   byte 1: LP15 LP14 LP13 LP12 LP11 LP10 LP09 LP08
//   byte 2: CP5  CP4  CP3  CP2  CP1  CP0  LP17 LP16
#pragma once
#include "basetypes.h"

// Receives the result of EccGen3 and make_ecc_512; callers copy it out before the next call.
// Only the algorithm's calling thread uses it, one call at a time.
extern u8 ecc_gen[3];

// The 3-byte code of data[0..511] into ecc_gen, complemented when invert is true (an erased
// sector then gives FF FF FF instead of 00 00 00).
void EccGen3(const u8* data, bool invert);

// The same parities of data[0..511] into ecc_gen, never complemented, with byte 0 in the order
// (bit 7 first) LP07 LP06 LP05 LP04 LP02 LP03 LP00 LP01; bytes 1 and 2 as EccGen3.
void make_ecc_512(const u8* data);

// The complemented EccGen3 code of data[0..511] into out[0..2]; ecc_gen is left alone.
void EccGen_S(const u8* data, u8* out);

// Splits the 256 16-bit words of the 512-byte stream `words` (word i = bytes 2i, 2i+1, low
// byte first) into their odd bits a[i] (word bit 2c+1 to bit c) and their even bits b[i] (word
// bit 2c to bit c). Returns 0.
int stream_split(const u8* words, u8* a, u8* b);

// The YAFFS 256-byte Hamming computation over the streams s1[0..255] and s2[0..255], merged
// into out[0..15]: bytes 0-7 and 14-15 are 0xFF, bytes 8-13 interleave the two streams' line
// and column parities (s1 in the higher bit of each pair).
void yaffs_ECCCalculate(const u8* s1, const u8* s2, u8* out);

// stream_split of the 512-byte stream `words`, then yaffs_ECCCalculate of the odd-bit and the
// even-bit stream (in that order) into out[0..15].
void EccGen_OSA6B(const u8* words, u8* out);
