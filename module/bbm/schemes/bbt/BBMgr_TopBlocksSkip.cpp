/*
 * Maps image blocks upward past bad blocks and the top image blocks downward onto the highest good
 * blocks. MapsAllocate must come first, then MapsBuild, then MapsUnplacedFail, which drops failed
 * sockets from m_live. An all-ones entry means that the image block has no place.
 */
#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"

#include <algorithm>
#include <vector>

// Finds the depth-th good block counted down from top; the list need not be sorted. With top 2047,
// depth 2 and bad blocks 2047 and 2045, the candidate goes from 2046 to 2045 to 2044 and settles
// there. Signed 64-bit values let it drop below zero without wrapping, and anything under floor
// gives kNoBlock.
u32 ReverseSkipBlock(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 top, u32 depth, u32 floor) {
    if (depth == 0 || depth - 1 > top) return BBMgr_TopBlocksSkip::kNoBlock;
    // Each pass moves the candidate down by the bad blocks between it and the range already
    // passed; it settles once no bad block lies between them.
    s64 phys = static_cast<s64>(top) - (depth - 1);
    s64 hi = top;
    for (;;) {
        u32 k = 0;
        for (u32 e = 0; list && e < listed; ++e)
            if (list[e].badBlk >= phys && list[e].badBlk <= hi) ++k;
        if (k == 0) break;
        hi = phys - 1;
        phys -= k;
        if (phys < static_cast<s64>(floor)) return BBMgr_TopBlocksSkip::kNoBlock;
    }
    return phys < static_cast<s64>(floor) ? BBMgr_TopBlocksSkip::kNoBlock : static_cast<u32>(phys);
}

void BBMgr_TopBlocksSkip::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 s = 0; s < kSockets; ++s) phys[s] = MapAt(s, logBlk);
}

u32 BBMgr_TopBlocksSkip::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_TopBlocksSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_TopBlocksSkip::MapsAllocate(u16 line, const char* file) {
    for (HostArray<u32>& m : m_maps)
        if (m.empty()) m.Make(m_api_p, m_dev_blocks, 0xFF, line, file);
}

void BBMgr_TopBlocksSkip::MapsBuild(u32 forwardEnd, u32 topBlocks) {
    m_live = static_cast<u16>(ActiveDUTMaskGet() & 0xF);
    // These two limits keep the subtraction from wrapping and the upward range clear of the
    // entries filled from the top.
    if (topBlocks > m_dev_blocks) topBlocks = m_dev_blocks;
    if (forwardEnd > m_dev_blocks - topBlocks) forwardEnd = m_dev_blocks - topBlocks;
    for (u32 s = 0; s < kSockets; ++s) {
        HostArray<u32>& map = m_maps[s];
        map.Fill(0xFF);
        if (!(m_live & (1u << s)) || map.empty()) continue;
        const BadBlkTable* list = m_bad_blk_table_p[s];
        const u32 listed = m_bad_blk_listed[s];
        // The lowest block taken from the top is the ceiling for the upward walk. An unplaced top
        // block is all ones and so doesn't lower it.
        u32 lowest = m_dev_blocks;
        for (u32 d = 1; d <= topBlocks; ++d) {
            const u32 p = ReverseSkipBlock(list, listed, m_dev_blocks - 1, d);
            map[m_dev_blocks - d] = p;
            if (p < lowest) lowest = p;
        }
        std::vector<u32> bad;
        for (u32 e = 0; list && e < listed; ++e) bad.push_back(list[e].badBlk);
        std::sort(bad.begin(), bad.end());
        size_t l = 0;
        u64 m = 0;
        // With bad blocks 1 and 2, image block 0 stays at 0, 1 goes to 3 and 2 to 4.
        for (u32 b = 0; b < forwardEnd; ++b, ++m) {
            while (l < bad.size() && bad[l] < m) ++l;
            while (l < bad.size() && bad[l] == m) {
                ++m;
                ++l;
            }
            if (m >= lowest) break;  // the skip only climbs: every later block lies higher
            map[b] = static_cast<u32>(m);
        }
    }
}

// Needs the maps from MapsBuild. True means no socket is left to go on with.
bool BBMgr_TopBlocksSkip::MapsUnplacedFail() {
    const bool noSocketLeft = UnplacedSocketsFail("the blocks below the table blocks");
    MapsKeepActive();
    return noSocketLeft;
}

void BBMgr_TopBlocksSkip::MapsKeepActive() { m_live = static_cast<u16>(m_live & ActiveDUTMaskGet()); }
