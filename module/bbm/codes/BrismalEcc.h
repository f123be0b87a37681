// The check bytes of the Brismal reserved-block-area table: per 512-byte sector a 24-bit
// Hamming code and the low byte of a CRC-16/MCRF4XX, both over the sector's check stream
// (the sector with the bytes of every 4-byte group reversed), kept in a 16-byte spare group.
//
// The code, not inverted: stream byte i is row i (9 row bits), its bit c column c;
// CP(2m) / CP(2m+1) take the bits whose column has bit m clear / set, LP(2j) / LP(2j+1) the
// bits whose row has bit j clear / set. Value bits 27..19 = LP16, LP14, .., LP0; 18, 17, 16 =
// CP4, CP2, CP0; 11..3 = LP17, LP15, .., LP1; 2, 1, 0 = CP5, CP3, CP1; all others 0.
#pragma once
#include "basetypes.h"

constexpr u32 kBrismalSectorBytes = 512;
constexpr u32 kBrismalGroupBytes = 16;

// Code and CRC byte of the check stream s[0..511].
void GenerateECCandCRC_512(const u8* s, u32* ecc, u8* crc);

// The spare group of sector[0..511]: 0x00, the CRC byte three times, then the code three
// times, each copy low byte first.
void BrismalSpareGroupMake(const u8* sector, u8* group);
