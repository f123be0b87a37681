#include "bbm/schemes/skip/BBMgrTEV_No_Map_Config.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_TEV_No_Map_Config";
}  // namespace

BB_SCHEME_REGISTRATION("TEV No Map Config style", 0xA9, kFile, BBMgrTEV_No_Map_Config::Construct)

BBMgrTEV_No_Map_Config::BBMgrTEV_No_Map_Config(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                               u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                               u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                               u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_BootAreaReplace(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                            dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset, true,
                            "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)", kFile) {}

BadBlockMgr* BBMgrTEV_No_Map_Config::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrTEV_No_Map_Config>(p); }

BBMgrTEV_No_Map_Config::~BBMgrTEV_No_Map_Config() { dbgprintf("BBMgrTEV_No_Map_Config: dtor\n"); }

void BBMgrTEV_No_Map_Config::Initialize() {
    BBMgr_BootAreaReplace::Initialize();
    // Any value is safe: a socket whose reserve cannot replace its bad blocks fails on its own.
    u32 allowed = 0;
    const bool set = m_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &allowed) != 0;
    m_allowed_bad = set ? allowed : m_reserved_blocks;
}
