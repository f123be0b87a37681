// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::ProgramBlock_Std(ImagePageInfo&, u32, u32*) { NotSupported(0, kPendingFile); return 2; }
int StdNand::ProgramBlock_SM(ImagePageInfo&, u32, u32*) { NotSupported(0, kPendingFile); return 2; }
int StdNand::CheckBlockFreePages(ImagePageInfo&, u32) { NotSupported(0, kPendingFile); return 2; }
int StdNand::SkipPageAsFree(u32, u32) { NotSupported(0, kPendingFile); return 2; }
int StdNand::CheckPageFree(u8*, u32, u32, u16) { NotSupported(0, kPendingFile); return 2; }
u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E, const u8**) { NotSupported(0, kPendingFile); return 0; }
void StdNand::CheckImageBadBlkmark(u32, u8**, BadBlockMgr::DATA_MODE_E, u32, u32, u16*) { NotSupported(0, kPendingFile); }
int StdNand::GetProgResult(u32, u32*, u32) { NotSupported(0, kPendingFile); return 2; }
void StdNand::PageProgramSet(u8**, u32) { NotSupported(0, kPendingFile); }
