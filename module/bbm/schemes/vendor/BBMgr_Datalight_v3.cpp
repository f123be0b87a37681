#include "bbm/schemes/vendor/BBMgr_Datalight_v3.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Datalight_v3";
}  // namespace

BB_SCHEME_REGISTRATION("Datalight FlashFX Pro 3.0", 0x4C, kFile, BBMgrDatalight_v3::Construct)

BadBlockMgr* BBMgrDatalight_v3::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrDatalight_v3>(p); }

BBMgrDatalight_v3::~BBMgrDatalight_v3() { dbgprintf("BBMgrDatalight_v3: dtor\n"); }

const BBMgrDatalightCore::DATALIGHT_FORM& BBMgrDatalight_v3::Form() const {
    static const DATALIGHT_FORM form = {kFile, true, true, MAP_WALK_FREE_ENTRIES};
    return form;
}
