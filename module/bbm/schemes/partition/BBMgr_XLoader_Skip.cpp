#include "bbm/schemes/partition/BBMgr_XLoader_Skip.h"

namespace {
const char kFile[] = "..\\BBMgr_X-Loader_Skip";
}  // namespace

BB_SCHEME_REGISTRATION("X-Loader Skip", 0x72, kFile, BBMgr_XLoader_Skip::Construct)

BadBlockMgr* BBMgr_XLoader_Skip::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_XLoader_Skip>(p); }
