#include "bbm/schemes/reserved/BBMgr_ReservedPool.h"

#include <cstdio>

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFFu;
}  // namespace

u32 BBMgr_ReservedPool::PoolFirstGet() const {
    return m_reserved_down ? m_reserved_end - m_reserved_blks : m_reserved_start;
}

bool BBMgr_ReservedPool::InPool(u32 blk) const { return blk >= PoolFirstGet() && blk < m_reserved_end; }

void BBMgr_ReservedPool::SettingRefuse(u16 line, const char* text) {
    m_api_p->ErrorThrow(ERR_ALGO_JOB, line, Names().file, text);
}

void BBMgr_ReservedPool::PoolEndCheck(u16 line, const char* text) {
    if (m_reserved_end > m_dev_blocks || m_reserved_end <= m_reserved_blks) SettingRefuse(line, text);
}

void BBMgr_ReservedPool::PoolDeselect() {
    for (u32 b = m_dev_blocks - m_reserved_blks; b < m_dev_blocks; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    // A pool moved below the device's top holds image blocks: they are not programmed, so
    // that no replacement lands on one of them.
    const u32 count = NumBlocksProgGet();
    for (u32 b = PoolFirstGet(); b < m_reserved_end && b < count; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();
}

void BBMgr_ReservedPool::PoolBuffersAllocate(u16 line) {
    PoolBuffersRelease();
    for (u32 i = 0; i < kSockets; ++i) {
        m_mapped[i] = false;
        m_reloc_p[i] = static_cast<u32*>(m_api_p->MemAlloc(4 * m_reserved_blks));
        m_table_page_p[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_reloc_p[i] || !m_table_page_p[i]) SettingRefuse(line, "No Enough memory allocated\n");
    }
}

void BBMgr_ReservedPool::PoolBuffersRelease() {
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_reloc_p[i]) m_api_p->MemFree(m_reloc_p[i]);
        if (m_table_page_p[i]) m_api_p->MemFree(m_table_page_p[i]);
        m_reloc_p[i] = nullptr;
        m_table_page_p[i] = nullptr;
    }
}

BBMgr_ReservedPool::~BBMgr_ReservedPool() { PoolBuffersRelease(); }

u32 BBMgr_ReservedPool::NumBlocksProgGet() {
    const u32 avail = m_dev_blocks - m_reserved_blks;
    return m_image_blocks < avail ? m_image_blocks : avail;
}

u32 BBMgr_ReservedPool::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ReservedPool::Programmed(u32 blk) {
    return blk < NumBlocksProgGet() && !InPool(blk) && m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, blk) == 1;
}

void BBMgr_ReservedPool::PageRangeCheck(u32 blk, u32 page, u16 line) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, line, Names().file, nullptr);
}

void BBMgr_ReservedPool::SocketNotice(u32) {}

bool BBMgr_ReservedPool::BadBlocksReadNotify() {
    for (bool& m : m_mapped) m = false;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    const u16 live = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        SocketNotice(i);
        if (!(live & (1u << i))) continue;
        const u32 listed = m_bad_blk_listed[i];
        const int socket = static_cast<int>(SocketNumChange(i + 1));
        char text[120];
        u32 unplaced = kNoBlock;
        if (listed > m_reserved_blks) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(listed), socket, static_cast<int>(m_reserved_blks));
        } else if ((unplaced = ReplacementsBuild(i)) != kNoBlock) {
            std::snprintf(text, sizeof text, "No good block left in the reserved area for bad block %d on DUT%d\n",
                          static_cast<int>(unplaced), socket);
        } else {
            TablePageBuild(i);
            m_mapped[i] = true;
            continue;
        }
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
    }
    return noSocketLeft;
}

u32 BBMgr_ReservedPool::ListEntryOf(u32 s, u32 blk) const {
    u32 j = 0;
    while (j < m_bad_blk_listed[s] && m_bad_blk_table_p[s][j].badBlk != blk) ++j;
    return j;
}

u32 BBMgr_ReservedPool::Relocated(u32 s, u32 j) const { return m_reloc_p[s][j]; }

void BBMgr_ReservedPool::BlockNumTranslate(u32 logBlk, u32 phys[4]) { BlockNumTranslate(logBlk, phys, 0); }

void BBMgr_ReservedPool::BlockNumTranslate(u32 logBlk, u32 phys[4], u32) {
    for (u32 s = 0; s < kSockets; ++s) {
        if (!m_mapped[s] || InPool(logBlk)) {
            phys[s] = kNoBlock;
            continue;
        }
        const u32 j = ListEntryOf(s, logBlk);
        const u32 p = j < m_bad_blk_listed[s] ? Relocated(s, j) : logBlk;
        if (p != kNoBlock && p >= m_dev_blocks) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 281, Names().file, nullptr);
        phys[s] = p;
    }
}
