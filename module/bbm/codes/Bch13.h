// Binary BCH codes over GF(2^13) that NAND controllers and boot loaders of the target products
// check: t = 8 (104 parity bits) and t = 4 (52 parity bits), with the parameter record and
// field routines of the table-driven encoder, and the four input and output conventions of
// the schemes that rebuild such pages.
//
// Buffer sizes are fixed by each code and given by the constants below; routines that take a
// length, a bit count or a shift refuse values they cannot serve (they return -1 and write
// nothing) instead of reading or writing past the buffers.
#pragma once
#include <array>

#include "basetypes.h"

// Parameter record of the table encoder. Word order is that of the controller's record; the
// table address is a pointer-sized field so that a pointer fits on any host, and the
// generator bytes are a byte area, not words, so their order does not depend on the host.
struct codeparams {
    u32 m;                // bits per field element, 13
    u32 twoT;             // 2t, 16
    u32 parityBits;       // 104
    u32 twoTPlus1;        // 17
    u32 t;                // 8
    u32 dataBits;         // 4096
    u32 codeBits;         // 4200
    u32 one;              // 1
    u32 codeBytes;        // 525
    u32 dataBytes;        // 512
    u32 parityBytes;      // 13
    u32 codeBytesCopy;    // 525
    u32 dataBytesCopy;    // 512
    u8 generator[16];     // the 13 low-order generator bytes; the last three are not set
    u32 tableEntries;     // 256
    u32 tableEntryBytes;  // 13
    u32 bitsPerStep;      // 8
    const std::array<u8, 13>* table;  // the remainder table
    u32 fieldOrder;                   // 8191
};

// The decoder's record. Callers keep one beside codeparams; no decoder exists, so nothing in
// it is read or written.
struct decparams {
    u8 reserved[488];
};

namespace Bch {
// Remainder table of the t = 8 code: entry v = (v(x) * x^104) mod g8(x), 13 bytes, the
// coefficient of x^103 in bit 7 of the first byte. Built at compile time from g8.
// (In this namespace because a leading underscore is reserved at global scope.)
extern const std::array<std::array<u8, 13>, 256> _encode_LUT_data;
}  // namespace Bch

constexpr int kBch8DataBytes = 512;  // bch_compute_checks, Compute512_ECC_TYPE_18
constexpr int kBch8ParityBytes = 13;
constexpr int kCalcEccDataBytes = 2048;  // CalcECC: four 512-byte sectors
constexpr int kCalcEccOutBytes = 59;     // CalcECC writes out[4..16], [18..30], [32..44], [46..58]
constexpr int kMx51DataBytes = 524;      // ECC_Skip_MX51_14BYTE
constexpr int kMx51OutBytes = 16;        // 14 parity bytes and two zero bytes
constexpr int kIMx51DataBytes = 520;     // ECC_Skip_iMX51_8BYTE
constexpr int kIMx51OutBytes = 8;
constexpr int kEcc13bDataBytes = 515;  // Ecc_13B_BCH: a 512-byte sector and 3 spare bytes
constexpr int kEcc13bOutBytes = 13;

// Fills every word of *cp; dp is not used. Returns 0, or -1 when cp is null.
int initialize_BCH(codeparams* cp, decparams* dp);
// Fills the words the encoder needs (parity and data bits, code, data and parity bytes, the
// generator bytes, the table description and its address). Returns 0, or -1 when cp is null.
int build_bch_encoder(codeparams* cp);
void free_bch_encoder(codeparams* cp);

// parity[0..12] := the t = 8 parity of data[0..511], most significant byte first.
// Returns 0, or -1 (parity untouched) unless cp describes exactly this encoder as
// build_bch_encoder fills it: the table covers 13-byte parities of 4096 data bits only.
int bch_compute_checks(const codeparams* cp, const u8* data, u8* parity);

// The controller's field set-up calls; the field is fixed, so they build nothing.
// They return 0 for m = 13 and -1 otherwise.
int make_gf_tables(int m, long** exp_table, u32** log_table, u32* size, int flags);
int make_gf_explicit(int m);
int build_gf(int m);
void free_gf_tables();

// GF(2^13) arithmetic (p(x) = 0x201B, alpha = x).
u32 gfmul_explicit(u32 a, u32 b);  // a * b, 13 bits (wider operands are reduced first)
u32 alphapower_explicit(int i);    // alpha^(i mod 8191), for negative i as well
u32 gfpow_explicit(u32 a, int e);  // a^(e mod 8191); 1 when e is a multiple of 8191

// out[i] = a[i] ^ b[i] for the ceil(nbits / 8) bytes. Returns 0, or -1 for nbits < 0.
int xor_chunks_n(const u8* a, const u8* b, u8* out, int nbits);
// dst := src shifted left by s bits (towards byte 0, most significant bit first) over
// ceil(nbits / 8) bytes, zeros shifted in at the end; s = 0 copies, s past the end gives
// zeros; src and dst may be the same buffer. Returns 0, or -1 for s < 0 or nbits < 0.
int shift_chunkarray_left(const u8* src, int s, u8* dst, int nbits);
// The same for 1 <= s <= 7; s = 0 returns 0 without touching dst; other s or nbits < 0
// return -1 without touching dst.
int shift_chunkarray_left_limited(const u8* src, int s, u8* dst, int nbits);

// The encoders of the schemes that rebuild such pages.

// out[0..12] := bch_compute_checks of data[0..511].
void Compute512_ECC_TYPE_18(const u8* data, u8* out);
// The parities of the four sectors data[512s .. 512s + 511] at out[4 + 14s .. 16 + 14s];
// the bytes between and around them are not touched.
void CalcECC(const u8* data, u8* out);
// t = 8 over 524 bytes taken as 16-bit little-endian words, every bit complemented; writes
// out[0..15]: the 14 parity bytes the controller checks, then 00 00. An erased input gives
// fourteen 0xFF.
void ECC_Skip_MX51_14BYTE(const u8* data, u8* out);
// t = 4 over 520 bytes, same conventions; writes out[0..7]. An erased input gives 0xFF bytes.
void ECC_Skip_iMX51_8BYTE(const u8* data, u8* out);
// t = 8 over a 512-byte sector and 3 spare bytes, 16-bit words byte-swapped and spare bytes
// 0 and 2 exchanged, each byte least significant bit first; out[j] bit k = coefficient of
// x^(8j + k). data is not changed. The swaps are defined for len = 515 only: other lengths
// return -1 and write nothing.
int Ecc_13B_BCH(const u8* data, u8* out, int len);
