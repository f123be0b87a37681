// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::BadBlockMemUpdate(u8*) { NotSupported(0, kPendingFile); return 2; }
u16 StdNand::SpecialBBmarkCompare(u16*) { NotSupported(0, kPendingFile); return 0; }
int StdNand::GetBBMarkPages(int) { NotSupported(0, kPendingFile); return 2; }
int StdNand::GetRealBBMarkPage(int, int) { NotSupported(0, kPendingFile); return 2; }
bool StdNand::IsBlockBad(u32, u32) { NotSupported(0, kPendingFile); return false; }
void StdNand::AddNewBadBlocksToTable(u8*) { NotSupported(0, kPendingFile); }
