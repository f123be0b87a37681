#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_GenericMPF";
const PARTITION_TRAITS kTraits = {kFile,
                                  kReserveTextDut,
                                  kQmpKeys,
                                  PARTITION_SELECT_DATA_ONLY,
                                  PARTITION_TABLE_FIXED_9,
                                  PARTITION_MARK_SMALL_PAGE};
}  // namespace

BB_SCHEME_REGISTRATION("Generic Multiple Partition", 0x74, kFile, BBMgr_GenericMPF::Construct)

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_GenericMPF>(p); }

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgprintf("BBMgr_GenericMPF: dtor\n"); }

const PARTITION_TRAITS& BBMgr_GenericMPF::Traits() const { return kTraits; }
