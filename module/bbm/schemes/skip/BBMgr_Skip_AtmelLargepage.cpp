// "Skip with Atmel BBM Largepage": "Skip Bad Blocks" registered a second time under its own name
// and ID; it has no class of its own.
#include "bbm/schemes/skip/BBMgr_Skip.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_AtmelLargepage";
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Atmel BBM Largepage", 0xB5, kFile, BBMgr_Skip::Construct)
