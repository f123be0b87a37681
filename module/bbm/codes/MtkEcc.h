// The Hamming codes that the MTK NAND driver checks in the spare area of a page, and the two
// spare layouts of the MTK file-translation and FDM 4.5 formats.
//
// Bit addresses: bit b of byte i of a block of N bytes has the address 8i + b (12 bits for 512
// bytes, 11 for 256, 6 for 8). S is the XOR of the addresses of all 1 bits, t the parity of
// their number; bit k of S is the odd parity Pk1 of address bit k, and E = S XOR (all ones
// when t = 1) holds the even parities Pk0.
#pragma once
#include <array>

#include "basetypes.h"
#include "bbm/codes/HammingParity.h"

namespace MtkEcc {

// Entry x is the parity of the byte value x (1 for an odd number of ones).
inline constexpr const std::array<u8, 256>& XORTable = Hamming::kByteParity;

// 24-bit code of data[0..511], not inverted: ecc[0] = E bits 0-7, ecc[1] = E bits 8-11,
// ecc[2] = S bits 0-7, ecc[3] = S bits 8-11 (upper nibbles 0).
void GetECCVal(const u8* data, u8* ecc);

// 22-bit code of data[0..255], inverted: V = (NOT S) + (NOT E) x 4096 within 11 bits each,
// stored high byte first in ecc[0..2].
void make_ecc_256_ECC2(u8* ecc, const u8* data);

// 14-bit code of the 8 FDM bytes data[0..7], inverted: ecc[0] = NOT E in bits 0-5 and NOT t
// in bit 6; ecc[1] = NOT S in bits 0-5 and 1 in bit 6; bit 7 of both is 0.
void make_ecc_8_ECC2(u8* ecc, const u8* data);

// The page geometry the spare writers lay their bytes out by.
struct PageGeometry {
    u32 mainWords;   // main-area bus words per page; 2048 makes a "large page"
    u32 spareWords;  // spare-area bus words per page
    u32 wordSize;    // bytes per bus word (1 or 2)
};

// Where a format's writers differ from the file-translation layouts below.
struct SpareRules {
    bool largeByBytes = false;  // a main area of 2048 bytes is a large page (else 2048 bus words)
    bool fsAllSectors = false;  // the FS form codes all 4 sectors of a large page (else 2)
    bool fsValue = true;        // the first writer's FS form stores the value
};

// The first spare writer. `page` holds pageBytes bytes: the main area, then the spare area.
// Normal form (fs false): the GetECCVal bytes of each sector (4 on a large page at spare
// 44 + 4s, 1 on a small page at spare 8), then the sum mod 65536 of the spare's little-endian
// 16-bit words 0 .. spareBytes/2 - 2 stored little-endian at spare byte spareWords - 2.
// FS form (fs true): the GetECCVal bytes of 2 sectors at spare 16s + 8 (large) or of 1 at
// spare 0 (small), and `value` little-endian at spare 4 (large) or 12 (small).
// Every other byte keeps its content. Returns false, and writes nothing, when the geometry is
// not covered by the buffer or the layout does not fit into the page's areas.
bool SetSpareAreaValues(const PageGeometry& geo, u8* page, u32 pageBytes, bool fs, int value,
                        const SpareRules& rules = SpareRules());

// The second spare writer. Each sector (4 on a large page in the normal form, 2 in the FS
// form, 1 on a small page) owns the 16-byte spare chunk at 16s (large) or 0 (small): chunk
// bytes 8-10 and 11-13 get make_ecc_256_ECC2 of the sector's two 256-byte halves; in the FS
// form bytes 14-15 get make_ecc_8_ECC2 of chunk bytes 0-7. Same checks and result as above.
bool SetSpareAreaValues_Ver2(const PageGeometry& geo, u8* page, u32 pageBytes, bool fs,
                             const SpareRules& rules = SpareRules());

}  // namespace MtkEcc
