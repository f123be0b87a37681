#include "bbm/schemes/partition/BBMgr_SkipMPF_No_OMAP.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Partition_NO_OMAP_boot";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kSmpKeys16, PARTITION_SELECT_SMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Partition style", 0x95, kFile, BBMgr_SkipMPF_No_OMAP::Construct)

BadBlockMgr* BBMgr_SkipMPF_No_OMAP::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_SkipMPF_No_OMAP>(p); }

BBMgr_SkipMPF_No_OMAP::~BBMgr_SkipMPF_No_OMAP() { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

const PARTITION_TRAITS& BBMgr_SkipMPF_No_OMAP::Traits() const { return kTraits; }
