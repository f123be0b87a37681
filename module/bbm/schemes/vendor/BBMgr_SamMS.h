// "Samsung Windows CE style": the whole image moves down by one page, every bad block is
// replaced by a block from the top of the device, and the top good block of each device takes
// the image's first page followed by a remap table that gives each block's replacement. The
// table differs per socket.
//
// Device page p of logical block b holds image page p + 1 (p < P - 1); its last page holds image
// page 0 of block b + 1. Logical block L = N - R - 1 is the table block: page 0 is image page 0,
// pages 1 to P - 1 the table of 16-bit little-endian words, word 0 the bad-block count and word
// b + 1 block b's replacement (0xFFFF: good), M words a page; a page whose main area the table
// fills carries image page 0's spare with the page's code in spare bytes 8 to 10.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SamMS() override;

    // The address of block b's word in a socket's table buffer (word b + 1).
    u8* GetPointerToBlockInBBFI(u8* table, u32 block);

    static constexpr u32 kMarkOffset = 2;

    u32 TableBlockGet(u32 i) const { return m_bbfi_blk[i]; }

private:
    u32 TableLogBlk() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // Builds socket i's table; false when its bad blocks reach the limit.
    bool TableBuild(u32 i);
    void WordPut(u8* table, u32 word, u16 value);
    u16 WordGet(const u8* table, u32 word) const;
    // Image page 0's spare and the code of the page's first 512 bytes, into table page k.
    void TablePageClose(u8* table, u32 k);

    u32 m_bbfi_blk[4] = {0, 0, 0, 0};
    u32 m_bbfi_bad_cnt[4] = {0, 0, 0, 0};
    u8* m_bbfi_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_first_page_p = nullptr;
    u8* m_next_page_p = nullptr;
    u8* m_spare_copy_p = nullptr;
    u32 m_bbfi_size = 0;
    u32 m_spare_bytes;
    u16 m_mapped = 0;  // sockets whose tables were built at the last power-up
};
