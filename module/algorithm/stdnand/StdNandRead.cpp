// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::Read(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
