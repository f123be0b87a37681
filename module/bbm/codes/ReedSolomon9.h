// The 4-symbol-correcting Reed-Solomon code of the i.MX NAND flash controller: 8 parity
// symbols of 9 bits over one 512-byte sector and the first 7 bytes of its spare, kept as 9
// inverted bytes in spare bytes 7 .. 15. The controller reads the pages back, so the bytes must
// be exactly its own. Encoding only.
//
// Field GF(2^9) on x^9 + x^4 + 1, generator (x - alpha^1) ... (x - alpha^8). The message bytes
// are inverted and read as one stream, byte 0 first and each byte least significant bit first,
// 9 bits a symbol (the last of the 462 symbols has 3 bits); symbol 0 is the highest
// coefficient. Inverting both the message and the stored parity makes an erased sector (all
// 0xFF) a valid code word.
#pragma once
#include <array>
#include <cstddef>

#include "basetypes.h"

// Bytes the code covers (sector and spare bytes 0 .. 6), stored parity bytes, and the size of
// the sector image (512 + 16) that calc_spare writes into.
constexpr size_t kRs9MessageBytes = 519;
constexpr size_t kRs9CodeBytes = 9;
constexpr size_t kRs9SectorImageBytes = 528;
constexpr u32 kRs9ParitySymbols = 8;

// Antilog table: dec2gf[i] = alpha^i for i = 0 .. 510, dec2gf[511] = 1.
extern const std::array<u32, 512> dec2gf;
// Log table: gf2dec[v] = the exponent of v for v = 2 .. 511, gf2dec[1] = 511 and gf2dec[0] = 0,
// so a log of 0 stands for the zero element only.
extern const std::array<u32, 512> gf2dec;
// The generator's coefficients g0 .. g7 of x^0 .. x^7 as exponents of alpha (g8 = 1).
extern const std::array<u32, kRs9ParitySymbols> kRs9GeneratorLog;

// Encodes the 519 bytes at sector (one 512-byte sector followed by the first 7 bytes of its
// spare) and writes the 9 stored parity bytes to spare[7] .. spare[15] of a 16-byte spare image;
// spare[0] .. spare[6] are left as they are. Returns 0, or -1 (nothing written) for a null
// pointer.
int calc_ecc(const u8* sector, u8* spare);

// Packs the 2n parity registers parity[2n - 1] down to parity[0], 9 bits each, least
// significant bit first, into 9n/4 bytes and, when flag is 0, stores them inverted at page[519]
// onward. page is a 528-byte sector image, so n may be 0 .. 4 (the code uses 4); any other n,
// or a null pointer, returns -1 and writes nothing. Returns 0 otherwise.
int calc_spare(char flag, int n, const u32* parity, u8* page);

// The 9 stored parity bytes (already inverted) for the 519 bytes at buf[offset] into
// code[0 .. 8]. Returns 0, or -1 (code untouched) when those bytes do not lie inside
// buf[0 .. bufBytes - 1] or a pointer is null.
int Rs9SectorCode(const u8* buf, size_t bufBytes, size_t offset, u8* code);
