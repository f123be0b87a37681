// FMD 5.0 file-system regions as MTK images carry them: a 48-byte header at the region's first
// image block, its region table right after it, a mapping table and the data blocks. The
// region table names, for every entry, a physical block and a replacement group; the first
// DataBlknum entries are the data blocks' own blocks, the rest are spares. The mapping table
// holds one little-endian 16-bit rank per data block from its start and, in its last 16 bytes,
// one next rank per group.
#pragma once
#include "basetypes.h"

struct Fmd5RegionHeader {
    static constexpr u32 kBytes = 48;
    static constexpr u32 kGroups = 8;        // next-rank slots at the end of a mapping table
    static constexpr u32 kGroupTailBytes = 2 * kGroups;

    u32 headerBlocks = 0;       // image blocks before the mapping table (header and table)
    u32 groupNum = 0;           // GroupNum
    u32 physicalBlkNum = 0;     // PhysicalBlkNum: entries of the region table
    u32 dataBlkNum = 0;         // DataBlknum
    u32 rvdBlkStartAddr = 0;    // RvdBlkStartAddr: where every group's spare search starts
    u32 rvdBlkStartLogAddr = 0; // RvdBlkStartLogAddr
    u32 mappingTableSize = 0;   // mapping_table_size, bytes

    // From the header's 48 bytes in the target's stream order.
    static Fmd5RegionHeader Decode(const u8* stream);

    // What makes the header unusable on a device of devBlocks blocks, naming the field, or
    // null: the table must fit the device, the data blocks the table, the groups the mapping
    // table's tail, and the mapping table must hold a rank for every data block.
    const char* Problem(u32 devBlocks) const;
    // What makes the region table unusable, or null; *entry is the entry at fault: an entry
    // naming a block beyond the device, or a data block's entry in a group beyond GroupNum.
    const char* TableProblem(const u32* table, u32 devBlocks, u32* entry) const;

    static u32 EntryBlock(u32 e) { return e >> 8; }
    static u32 EntryGroup(u32 e) { return e & 0xFF; }
    // Mapping-table byte offsets of a data block's rank and of a group's next rank.
    static u32 RankOffset(u32 dataBlock) { return 2 * dataBlock; }
    u32 NextRankOffset(u32 group) const { return mappingTableSize - kGroupTailBytes + 2 * group; }
};
