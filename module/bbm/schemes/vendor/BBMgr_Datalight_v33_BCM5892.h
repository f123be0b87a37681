// "FlashFX Pro 3.3 with BCM5892": the FlashFX Pro 3.3 layout for a Broadcom BCM5892 target,
// whose NAND driver also wants, in the spare of every header page, a page tag and its software
// ECC: three bytes per 512-byte unit of the main area from "ECC store from" on, then two over
// the tag area. All of it is written in the page's little-endian byte stream.
#pragma once
#include "bbm/schemes/vendor/BBMgr_Datalight_v33.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    BBMgrDatalight_v33_BCM5892(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                               u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                               u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgrDatalight_v33_BCM5892() override;

    u16 EccPosGet() const { return m_ecc_pos; }

private:
    void SpareTagAndEccSet(u8* page);

    u16 m_ecc_pos = 32;
};
