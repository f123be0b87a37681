// The HLW boot table: the first bytes of page 0 of a boot block, read by the target's boot
// software, which finds its further boot blocks through it. Multi-byte fields are 32-bit
// little-endian.
//
//   0    signature B1 B1 0D 40
//   52   a block number, rewritten per socket
//   68   the number of bad blocks of the device
//   96 + 48n, n = 0..15: record n; its flag at +4 (0xFF: unused), its block number at +8
//
// The page is a row of controller sectors; the header lies in sector 0's data, and a record
// whose table offset is past 512 lies behind sector 0's parity, `shift` bytes further on.
#pragma once
#include "basetypes.h"

constexpr u32 kHlwRecords = 16;
constexpr u32 kHlwBlockField = 52;
constexpr u32 kHlwCountField = 68;
constexpr u32 kHlwRecordFlag = 4;
constexpr u32 kHlwRecordBlock = 8;
constexpr u32 kHlwRecordUnused = 0xFF;
extern const u8 kHlwSignature[4];

// Page offset of record n.
constexpr u32 HlwRecordOffset(u32 n, u32 shift) {
    const u32 t = 96 + 48 * n;
    return t > 512 ? t + shift : t;
}

// Whether the page starts with the signature.
bool HlwSignatureAt(const u8* page);
