#include "bbm/schemes/mtk/MtkPlacement.h"

#include <algorithm>
#include <cstdio>

namespace MtkPlacement {

void SocketBlocks::Assign(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 devBlocks) {
    m_bad.clear();
    for (u32 k = 0; list && k < listed; ++k) m_bad.push_back(list[k].badBlk);
    std::sort(m_bad.begin(), m_bad.end());
    m_bad.erase(std::unique(m_bad.begin(), m_bad.end()), m_bad.end());
    m_taken.assign(devBlocks, 0);
}

bool SocketBlocks::IsBad(u32 b) const { return std::binary_search(m_bad.begin(), m_bad.end(), b); }

u32 SocketBlocks::BadIn(u32 lo, u32 hi) const {
    if (hi < lo) return 0;
    return static_cast<u32>(std::upper_bound(m_bad.begin(), m_bad.end(), hi) -
                            std::lower_bound(m_bad.begin(), m_bad.end(), lo));
}

u32 SocketBlocks::Skip(u32 from, u32 n, u32 end) const {
    // In 64 bits, so that a walk near the top of the range ends instead of wrapping round.
    u64 v = u64{from} + n;
    u64 lo = from;
    const u64 bound = std::min<u64>(end, m_taken.size());
    while (v < bound) {
        const u32 k = BadIn(static_cast<u32>(lo), static_cast<u32>(v));
        if (k == 0) return static_cast<u32>(v);
        lo = v + 1;
        v += k;
    }
    return kNoBlock;
}

bool SocketBlocks::Place(u32* map, u32 log, u32 b) {
    if (!IsFree(b)) return false;
    map[log] = b;
    m_taken[b] = 1;
    return true;
}

void SocketBlocks::Release(u32* map, u32 log) {
    if (map[log] < m_taken.size()) m_taken[map[log]] = 0;
    map[log] = kNoBlock;
}

u32 PlaceInOrder(SocketBlocks& s, u32* map, u32 first, u32 count, u32 cursor, u32 end) {
    for (u32 j = 0; j < count; ++j) {
        while (cursor < end && s.IsBad(cursor)) ++cursor;
        if (cursor >= end || !s.Place(map, first + j, cursor)) return cursor;
        ++cursor;
    }
    return cursor;
}

u32 ReservedCursor(const u32* map, u32 prevStart, u32 prevSize, u32 prevMax) {
    const u32 from = prevMax ? prevStart : prevStart + prevSize - 1;
    if (prevSize == 0 || map[from] == kNoBlock) return kNoBlock;
    const u64 cursor = u64{map[from]} + (prevMax ? prevMax : 1);
    return cursor < kNoBlock ? static_cast<u32>(cursor) : kNoBlock;
}

void FsAreaPlace(SocketBlocks& s, const FsArea& a, u32* map, FsPlacement& out) {
    out.bad.assign(a.regions, 0);
    out.pattern.assign(a.regions, kNoBlock);
    out.regionOf.assign(a.fsBlocks, a.regions);
    // Cumulative capacities, signed: a region may hold more bad blocks than data blocks.
    std::vector<s64> cap(a.regions);
    s64 sum = 0;
    for (u32 r = 0; r < a.regions; ++r) {
        const u32 start = a.RegionStart(r);
        out.bad[r] = s.BadIn(start, start + FsArea::kRegionBlocks - 1);
        sum += static_cast<s64>(FsArea::kRegionData) - out.bad[r];
        cap[r] = sum;
        const u32 p = s.Skip(start, 0, start + FsArea::kRegionBlocks);
        if (s.Place(map, a.patternFirst + r, p)) out.pattern[r] = p;
    }
    // The counter of a region only grows while its FS blocks come in order; one that would come
    // back to a position handed out already is not placed.
    std::vector<u32> highest(a.regions, 0);
    s64 prev = -1;
    u32 c = 0;
    for (u32 k = 0; k < a.fsBlocks; ++k) {
        const s64 v = a.positions[k];
        u32 n = 0;
        for (u32 r = 0; r < a.regions; ++r)
            if (cap[r] <= v) ++n;
        if (static_cast<s64>(n) > prev) c = 0;
        prev = n;
        ++c;
        out.regionOf[k] = n;
        if (n >= a.regions || c <= highest[n]) continue;
        highest[n] = c;
        const u32 start = a.RegionStart(n);
        s.Place(map, a.fsFirst + k, s.Skip(start, c, start + FsArea::kRegionBlocks));
    }
}

bool FsAreaBadCheck(FlashProgAPI* api, BadBlockMgr::BadBlkTable* const lists[4], const u32 listed[4], u16 active,
                    u64 lo, u64 hi, u32 limit) {
    bool noSocketLeft = false;
    for (u32 i = 0; i < BadBlockMgr::kSockets; ++i) {
        if (!(active & (1u << i))) continue;
        u32 count = 0;
        for (u32 k = 0; k < listed[i]; ++k)
            if (lists[i][k].badBlk >= lo && lists[i][k].badBlk < hi) ++count;
        if (count <= limit) continue;
        char text[100];
        std::snprintf(text, sizeof text, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(count), static_cast<int>(BadBlockMgr::SocketNumChange(i + 1)),
                      static_cast<int>(limit));
        api->EvtLogPost(text);
        if (api->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
    }
    return noSocketLeft;
}

FS_POSITIONS_E FsPositionsCheck(const std::vector<u32>& positions, u32 capacity, u32* at) {
    for (u32 k = 0; k < positions.size(); ++k) {
        *at = k;
        if (positions[k] >= capacity) return FS_POSITION_PAST;
        if (k > 0 && positions[k] <= positions[k - 1]) return FS_POSITION_BACK;
    }
    return FS_POSITIONS_OK;
}

}  // namespace MtkPlacement
