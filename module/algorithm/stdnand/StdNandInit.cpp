// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

void StdNand::Initialize() { NotSupported(0, kPendingFile); }
void StdNand::InitAPIParams(NAND_API_PARMS*) { NotSupported(0, kPendingFile); }
