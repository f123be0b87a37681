#include "bbm/schemes/skip/BBMgr_2_1000_LogBlock_Skip.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_1000_Logical_Block_Skip_2";
}  // namespace

BB_SCHEME_REGISTRATION("1000 Logical Block Skip 2.0", 0x36, kFile, BBMgr_2_1000_LogBlock_Skip::Construct)

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                                       u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                                       u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                                                       u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_ZoneSkip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                     dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset, 0, kZoneBadMax,
                     kFile) {}

BadBlockMgr* BBMgr_2_1000_LogBlock_Skip::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_2_1000_LogBlock_Skip>(p);
}

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }
