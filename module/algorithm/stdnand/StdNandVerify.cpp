// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::Verify(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::Verify_Std(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::Verify_SM(ImagePageInfo&) { NotSupported(0, kPendingFile); return 2; }
int StdNand::VerifyBlock_Std(ImagePageInfo&, u32, u32*) { NotSupported(0, kPendingFile); return 2; }
int StdNand::VerifyBlock_SM(ImagePageInfo&, u32, u32*) { NotSupported(0, kPendingFile); return 2; }
int StdNand::PageVerifyGang(u32, u32, u8*, u32) { NotSupported(0, kPendingFile); return 2; }
int StdNand::PageVerifySet(u32, u32, u8**, u32) { NotSupported(0, kPendingFile); return 2; }
u16 StdNand::ProcessVerifyBitFail(u32, u32, u16) { NotSupported(0, kPendingFile); return 0; }
u8 StdNand::QueryExpOnChipECCState(int) { NotSupported(0, kPendingFile); return 0; }
