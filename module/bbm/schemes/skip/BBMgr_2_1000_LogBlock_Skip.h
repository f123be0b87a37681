// "1000 Logical Block Skip 2.0": zones of 1024 blocks holding 1000 image blocks each, block 0
// included. A zone has no limit of bad blocks of its own: a socket fails only where they push a
// block the job programs past its zone's end.
#pragma once
#include "bbm/schemes/skip/BBMgr_ZoneSkip.h"

class BBMgr_2_1000_LogBlock_Skip : public BBMgr_ZoneSkip {
public:
    static constexpr u32 kZoneBadMax = kNoZoneLimit;

    BBMgr_2_1000_LogBlock_Skip(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                               u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                               u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_2_1000_LogBlock_Skip() override;
};
