/*
 * Registers a scheme that takes all its placement and page work from the PJN core and differs only
 * in the constant rule set that RulesGet returns to it.
 */
#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V306.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_PJN_V306";
const BBMgr_MTK_PJNCore::Rules kRules{"MTK PJN/RB7/VM4 Style V306", kFile, false, true, true};
}  // namespace

BB_SCHEME_REGISTRATION("MTK PJN/RB7/VM4 Style V306", 0xB9, kFile, BBMgr_MTK_PJN_V306::Construct)

BadBlockMgr* BBMgr_MTK_PJN_V306::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MTK_PJN_V306>(p); }

BBMgr_MTK_PJN_V306::~BBMgr_MTK_PJN_V306() = default;

const BBMgr_MTK_PJNCore::Rules& BBMgr_MTK_PJN_V306::RulesGet() const { return kRules; }
