#include "bbm/schemes/partition/BBMgr_Skip_MPF_OMAP.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MPF_OMAP";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextSkt, kQmpKeys, PARTITION_SELECT_QMP,
                                  PARTITION_TABLE_STANDARD_BY_MAIN, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm Multiple Partition style", 0xD9, kFile, BBMgr_Skip_MPF_OMAP::Construct)

BadBlockMgr* BBMgr_Skip_MPF_OMAP::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MPF_OMAP>(p); }

BBMgr_Skip_MPF_OMAP::~BBMgr_Skip_MPF_OMAP() { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

const PARTITION_TRAITS& BBMgr_Skip_MPF_OMAP::Traits() const { return kTraits; }
