#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QualcommMPF_21";
const PARTITION_KEYS kKeys = {"QMP", 0, 0, "QMP Max Partitions", false};
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm Multiple Partition v2.1", 0x73, kFile, BBMgr_QualcommMPF_21::Construct)

BadBlockMgr* BBMgr_QualcommMPF_21::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QualcommMPF_21>(p); }

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

const PARTITION_TRAITS& BBMgr_QualcommMPF_21::Traits() const { return kTraits; }
