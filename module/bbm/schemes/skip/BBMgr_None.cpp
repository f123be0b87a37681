#include "bbm/schemes/skip/BBMgr_None.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_None";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
// "Bad Block Marker Offset" = 1 moves the mark to spare word 48 of a 2048-word main area.
constexpr u32 kLargePageMarkOffset = 48;
}  // namespace

BB_SCHEME_REGISTRATION("None", 0x00, kFile, BBMgr_None::Construct)

BBMgr_None::BBMgr_None(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                       u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                       u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    LargePageMarkOffsetRead(kLargePageMarkOffset, 58, kFile);
}

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_None>(p); }

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }

void BBMgr_None::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    // Read walks every image block; one the device does not have is left out on every socket.
    const u32 p = logBlk < m_dev_blocks ? logBlk : kNoBlock;
    for (u32 i = 0; i < kSockets; ++i) phys[i] = p;
}

u32 BBMgr_None::NumBlocksProgGet() { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_image_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
