#include "bbm/schemes/partition/BBMgr_QMP_BRCM_ECC.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QMPBRCMECC";
}  // namespace

BB_SCHEME_REGISTRATION("QMP with BRCM ECC", 0xE7, kFile, BBMgr_QMP_BRCM_ECC::Construct)

BadBlockMgr* BBMgr_QMP_BRCM_ECC::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QMP_BRCM_ECC>(p); }

void BBMgr_QMP_BRCM_ECC::Trace(const char* text) { dbgprintf("%s", text); }

void BBMgr_QMP_BRCM_ECC::Initialize() {
    Trace("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC() { Trace("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
