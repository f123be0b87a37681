// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::BlankCheck() { NotSupported(0, kPendingFile); return 2; }
int StdNand::BlankCheck_Std() { NotSupported(0, kPendingFile); return 2; }
int StdNand::BlankCheck_SM() { NotSupported(0, kPendingFile); return 2; }
