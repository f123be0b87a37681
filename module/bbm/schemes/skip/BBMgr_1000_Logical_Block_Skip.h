// "1000 Logical Block Skip": zones of 1024 blocks holding 1000 image blocks each; zone 0 keeps
// block 0 apart and holds image blocks 0 to 1000; a zone may hold at most 22 bad blocks.
#pragma once
#include "bbm/schemes/skip/BBMgr_ZoneSkip.h"

class BBMgr_1000_Logical_Block_Skip : public BBMgr_ZoneSkip {
public:
    static constexpr u32 kZoneBadMax = 22;

    BBMgr_1000_Logical_Block_Skip(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                  u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                                  u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_1000_Logical_Block_Skip() override;
};
