#include "bbm/schemes/mtk/BBMgr_MTK_PJN.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_PJN";
const BBMgr_MTK_PJNCore::Rules kRules{"MTK PJN/RB7/VM4 Style", kFile, true, false, false};
}  // namespace

BB_SCHEME_REGISTRATION("MTK PJN/RB7/VM4 Style", 0xB2, kFile, BBMgr_MTK_PJN::Construct)

BadBlockMgr* BBMgr_MTK_PJN::Construct(BB_SCHEME_PARAMS* p) {
    BadBlockMgr* s = SchemeBuild<BBMgr_MTK_PJN>(p);
    dbgprintf("BBMgr_MTK_PJN: ctor\n");
    return s;
}

BBMgr_MTK_PJN::~BBMgr_MTK_PJN() { dbgprintf("BBMgr_MTK_PJN: dtor\n"); }

const BBMgr_MTK_PJNCore::Rules& BBMgr_MTK_PJN::RulesGet() const { return kRules; }
