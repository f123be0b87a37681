#include "bbm/schemes/skip/BBMgr_Skip_MLC.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MLC";
// Pages of image block 0 left erased (126 and 127 exist only on 128-page blocks).
const u32 kPagesLeftOut[] = {2, 3, 4, 5, 126, 127};
}  // namespace

BB_SCHEME_REGISTRATION("Skip Bad Blocks for MLC", 0x62, kFile, BBMgr_Skip_MLC::Construct)

BadBlockMgr* BBMgr_Skip_MLC::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MLC>(p); }

BBMgr_Skip_MLC::~BBMgr_Skip_MLC() { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

bool BBMgr_Skip_MLC::PageLeftOut(u32 blk, u32 page, const u8*) {
    return blk == 0 && PageListed(page, kPagesLeftOut, sizeof kPagesLeftOut / sizeof kPagesLeftOut[0]);
}
