#include "bbm/schemes/skip/BBMgrTEV_No_Map.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_TEV_No_Map";
}  // namespace

BB_SCHEME_REGISTRATION("TEV No Map style", 0x7F, kFile, BBMgrTEV_No_Map::Construct)

BBMgrTEV_No_Map::BBMgrTEV_No_Map(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                 u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                                 u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_BootAreaReplace(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                            dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset, false,
                            "Too many bad blocks in SKT%d (%d bad blks)", kFile) {}

BadBlockMgr* BBMgrTEV_No_Map::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrTEV_No_Map>(p); }

BBMgrTEV_No_Map::~BBMgrTEV_No_Map() { dbgprintf("BBMgrTEV_No_Map: dtor\n"); }
