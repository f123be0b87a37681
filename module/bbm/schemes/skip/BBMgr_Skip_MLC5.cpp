#include "bbm/schemes/skip/BBMgr_Skip_MLC5.h"

#include "bbm/schemes/skip/BBMgr_Skip_MLC2.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MLC5";
}  // namespace

BB_SCHEME_REGISTRATION("Skip bad blocks MLC5", 0xBA, kFile, BBMgr_Skip_MLC5::Construct)

BadBlockMgr* BBMgr_Skip_MLC5::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MLC5>(p); }

BBMgr_Skip_MLC5::~BBMgr_Skip_MLC5() { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }

bool BBMgr_Skip_MLC5::PageLeftOut(u32 blk, u32 page, const u8*) { return BBMgr_Skip_MLC2::Mlc2PageLeftOut(blk, page); }
