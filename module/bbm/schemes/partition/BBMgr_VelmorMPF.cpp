#include "bbm/schemes/partition/BBMgr_VelmorMPF.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_VelmorMPF";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_QMP,
                                  PARTITION_TABLE_STANDARD_64, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Velmor Multiple Partition style", 0xBE, kFile, BBMgr_VelmorMPF::Construct)

BadBlockMgr* BBMgr_VelmorMPF::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_VelmorMPF>(p); }

BBMgr_VelmorMPF::~BBMgr_VelmorMPF() { dbgprintf("BBMgr_VelmorMPF: dtor\n"); }

const PARTITION_TRAITS& BBMgr_VelmorMPF::Traits() const { return kTraits; }
