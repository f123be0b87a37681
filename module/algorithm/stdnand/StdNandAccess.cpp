// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::BlkAddSet(u8, bool, u32, u32*, u32, u32, bool) { NotSupported(0, kPendingFile); return 2; }
int StdNand::BlkAddSet(u8, bool, u32, u32, u32, bool) { NotSupported(0, kPendingFile); return 2; }
u32 StdNand::DeviceAddrCompute(u32, u32) { NotSupported(0, kPendingFile); return 0; }
void StdNand::GenerateDevAddr(u32*, u32, u32*) { NotSupported(0, kPendingFile); }
int StdNand::BusyWait(int, AlgorithmTypes::DEV_OP_E, int, bool) { NotSupported(0, kPendingFile); return 2; }
int StdNand::ResetDie() { NotSupported(0, kPendingFile); return 2; }
int StdNand::ResetDevice() { NotSupported(0, kPendingFile); return 2; }
bool StdNand::SwitchToDie(u32, u32*) { NotSupported(0, kPendingFile); return false; }
bool StdNand::CheckDieExist(u32, u32*) { NotSupported(0, kPendingFile); return false; }
bool StdNand::SetDutsState(u32) { NotSupported(0, kPendingFile); return false; }
void StdNand::DisableAllDutsExcept(int, bool*) { NotSupported(0, kPendingFile); }
void StdNand::EnableDutsExcept(int, bool*) { NotSupported(0, kPendingFile); }
u8 StdNand::GetSocketEnumFromWord(u16) { NotSupported(0, kPendingFile); return 0; }
void StdNand::GetDutsValue(u16*) { NotSupported(0, kPendingFile); }
u8 StdNand::MisCompare(AlgorithmTypes::DEV_OP_E, u8, u32, u16) { NotSupported(0, kPendingFile); return 0; }
int StdNand::BlockNumTranslate(u32, u32*, u32*, u32*) { NotSupported(0, kPendingFile); return 2; }
void StdNand::_FLUSH_CACHE(u32, u32) { NotSupported(0, kPendingFile); }
int StdNand::PageProgramDut(int, u32, u32*, int, u8*, u32) { NotSupported(0, kPendingFile); return 2; }
void StdNand::PageProgramGang(u8*, u32) { NotSupported(0, kPendingFile); }
