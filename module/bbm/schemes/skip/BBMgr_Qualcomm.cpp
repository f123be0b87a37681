#include "bbm/schemes/skip/BBMgr_Qualcomm.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Qualcomm";
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm MSM6100 style", 0x06, kFile, BBMgr_Qualcomm::Construct)

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Qualcomm>(p); }

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

void BBMgr_Qualcomm::NewImageDataNotify() {}
