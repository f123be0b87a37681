#include "bbm/schemes/skip/BBMgr_1000_Logical_Block_Skip.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_1000_Logical_Block_Skip";
// "Bad Block Marker Offset" = 1 moves the mark to spare word 53 of a 2048-word main area.
constexpr u32 kLargePageMarkOffset = 53;
}  // namespace

BB_SCHEME_REGISTRATION("1000 Logical Block Skip", 0x15, kFile, BBMgr_1000_Logical_Block_Skip::Construct)

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock,
                                                             u32 blkBadMax, u32 mainWords, u32 spareWords,
                                                             FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart,
                                                             u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                                             u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_ZoneSkip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                     dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset, 1, kZoneBadMax,
                     kFile) {
    LargePageMarkOffsetRead(kLargePageMarkOffset, 25, kFile);
}

BadBlockMgr* BBMgr_1000_Logical_Block_Skip::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_1000_Logical_Block_Skip>(p);
}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip() { dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }
