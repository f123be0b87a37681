// "None": every image block goes to the physical block of the same number, and no socket is
// ever failed for its bad blocks.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
               FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
               u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};
