// "TEV No Map Config style": the boot-area replacement scheme whose limit counts only the boot
// area's bad blocks and may be set with "# of Allowable Bad Blocks in Boot Area".
#pragma once
#include "bbm/schemes/skip/BBMgr_BootAreaReplace.h"

class BBMgrTEV_No_Map_Config : public BBMgr_BootAreaReplace {
public:
    BBMgrTEV_No_Map_Config(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                           u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                           u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void Initialize() override;
    ~BBMgrTEV_No_Map_Config() override;

    u32 AllowedBadBlocksGet() const { return m_allowed_bad; }
};
