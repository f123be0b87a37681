// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::Program(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::Program_Std(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::Program_SM(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::ProgStatusCheck() { NotSupported(0, kPendingFile); return 2; }
