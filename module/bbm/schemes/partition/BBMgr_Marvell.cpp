#include "bbm/schemes/partition/BBMgr_Marvell.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Marvell";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_QMP_OPEN_END,
                                  PARTITION_TABLE_FIXED_9, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Marvell File System", 0x69, kFile, BBMgr_Marvell::Construct)

BadBlockMgr* BBMgr_Marvell::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Marvell>(p); }

BBMgr_Marvell::~BBMgr_Marvell() { dbgprintf("BBMgr_Marvell: dtor\n"); }

const PARTITION_TRAITS& BBMgr_Marvell::Traits() const { return kTraits; }
