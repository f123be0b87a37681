#include "bbm/schemes/skip/BBMgr_Ostrin_Nav_Skip.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Ostrin_Nav_Skip";
}  // namespace

BB_SCHEME_REGISTRATION("Ostrin Navigation Skip", 0x17, kFile, BBMgr_Ostrin_Nav_Skip::Construct)

BadBlockMgr* BBMgr_Ostrin_Nav_Skip::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Ostrin_Nav_Skip>(p); }

BBMgr_Ostrin_Nav_Skip::~BBMgr_Ostrin_Nav_Skip() { dbgprintf("BBMgr_Ostrin_Nav_Skip: dtor\n"); }
