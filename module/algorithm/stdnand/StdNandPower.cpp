// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

void StdNand::PowerUp() { NotSupported(0, kPendingFile); }
void StdNand::PowerDown() { NotSupported(0, kPendingFile); }
void StdNand::SetUpPrePowerUp() { NotSupported(0, kPendingFile); }
void StdNand::SetUpPostPowerUp() { NotSupported(0, kPendingFile); }
bool StdNand::IDCheckLoop(int) { NotSupported(0, kPendingFile); return false; }
void StdNand::PreProgVeriBlocksFlagRestore() { NotSupported(0, kPendingFile); }
