#include "bbm/schemes/skip/BBMgr_Block0OnlyType.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Block0OnlyType";
const char kBuildTime[] = __DATE__ " " __TIME__;
}  // namespace

BB_SCHEME_REGISTRATION("Block 0 Only", 0xD1, kFile, BBMgr_Block0OnlyType::Construct)

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                           u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                           u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                           u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_Skip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                 dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

BadBlockMgr* BBMgr_Block0OnlyType::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Block0OnlyType>(p); }

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

void BBMgr_Block0OnlyType::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", kBuildTime);
    BadBlockMgr::Initialize();
    // Every block after block 0 is left out, the last device block too: the scheme's name
    // promises that nothing but block 0 is programmed.
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, 0, true);
    for (u32 b = 1; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();
}

u32 BBMgr_Block0OnlyType::NumBlocksProgGet() { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }

bool BBMgr_Block0OnlyType::BadBlocksReadNotify() {
    // Without a reserve the blocks after block 0 may lie past a socket's device end; they are
    // never programmed (the host selection keeps only block 0), so they fail nothing, unless the
    // host selected one again.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return UnplacedSocketsFail();
}
