#include "bbm/schemes/skip/BBMgr_Skip_MLC4.h"

#include "bbm/schemes/skip/BBMgr_Skip_MLC2.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MLC4";
}  // namespace

BB_SCHEME_REGISTRATION("Skip bad blocks MLC4", 0xB0, kFile, BBMgr_Skip_MLC4::Construct)

BadBlockMgr* BBMgr_Skip_MLC4::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MLC4>(p); }

BBMgr_Skip_MLC4::~BBMgr_Skip_MLC4() { dbgprintf("BBMgr_Skip_MLC4: dtor\n"); }

bool BBMgr_Skip_MLC4::PageLeftOut(u32 blk, u32 page, const u8*) { return BBMgr_Skip_MLC2::Mlc2PageLeftOut(blk, page); }
