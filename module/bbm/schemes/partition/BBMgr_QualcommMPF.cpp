#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QualcommMPF";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextSkt, kQmpKeys, PARTITION_SELECT_QMP,
                                  PARTITION_TABLE_STANDARD_SPARE_BYTES, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm Multiple Partition style", 0x1A, kFile, BBMgr_QualcommMPF::Construct)

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QualcommMPF>(p); }

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

const PARTITION_TRAITS& BBMgr_QualcommMPF::Traits() const { return kTraits; }
