#include "bbm/schemes/partition/BBMgr_VelmorMPF_V2.h"

#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_VelmorMPF_V2";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_QMP,
                                  PARTITION_TABLE_STANDARD_64, PARTITION_MARK_WHEN_HELD};
// Partitions 1 to 4 have no valid-page count.
constexpr u32 kFirstCounted = 4;
}  // namespace

BB_SCHEME_REGISTRATION("Velmor Multiple Partition V2 style", 0xDD, kFile, BBMgr_VelmorMPF_V2::Construct)

BadBlockMgr* BBMgr_VelmorMPF_V2::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_VelmorMPF_V2>(p); }

BBMgr_VelmorMPF_V2::~BBMgr_VelmorMPF_V2() { dbgprintf("BBMgr_VelmorMPF_V2: dtor\n"); }

const PARTITION_TRAITS& BBMgr_VelmorMPF_V2::Traits() const { return kTraits; }

void BBMgr_VelmorMPF_V2::PartitionsRead() {
    BBMgr_PartitionCore::PartitionsRead();
    m_leading_used = 0;
    while (m_leading_used < m_parts.size() && m_parts[m_leading_used].used) ++m_leading_used;
    m_valid_pages.assign(m_parts.size(), 0);
    for (u32 j = kFirstCounted; j < m_leading_used; ++j) {
        char name[48];
        std::snprintf(name, sizeof name, "QMP Partition %u validpagecnt", j + 1);
        SFValueGetPrivate(name, &m_valid_pages[j], 40, kFile);
    }
}

void BBMgr_VelmorMPF_V2::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    mode = DATA_MODE_IMAGE;
    for (u32 j = kFirstCounted; j < m_leading_used; ++j) {
        const BB_PARTITION& p = m_parts[j];
        // A partition without data has no last data block.
        if (p.length == 0 || blk != p.start + p.length - 1) continue;
        const u32 r = m_valid_pages[j] - (p.length - 1) * m_pages_per_blk;
        if (r < page && page < m_pages_per_blk) {
            for (u32 s = 0; s < kSockets; ++s) data[s] = nullptr;
            return;
        }
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
}
