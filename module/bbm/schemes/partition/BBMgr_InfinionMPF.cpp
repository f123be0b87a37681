#include "bbm/schemes/partition/BBMgr_InfinionMPF.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_InfinionMPF";
// The QMP partitions under the names "IMP Partition n Start/End/Length".
const PARTITION_KEYS kImpKeys = {"IMP", 1, 16, nullptr, false};
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kImpKeys, PARTITION_SELECT_QMP,
                                  PARTITION_TABLE_FIXED_55, PARTITION_MARK_LARGE_PAGE};
}  // namespace

BB_SCHEME_REGISTRATION("Infinion Multiple Partitions style", 0x88, kFile, BBMgr_InfinionMPF::Construct)

BadBlockMgr* BBMgr_InfinionMPF::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_InfinionMPF>(p); }

BBMgr_InfinionMPF::~BBMgr_InfinionMPF() { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }

const PARTITION_TRAITS& BBMgr_InfinionMPF::Traits() const { return kTraits; }
