// The pages through which an MTK target's boot ROM and boot loader find the code partitions,
// as the file-translation, FDM 4.5 and PJN formats share them. Each builder writes into a page
// held in the target's byte stream (main area from byte 0); numbers are little-endian; bytes a
// builder does not name keep what the caller copied there (the image page).
#pragma once
#include <functional>

#include "basetypes.h"

namespace MtkPages {

// Eight copies of a 64-byte header fill the first 512 bytes; bytes 50-61 of each copy hold
// six 16-bit block numbers.
constexpr u32 kBootHeaderBytes = 512;
constexpr u32 kBootHeaderCopies = 8;
constexpr u32 kBootHeaderCopyBytes = 64;
constexpr u32 kBootHeaderBlocks = 6;
constexpr u32 kBootHeaderBlocksAt = 50;
void BootHeaderBlocksSet(u8* page, const u16 (&blocks)[kBootHeaderBlocks]);

// "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at bytes 0-30, without a terminator.
constexpr u32 kFotaHeaderBytes = 31;
void FotaHeaderSet(u8* page);

// The partition list page (the FOTA list or space page): a count at 4, fourteen 12-byte
// records (ten at 8, four at 144) with a 16-byte field at 128 between them, zeros from 192 and
// the sum of the 67 words at 0-267 at 268.
constexpr u32 kListRecords = 14;
constexpr u32 kListPageBytes = 272;
struct RangeRecord {
    bool present = false;  // else 12 bytes 0x00
    u32 first = 0, last = 0, end = 0;
};
void ListPageSet(u8* page, u32 count, const RangeRecord (&records)[kListRecords], const u8 (&middle)[16]);

// The partition page: ten 16-byte records and a count at 160 (2 or 4 bytes). A record's bytes
// 8-11 hold a block number, bytes 12-15 a marker; bytes 0-7 stay as they are.
constexpr u32 kPartitionRecords = 10;
constexpr u32 kPartitionPageBytes = 164;
enum MARKER_E { MARKER_NONE, MARKER_ENFB, MARKER_RESB };
struct PartitionRecord {
    bool keep = false;  // the whole record stays as it is
    u32 block = 0;
    MARKER_E marker = MARKER_NONE;
};
void PartitionPageSet(u8* page, const PartitionRecord (&records)[kPartitionRecords], u32 count, u32 countBytes);

// One page of a partition's block list: entry x (x = 0 .. size - 1) is entry(x), perPage
// entries a page from byte 0, the list starting on page `firstPage`. A page is rebuilt when
// its first entry index is at most the size (the page right after a list that fills its last
// page exactly carries none); false for every other page.
bool BlockListPageSet(u8* page, u32 pageNum, u32 firstPage, u32 perPage, u32 size, const std::function<u32(u32)>& entry);

}  // namespace MtkPages
