// Not built yet: every operation of this file answers as an unsupported operation.
#include "algorithm/stdnand/StdNand.h"

namespace {
const char kPendingFile[] = "..\\StdNand";
}  // namespace

void StdNand::WriteNewBadBlocks() { NotSupported(0, kPendingFile); }
void StdNand::FillBadBlock() { NotSupported(0, kPendingFile); }
void StdNand::MarkBadBlock() { NotSupported(0, kPendingFile); }
void StdNand::SetBadBlockMarks() { NotSupported(0, kPendingFile); }
