#include "bbm/schemes/partition/BBMgr_SkipMPF_V21.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Partition_V21";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kSmpKeys28, PARTITION_SELECT_SMP,
                                  PARTITION_TABLE_STANDARD_64, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Partition V21 style", 0xD7, kFile, BBMgr_SkipMPF_V21::Construct)

BadBlockMgr* BBMgr_SkipMPF_V21::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_SkipMPF_V21>(p); }

BBMgr_SkipMPF_V21::~BBMgr_SkipMPF_V21() { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

const PARTITION_TRAITS& BBMgr_SkipMPF_V21::Traits() const { return kTraits; }

void BBMgr_SkipMPF_V21::PartitionsRead() {
    m_range_first = 509;
    m_range_last = 3708;
    m_api_p->SFValueGet("SWP: Special Range Start Block", &m_range_first);
    m_api_p->SFValueGet("SWP: Special Range End Block", &m_range_last);
    if ((m_range_last - m_range_first + 1) & 1)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 44, kFile, "The special Range must have even number of blocks!");
    BBMgr_PartitionCore::PartitionsRead();
}

void BBMgr_SkipMPF_V21::PartitionPlace(u32 i, u32 j, u32* map) {
    const BB_PARTITION& p = m_parts[j];
    if (p.start <= m_range_first && p.end >= m_range_last)
        PlaceSkipping(map, p, SortedBad(i), m_range_first, m_range_last);
    else
        PlaceSkipping(map, p, SortedBad(i));
}
