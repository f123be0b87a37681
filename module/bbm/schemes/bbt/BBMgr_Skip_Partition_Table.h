// "Skip in Partitions with Table": for targets whose flash translation layer works on block
// pairs (2j, 2j + 1). Image blocks are placed pair by pair, a pair with a bad block skipped
// whole, in a first partition (blocks 0 to T - 1, never programmed) and in the table partition
// from block T on, whose walk runs on into the free area at the top (the last F blocks). The
// eight table blocks T to T + 7 carry in their pages, per socket, where the pairs landed (16-bit
// values in 4-byte slots) and the counts of good blocks, bad pairs and free-area pairs; each
// rewritten 512-byte sector gets its 13-byte BCH parity (t = 8) anew in its 16-byte slice of
// the spare area. Pages of 4096 + 128 bytes.
//
// Keys (optional): "SPWT:Table Partition Start Block" (T, 64), "SPWT:Table Partition Block
// Number" (L, 3776: the first L blocks of the table partition must fit on the device),
// "SPWT:Data Partition Start Block" (112: the image block the table's groups start at) and
// "SPWT:Free Block Numer" (F, 208). They are checked against the device before they index
// anything. A socket on which a block the job programs finds no place is failed.
#pragma once
#include "bbm/HostArray.h"
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_Skip_Partition_Table : public BBMgr_PartitionCore<BadBlockMgr> {
public:
    using BBMgr_PartitionCore<BadBlockMgr>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

    // slot[0..3] := v's low 16 bits little-endian, then two zero bytes.
    static void UpdateInfo(u8* slot, u32 v);

protected:
    const PARTITION_TRAITS& Traits() const override;
    void PartitionsRead() override;
    void PartitionsCheck() override;
    void BlocksSelect() override;
    bool PartitionFits(u32 i, u32 j) override;
    void PartitionPlace(u32 i, u32 j, u32* map) override;

private:
    // Whether page `page` of block blk is a table page, and whether it is the last group page.
    bool TablePage(u32 blk, u32 page, bool* last) const;
    void TablePageWrite(u32 s, u32 blk, u32 page, bool last, u8* buf) const;
    void SectorParitySet(u8* page, u32 k) const;

    u32 m_table_start = 64;   // T
    u32 m_table_blocks = 3776;  // L
    u32 m_data_start = 112;   // DS
    u32 m_free_blocks = 208;  // F
    u32 m_good[4] = {};
    u32 m_bad2[4] = {};
    u32 m_free[4] = {};
    HostArray<u8> m_page[4];
};
