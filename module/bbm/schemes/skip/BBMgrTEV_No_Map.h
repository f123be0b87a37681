// "TEV No Map style": the boot-area replacement scheme that allows R bad blocks on the whole
// device.
#pragma once
#include "bbm/schemes/skip/BBMgr_BootAreaReplace.h"

class BBMgrTEV_No_Map : public BBMgr_BootAreaReplace {
public:
    BBMgrTEV_No_Map(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                    FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                    u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgrTEV_No_Map() override;
};
