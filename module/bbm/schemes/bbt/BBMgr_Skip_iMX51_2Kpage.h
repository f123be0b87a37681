// "Skip_iMX51_2Kpage": i.MX51 targets with 2048-byte main areas whose boot software reads a
// Linux-MTD style table in the device's two top good blocks: the main table ("Bbt0") in page 0
// of image block D - 1 and the mirror ("1tbB") in page 0 of image block D - 2 (D the device's
// block count), each two bits per block for blocks 0 to 2047, the signature and version at 512
// and the 8-byte BCH code (t = 4) of bytes 0 to 519 at 520. The image is skipped from block 0;
// the SMP keys, in bytes of the main area, only decide which blocks are programmed.
//
// The two table blocks go on the socket's two top good blocks. A socket with a bad block whose
// state the table cannot hold (2048 and up) is failed, and so is one on which a selected image
// block finds no place below the table blocks.
#pragma once
#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_TopBlocksSkip {
public:
    BBMgr_Skip_iMX51_2Kpage(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                            u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                            u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_iMX51_2Kpage() override;

    // index = blk / 4, mask clears the block's two bits.
    static void ParseBlockNum(u32 blk, u32& index, u32& mask);

private:
    struct SMP_PART {
        u32 first, last, data, size;
    };
    void PartitionsRead();
    void BlocksSelect();
    u8* TablePage(u32 s, bool mirror) { return m_table.get() + (2 * static_cast<size_t>(s) + (mirror ? 0 : 1)) * m_page_sz_bytes; }

    SMP_PART m_parts[16] = {};
    u32 m_part_count = 0;
    HostArray<u8> m_table;  // per socket: the mirror page, then the main page
};
