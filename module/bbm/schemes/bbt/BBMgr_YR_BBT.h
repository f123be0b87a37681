// "Skip_YR_BBT": two copies of a per-socket bad-block table on the device's two top good
// blocks, for 8-bit devices of 2048-byte main areas. The image is skipped from block 0; image
// block D - 1 (D the device's block count) goes on the top good block and holds the header page
// H0 (page 0) and table page T0 (page 1), image block D - 2 on the next one with H1 and T1.
//
// Header: "BBT" 00, 0, the copy number, 00 02 00 00 and the socket's bad-block count, all
// 32-bit little-endian, then zeros up to byte 63. Table: two bits per block (11 good, 00 bad,
// 10 the two blocks that hold the table), four blocks a byte from block 0 on. Every page gets a
// 16-bit software code per 256 main bytes (NAND_m_Ecc1Calculate) in its spare area.
//
// The blocks marked 10 are where the copies really lie on that socket. The image blocks from
// D - B to D - 3 (B the allowed bad blocks), which the skip never places, are taken out of the
// host's selection; a socket whose bad blocks would put a selected image block on a table block
// is failed.
#pragma once
#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"

class BBMgr_YR_BBT : public BBMgr_TopBlocksSkip {
public:
    BBMgr_YR_BBT(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                 FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                 u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_YR_BBT() override;

private:
    // Socket s's pages in the work space: H0, T0, H1, T1.
    u8* WsPage(u32 s, u32 k) { return m_ws_p + (4 * static_cast<size_t>(s) + k) * m_page_sz_bytes; }
    void PagesClear();

    u8* m_ws_p = nullptr;
};
