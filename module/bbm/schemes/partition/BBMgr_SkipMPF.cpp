#include "bbm/schemes/partition/BBMgr_SkipMPF.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Partition";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kSmpKeys28, PARTITION_SELECT_SMP,
                                  PARTITION_TABLE_STANDARD_64, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Partition style", 0x42, kFile, BBMgr_SkipMPF::Construct)

BadBlockMgr* BBMgr_SkipMPF::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_SkipMPF>(p); }

BBMgr_SkipMPF::~BBMgr_SkipMPF() { dbgprintf("BBMgr_SkipMPF: dtor\n"); }

const PARTITION_TRAITS& BBMgr_SkipMPF::Traits() const { return kTraits; }
