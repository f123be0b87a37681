// "Mixed style Multiple Partition": up to sixteen partitions from the QMP keys, each with its own
// bad-block style (key "QMP Partition n Style", or the low byte of its Attribute):
//   0 None         every block in place; a bad block is left out on its socket
//   1 skip bb      skipped forward from the partition's Start
//   2 BB map skip  its data at the partition's top, moved downward past bad blocks, holding
//                  copies of the bad-block table (BBMAP)
//   3 BB map none  in place, holding copies of the BBMAP
// A BBMAP copy is one page per 4 x main-area-bytes blocks, each 528-byte sector of it the two-bit
// states of 2048 blocks with the Reed-Solomon code over GF(2^10) of its 512 data bytes at 518;
// the copy in the device's last block says "Bbt0", every other "1tbB". With a BBMAP partition
// the power-up reads the copies back instead of the factory marks, and a program job programs
// the last BBMAP block first, in block 0's turn.
//
// A partition's image may leave out the blocks of its reserve (bit 7 of the Attribute): the
// partitions above it then start that much earlier in the image. Image blocks are found by
// where they lie in the image. No block of a partition goes outside it; a socket on which a
// block the job programs finds no place is failed; a block in no partition is left out on every
// socket. Partitions must not overlap.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostArray.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    BBMgr_MixedStyleMPF(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                        u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                        u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    static constexpr u32 kNoPartition = 16;
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16* bufs[4]) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    ~BBMgr_MixedStyleMPF() override;
    // phys[s] := the block `top - logBlk + 1` good blocks down from top on socket s.
    virtual void Skip_Rev(u32 logBlk, u32 phys[4], u32 top);

    struct MIXED_PARTITION {
        u32 start = kNoBlock, end = kNoBlock, length = 0;
        u32 dataFileStart = kNoBlock;  // its first block in the image
        u32 style = 1, maxBB = 0;
        bool noPadding = false;
        bool used = false;
        u64 Size() const { return u64{end} - start + 1; }
        // The image blocks the partition holds: [first, first + length).
        u64 ImageFirst() const { return u64{dataFileStart} + (style == 2 && !noPadding ? Size() - length : 0); }
    };
    const MIXED_PARTITION& PartitionGet(u32 j) const { return m_parts[j]; }
    // The first partition holding image block b; kNoPartition when none does.
    u32 FindPartition(u32 b) const;
    // The last image block of a BBMAP partition (0xFFFFFFFF: none).
    u32 BbmapBlockGet() const { return m_bbmap; }

private:
    void PartitionsRead();
    void LayoutCheck();
    // Where image block b lies in device numbering before its partition's skip (kNoBlock: none).
    u32 DeviceBlock(u32 b, u32* partition) const;
    bool ProgramJob();
    // Whether blk is block 0 or the BBMAP block walked in the other's turn (a program job).
    bool InOthersTurn(u32 blk) { return m_swap && (blk == 0 || blk == m_bbmap) && ProgramJob(); }
    // The translation without block 0's change of turns.
    void Place(u32 logBlk, u32 phys[4]);
    bool Listed(u32 s, u32 b) const;
    void TablePageBuild(u32 s, u32 e, u32 page, u8* buf);

    MIXED_PARTITION m_parts[16];
    u32 m_bbmap = kNoBlock;
    bool m_swap = false;  // the BBMAP block and block 0 change turns in a program job
    bool m_disturb = false;
    u32 m_table_pages_per_block = 0;  // m_BBTablepagesPerBlock
    u32 m_table_pages = 0;            // m_BBTablepages
    int m_highest_page[4] = {-1, -1, -1, -1};
    u32 m_bbmark_location = 0;
    u32 m_bbmarkmask = 0xFF00;
    HostArray<u8> m_page[4];
    HostArray<u8> m_swap_page;
    HostArray<u8> m_BadBlockInfo_p;
};
