// "FlashFX Pro 4.1 with OMAP": the Pro 3.0 map pages with spare byte 3 cleared, for an OMAP
// target whose first blocks carry their ECC in the image and whose other blocks rely on the
// device's on-chip ECC: those are verified without their spare.
#pragma once
#include "bbm/schemes/vendor/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41_OMAP(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                            u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                            u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void Initialize() override;
    u8 QueryExpOnChipECCState(int blk) override;
    ~BBMgrDatalight_v41_OMAP() override;

    u16 EccPosGet() const { return m_ecc_pos; }

protected:
    void MapPageStreamSet(u8* stream) override;

    u16 m_ecc_pos = 2;
    u32 m_omap_ecc_blk_cnt = 4;
};
