#include "bbm/schemes/partition/BBMgr_QD_K418_04.h"

#include <algorithm>
#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QD_K418_04";
const PARTITION_KEYS kKeys = {"QMP", 0, 0, "QMP Max Partitions", false};
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
// The block the target's loader needs good.
constexpr u32 kRequiredGoodBlock = 7;
}  // namespace

BB_SCHEME_REGISTRATION("Quendrix K418 0.4", 0xB6, kFile, BBMgr_QD_K418_04::Construct)

BadBlockMgr* BBMgr_QD_K418_04::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QD_K418_04>(p); }

BBMgr_QD_K418_04::~BBMgr_QD_K418_04() { dbgprintf("BBMgr_QD_K418_04: dtor\n"); }

const PARTITION_TRAITS& BBMgr_QD_K418_04::Traits() const { return kTraits; }

bool BBMgr_QD_K418_04::PartitionFits(u32 i, u32 j) {
    if (j == 0) return true;
    if (!BBMgr_CountedPartitionCore::PartitionFits(i, j)) return false;
    const std::vector<u32>& bad = SortedBad(i);
    if (!std::binary_search(bad.begin(), bad.end(), kRequiredGoodBlock)) return true;
    char text[48];
    std::snprintf(text, sizeof text, "Block#7 is bad on DUT%d \n", static_cast<int>(SocketNumChange(i + 1)));
    SocketFail(i, text);
    return false;
}

void BBMgr_QD_K418_04::PartitionPlace(u32 i, u32 j, u32* map) {
    if (j != 0) {
        BBMgr_CountedPartitionCore::PartitionPlace(i, j, map);
        return;
    }
    const BB_PARTITION& p = m_parts[0];
    const std::vector<u32>& bad = SortedBad(i);
    for (u64 t = 0; t < p.mapped; ++t) {
        const u64 k = u64{p.imageStart} + t, m = u64{p.start} + t;
        if (k >= m_dev_blocks || m >= m_dev_blocks) break;
        if (!std::binary_search(bad.begin(), bad.end(), static_cast<u32>(m))) map[k] = static_cast<u32>(m);
    }
}
