// "Block 0 Only": "Skip Bad Blocks" without a reserve at the device end, with only image block 0
// selected for programming.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                         u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                         u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Block0OnlyType() override;
};
