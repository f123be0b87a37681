#include "bbm/schemes/skip/BBMgr_Skip_MLC2.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MLC2";
// Pages of image block 0 left erased (126 and 127 exist only on 128-page blocks).
const u32 kPagesLeftOut[] = {4, 5, 6, 7, 8, 9, 126, 127};
}  // namespace

BB_SCHEME_REGISTRATION("Skip bad blocks MLC2", 0x8A, kFile, BBMgr_Skip_MLC2::Construct)

BadBlockMgr* BBMgr_Skip_MLC2::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MLC2>(p); }

BBMgr_Skip_MLC2::~BBMgr_Skip_MLC2() { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

bool BBMgr_Skip_MLC2::Mlc2PageLeftOut(u32 blk, u32 page) {
    return blk == 0 && PageListed(page, kPagesLeftOut, sizeof kPagesLeftOut / sizeof kPagesLeftOut[0]);
}

bool BBMgr_Skip_MLC2::PageLeftOut(u32 blk, u32 page, const u8*) { return Mlc2PageLeftOut(blk, page); }
