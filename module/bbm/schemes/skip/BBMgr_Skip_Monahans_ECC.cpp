#include "bbm/schemes/skip/BBMgr_Skip_Monahans_ECC.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Monahans_ECC";
}  // namespace

BB_SCHEME_REGISTRATION("Skip With Monahans ECC", 0xC0, kFile, BBMgr_Skip_Monahans_ECC::Construct)

BadBlockMgr* BBMgr_Skip_Monahans_ECC::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_Skip_Monahans_ECC>(p);
}

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
