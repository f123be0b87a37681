// The control-page formats of the GBBM family (GBBM2, GBBM2_UPCB, the GBBM v2.2 forms and XSR):
// header, map, partition (XSRPARTI) and EPIA pages, their spare areas, the byte swap for a
// 16-bit bus and the large pages put together from 512-byte sectors. Everything here writes the
// target's byte stream into a caller's page buffer and never reads past the lengths it is given;
// which page goes where, and when, is the engine's business (BBMgr_GBBMCore).
//
// Control-page kinds (the spare writers' `special_block`), shared by the whole family:
//   0 UPCB#1 header "ULOCKPCH"          1 blank page (GBBM2) or partition page (the others)
//   2 LPCB header "LOCKPCHD"            3 map of the unlocked area    4 map of the locked area
//   5 UPCB#2 header (v2.2) or the empty map (XSR)                    6 EPIA sector (v2.2)
#pragma once
#include "bbm/BadBlockMgr.h"
#include "basetypes.h"

namespace gbbm {

constexpr u32 kSectorBytes = 512;
constexpr u32 kSpareGroupBytes = 16;  // the spare bytes of one sector in a large page
constexpr u32 kLargeMainBytes = 2048;
constexpr u32 kLargeSpareBytes = 64;
constexpr u32 kLargePageBytes = kLargeMainBytes + kLargeSpareBytes;
constexpr u32 kSmallSpareLayoutBytes = 16;  // what the 512-byte-page spare writer fills
constexpr u32 kMapHeadBytes = 4;
constexpr u32 kMapEntriesPerSector = 127;  // (512 - head) / 4
constexpr u32 kMapSectorsMax = 4;
constexpr u32 kPartitionsMax = 31;  // 16 + 31 x 16 bytes fill one sector
constexpr u32 kEpiaFieldBytes = 252;
constexpr u32 kEpiaTextBytes = 512;     // two fields and 8 bytes 0xFF
constexpr u32 kHeaderBlockOffset = 10;  // the block field of a header page

enum CONTROL_PAGE_KIND_E : u8 {
    KIND_UPCB_HEADER = 0,
    KIND_PARTITION = 1,  // the blank page of GBBM2
    KIND_LPCB_HEADER = 2,
    KIND_UNLOCKED_MAP = 3,
    KIND_LOCKED_MAP = 4,
    KIND_FIFTH = 5,  // UPCB#2 header of v2.2, empty map of XSR
    KIND_EPIA = 6,
    KINDS_MAX = 7,
};

// Partition page version words.
constexpr u32 kXsrPartitionVersion = 0x00010000u;
constexpr u32 kV22PartitionVersion = 0x00011000u;

struct PARTITION_RECORD {
    u32 id;
    u32 attribute;
    u32 start;
    u32 length;
};

// Header page: the eight characters of `signature`, 01 00, the low 16 bits of `block` little-
// endian, eight bytes 00. The rest of the page is left as it is.
void HeaderPageWrite(u8* page, const char* signature, u32 block);

// Map page of `mainBytes` main bytes: the head FE FC 01 00 at the start of each of the first
// `sectors` sectors that lie wholly in the main area, then one entry (little-endian bad block,
// little-endian replacement - rbaStart, 16 bits each) for every list entry with low <= badBlk <
// high, in list order, 127 a sector. Entries past the sectors' room are not written. Returns the
// number of entries the map lists (written or not).
u32 MapPageWrite(u8* page, u32 mainBytes, u32 sectors, const BadBlockMgr::BadBlkTable* list, u32 listed, u32 low,
                 u32 high, u32 rbaStart);

// Partition page: "XSRPARTI", the version and the count as little-endian 32-bit words, then the
// records (at most kPartitionsMax are written).
void PartitionPageWrite(u8* page, u32 version, const PARTITION_RECORD* records, u32 count);

// EPIA sector: little-endian ID and size, then 504 bytes of `text`.
void EpiaPageWrite(u8* page, u32 id, u32 size, const u8* text);

// The 16-byte spare of a 512-byte page: with an address, the 24-bit page address, FE FF FF, the
// EccGen3 code of main[0..511], 00 00; without, FE FF FF, the code, 00 00 FF. Then 0xFF.
void SmallSpareWrite(const u8* main, u8* spare, bool addressed, u32 pageAddress);

// What a large-page spare carries after FF FF FF FF FF FE FF FF.
enum LARGE_SPARE_CODE_E {
    LARGE_SPARE_PLAIN,  // nothing: 0xFF
    LARGE_SPARE_XSR,    // bytes 8-10: the XSR sector code of main[0..511] for the bus width
    LARGE_SPARE_PIA,    // bytes 8-11: the 4-byte PIA sector code of main[0..511]
};
// The first 16 bytes of a large-page spare; the caller has filled the rest.
void LargeSpareWrite(const u8* main, u8* spare, LARGE_SPARE_CODE_E code, u32 wordSize);

// The 4-byte sector code of the PIA form: the complemented EccGen3 code, then 0xF0 when the 4096
// bits hold an even number of ones, 0xA0 when odd.
void PiaGetECC(const u8* data, u8* code);

// Swaps the two bytes of every 16-bit word of page[0 .. bytes-1] (bytes even).
void PageSwap(u8* page, u32 bytes);

// One half of a large page put together: its sector goes into two sectors, its spare group
// behind each. A null sector is erased (0xFF); `sectorBytes` below 512 takes only that many
// bytes and leaves the rest 0xFF; a null group is 16 bytes 0xFF.
struct SECTOR_SOURCE {
    const u8* sector;
    const u8* group;
    u32 sectorBytes;
    bool ecc;  // the group carries the complemented EccGen3 code of the sector at bytes 8-10
};
inline SECTOR_SOURCE SectorFromPage(const u8* page, u32 mainBytes, bool ecc = false) {
    return SECTOR_SOURCE{page, page + mainBytes, kSectorBytes, ecc};
}
constexpr SECTOR_SOURCE kSectorErased{nullptr, nullptr, 0, false};

// A 2048 + 64-byte page: `base` (a whole page, or null for an erased one) with sectors 0 and 1
// and spare groups 0 and 1 replaced from `a` and sectors 2 and 3 and groups 2 and 3 from `b`; a
// half whose source is null keeps the base there.
void LargePageAssemble(u8* dst, const u8* base, const SECTOR_SOURCE* a, const SECTOR_SOURCE* b);

// A copy of `page` (pageBytes long, at least 1024 main bytes) whose main bytes 512-1023 repeat
// its bytes 0-511.
void SectorRepeat(u8* dst, const u8* page, u32 pageBytes);

}  // namespace gbbm
