// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

int StdNand::IDCheck() { NotSupported(0, kPendingFile); return 2; }
int StdNand::Erase() { NotSupported(0, kPendingFile); return 2; }
int StdNand::EraseFullDevice() { NotSupported(0, kPendingFile); return 2; }
int StdNand::EraseUsingBBM() { NotSupported(0, kPendingFile); return 2; }
int StdNand::EraseBlock(u32, u32*, u32*) { NotSupported(0, kPendingFile); return 2; }
int StdNand::Protect() { NotSupported(0, kPendingFile); return 2; }
int StdNand::VerifySecProt() { NotSupported(0, kPendingFile); return 2; }
int StdNand::ReadSecProt() { NotSupported(0, kPendingFile); return 2; }
