// "Tervolin NAND": each bad block of the data area is replaced by a good block of a reserve near
// the top of the device, and five table blocks go into the five top good blocks of every
// device: two copies of a block map (one 16-bit replacement index per block), two copies of a
// 2-bit bad-block table and a fifth copy of that table under a marker of its own. Each table
// block carries a four-character marker at the end of the spare area of its first page, and
// every table page a 3-byte Hamming code per 512-byte sector.
//
// Logical block numbers: D = image blocks - allowed bad blocks; the table blocks are logical
// D-5 .. D-1; the data area ends at T = device blocks - allowed bad blocks - 1, and its bad
// blocks take the good blocks from T-4 upward.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Tervolin_NAND : public BadBlockMgr {
public:
    BBMgr_Tervolin_NAND(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                        u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                        u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Tervolin_NAND() override;

    // Builds every mapped socket's tables and the replacement of each of its bad blocks.
    virtual void MapTableGenerate();
    // The replacement of the socket's index-th listed bad block: the (index+1)-th good block
    // from T-4 upward; 0xFFFFFFFF when the device has none.
    virtual u32 FindReplacement(u32 blk, u16 index, int socket);
    // Clears block blk's two bits in the bad-block table.
    virtual void UPDATE_BBT(u32 blk, u8* bbt);
    // Writes blk's entry repl - (T-4) into the block map.
    virtual void UPDATE_BBM(u32 blk, u8* bbm, u32 repl);
    // Spare byte 1 = 0 and the marker of table block blk in the page's last four bytes.
    virtual void InsertTableMarker(u32 blk, u8* page);

    // The code of one 512-byte sector, on 16-bit words: width 1 reads word w as byte 2w + 256 x
    // byte 2w+1, width 2 as the page buffer's word (high byte first).
    static void ECC_Hamming_3BYTE(const u8* data, u8* ecc, u8 width);

    static constexpr u32 kTableBlocks = 5;
    static constexpr u32 kMarkEntries = 64;

    u32 BBTPagesGet() const { return m_nBBTPages; }
    u32 BBMPagesGet() const { return m_nBBMPages; }

private:
    // First logical table block (D-5) and the block after the last one (D).
    u32 TableFirst() const { return m_image_blocks - m_blk_bad_max - kTableBlocks; }
    u32 TableEnd() const { return m_image_blocks - m_blk_bad_max; }
    // Refuses what the table layout cannot hold on this geometry.
    void GeometryCheck();
    // Refuses a job whose image-mark check would take the table pages for marked pages.
    void MarkCheckMeetsTables();
    // The byte of the target's little-endian stream at position `pos` of a page buffer.
    u8& StreamByte(u8* page, u32 pos) const { return page[m_dev_word_size == 2 ? pos ^ 1u : pos]; }
    // The top (t+1)-th good block of socket i.
    u32 TopGoodBlock(u32 i, u32 t) const;
    // The ECC of each sector of a table page, placed in its spare.
    void TablePageEccSet(u8* page) const;

    u8* m_blankPage_p = nullptr;
    u32 m_nBBTPages = 0;
    u32 m_nBBMPages = 0;
    u16 m_markerLen;
    u32 m_lastDataBlk;
    u8* m_BBT_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_BBM_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_pageBuf_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u16* m_specialBBmark_p = nullptr;
    u16 m_mapped = 0;  // sockets whose tables were built at the last power-up
};
