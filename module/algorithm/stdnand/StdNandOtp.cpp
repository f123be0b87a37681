// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::ReadOTP(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::VerifyOTP(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::ProgramOTP(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::BlankCheckOTP() { NotSupported(0, kPendingFile); return 2; }
