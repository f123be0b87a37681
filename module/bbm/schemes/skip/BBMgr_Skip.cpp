#include "bbm/schemes/skip/BBMgr_Skip.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip";
}  // namespace

BB_SCHEME_REGISTRATION("Skip Bad Blocks", 0x01, kFile, BBMgr_Skip::Construct)

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip>(p); }

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(u32 logBlk, u32 phys[4]) { BlockNumTranslate(logBlk, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk) {
    BadBlockMgr::BlockNumTranslate_Skip(logBlk, phys, fromBlk);
}

u32 BBMgr_Skip::NumBlocksProgGet() {
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
