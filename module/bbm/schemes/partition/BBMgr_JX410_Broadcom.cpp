#include "bbm/schemes/partition/BBMgr_JX410_Broadcom.h"

#include <algorithm>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_JX410_Broadcom";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
constexpr u64 kWindowXor = 0x1FC00000;
constexpr u64 kWindowBytes = 0x20000000;
constexpr u64 k128MiB = 0x08000000;
constexpr u64 k256MiB = 0x10000000;

// Counts the blocks of an ascending list that lie in [lo, hi].
u32 CountIn(const std::vector<u32>& list, u32 lo, u32 hi) {
    return static_cast<u32>(std::upper_bound(list.begin(), list.end(), hi) - std::lower_bound(list.begin(), list.end(), lo));
}
}  // namespace

BB_SCHEME_REGISTRATION("BroadCom XOR Remapping", 0x56, kFile, BBMgr_JX410_Broadcom::Construct)

BadBlockMgr* BBMgr_JX410_Broadcom::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_JX410_Broadcom>(p); }

BBMgr_JX410_Broadcom::~BBMgr_JX410_Broadcom() { dbgprintf("BBMgr_JX410_Broadcom: dtor\n"); }

const PARTITION_TRAITS& BBMgr_JX410_Broadcom::Traits() const { return kTraits; }

u64 BBMgr_JX410_Broadcom::BlockBytes() const { return u64{m_mainarea_sz_bytes} * m_pages_per_blk; }

u32 BBMgr_JX410_Broadcom::WindowBlocksGet() const {
    const u64 b = BlockBytes();
    return b ? static_cast<u32>(kWindowBytes / b) : 0;
}

u64 BBMgr_JX410_Broadcom::DeviceToWindow(u64 b) const {
    return (((b * BlockBytes()) ^ kWindowXor) - m_dwStartOffset) / BlockBytes();
}

u64 BBMgr_JX410_Broadcom::WindowToDevice(u64 m) const {
    return ((m * BlockBytes() + m_dwStartOffset) ^ kWindowXor) / BlockBytes();
}

void BBMgr_JX410_Broadcom::PartitionsRead() {
    BBMgr_PartitionCore::PartitionsRead();
    // The flash size in 64 bits, so that a device of 4 GiB or more is not taken for a small one.
    const u64 flash = BlockBytes() * m_dev_blocks;
    m_dwStartOffset = flash <= k128MiB ? 0x18000000u : flash <= k256MiB ? 0x10000000u : 0;
    dbgprintf("m_dev_blocks = %u, m_dwStartOffset = 0x%4X\n", m_dev_blocks, m_dwStartOffset);
}

bool BBMgr_JX410_Broadcom::SocketChecks(u32 i) {
    m_window[i].clear();
    for (u32 b : SortedBad(i)) m_window[i].push_back(static_cast<u32>(DeviceToWindow(b)));
    std::sort(m_window[i].begin(), m_window[i].end());
    return true;
}

u32 BBMgr_JX410_Broadcom::PartitionBadCount(u32 i, u32 j) {
    return CountIn(InWindow(j) ? m_window[i] : SortedBad(i), m_parts[j].start, m_parts[j].end);
}

void BBMgr_JX410_Broadcom::PartitionPlace(u32 i, u32 j, u32* map) {
    const BB_PARTITION& p = m_parts[j];
    if (!InWindow(j)) {
        PlaceSkipping(map, p, SortedBad(i));
        return;
    }
    PlaceSkipping(map, p, m_window[i]);
    for (u64 k = p.imageStart; k < u64{p.imageStart} + p.mapped && k < m_dev_blocks; ++k) {
        if (map[k] == kNoBlock) continue;
        const u64 d = WindowToDevice(map[k]);
        map[k] = d < m_dev_blocks ? static_cast<u32>(d) : kNoBlock;
    }
}
