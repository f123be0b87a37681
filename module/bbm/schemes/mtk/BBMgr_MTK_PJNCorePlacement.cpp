// Where every image block goes on each socket: the code area (skipped from block 0, placed
// behind its predecessors' reservations, or on the FMD 5.0 map table's blocks) and the FS area
// (FMD 4.x regions of 256 blocks, or the FMD 5.0 regions' own tables with their reserved
// replacements and mapping-table block).
#include <algorithm>
#include <cstdio>

#include "bbm/schemes/mtk/BBMgr_MTK_PJNCore.h"
#include "ose.h"

namespace {
using MtkPlacement::FsArea;
constexpr u32 kFormat1Gap = 5;          // free blocks before partition 3 in format 1
constexpr u32 kFormat1GapBefore = 3;
constexpr u32 kFormat1ReservedFrom = 4;  // where format 1 looks for the first reserved partition
constexpr u32 kFormat2ReservedFrom = 2;
const char kUnplacedEnd[] = "the blocks its layout gives it";
}  // namespace

bool BBMgr_MTK_PJNCore::SocketFail(u32 i, const char* text) {
    m_api_p->EvtLogPost(text);
    m_socket[i].map.Fill(0xFF);
    m_socket[i].mapIndex.Fill(0xFF);
    return m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0;
}

bool BBMgr_MTK_PJNCore::BadBlocksReadNotify() {
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) return true;
    const u16 active = ActiveDUTMaskGet();
    bool noSocketLeft = false;
    if (m_has_fs && Format() != 1) {
        const u64 capacity = u64{FsArea::kRegionData} * m_region_num;
        // The limit as the format computes it, in 32 bits: one that would wrap is no limit.
        const u32 limit = m_logical_blk_num <= capacity ? static_cast<u32>(capacity - m_logical_blk_num) : 0xFFFFFFFFu;
        noSocketLeft = MtkPlacement::FsAreaBadCheck(m_api_p, m_bad_blk_table_p, m_bad_blk_listed, active, m_FS_Start_P,
                                                    u64{m_FS_Start_P} + u64{FsArea::kRegionBlocks} * m_region_num,
                                                    limit);
    }
    if (noSocketLeft) return true;
    for (u32 i = 0; i < kSockets; ++i) {
        Socket& s = m_socket[i];
        s.map.Fill(0xFF);
        s.mapIndex.Fill(0xFF);
        s.records.clear();
        s.fs = MtkPlacement::FsPlacement();
        // A socket out of the job is not placed: it is never addressed.
        if (!(ActiveDUTMaskGet() & (1u << i))) continue;
        s.blocks.Assign(m_bad_blk_table_p[i], m_bad_blk_listed[i], m_dev_blocks);
        if (Fmd5())
            FMD5MapBlocks(i, noSocketLeft);
        else
            FMD4MapBlocks(i, noSocketLeft);
        if (noSocketLeft) return true;
    }
    return UnplacedSocketsFail(kUnplacedEnd);
}

void BBMgr_MTK_PJNCore::ReservedPlace(u32 i, u32 from, u32 to) {
    Socket& s = m_socket[i];
    for (u32 q = std::max(from, 1u); q < to; ++q) {
        const u32 cursor = MtkPlacement::ReservedCursor(s.map.get(), m_dwPartitionStartBlock[q - 1],
                                                        m_dwPartitionSize[q - 1], m_dwPartitionMaxblocks[q - 1]);
        if (cursor != kNoBlock)
            MtkPlacement::PlaceInOrder(s.blocks, s.map.get(), m_dwPartitionStartBlock[q], m_dwPartitionSize[q], cursor,
                                       m_dev_blocks);
    }
}

u32 BBMgr_MTK_PJNCore::LastProgrammedCode(u32 i) const {
    u32 last = kNoBlock;
    for (u32 k = 0; k < m_num_code_partitions; ++k)
        for (u32 l = m_dwPartitionStartBlock[k]; l < m_dwPartitionStartBlock[k] + m_dwPartitionSize[k]; ++l) {
            const u32 p = Phys(i, l);
            if (p != kNoBlock && m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, l) && (last == kNoBlock || p > last)) last = p;
        }
    return last;
}

void BBMgr_MTK_PJNCore::FMD4MapBlocks(u32 i, bool& noSocketLeft) {
    Socket& s = m_socket[i];
    u32* map = s.map.get();
    const u32 h = m_header_blks;
    const u32 n = m_num_code_partitions;
    auto firstReserved = [&](u32 from) {
        u32 p = from;
        while (p < n && m_dwPartitionMaxblocks[p] == 0) ++p;
        return p;
    };
    if (Format() == 3) {
        MtkPlacement::PlaceInOrder(s.blocks, map, h, m_FS_Start_L - h, 0, m_dev_blocks);
    } else if (Format() == 2) {
        const u32 p = firstReserved(kFormat2ReservedFrom);
        const u32 end = p < n ? m_dwPartitionStartBlock[p] : m_FS_Start_L;
        MtkPlacement::PlaceInOrder(s.blocks, map, h, end - h, 0, m_dev_blocks);
        ReservedPlace(i, p, n);
    } else {
        const u32 p = firstReserved(kFormat1ReservedFrom);
        const u32 end = p < n ? m_dwPartitionStartBlock[p] : m_FS_Start_L;
        const u32 third = m_dwPartitionStartBlock[kFormat1GapBefore];
        MtkPlacement::PlaceInOrder(s.blocks, map, h, third - h, 0, m_dev_blocks);
        // Five good blocks stay free before partition 3.
        const u32 cursor = s.blocks.Skip(0, third - h + kFormat1Gap, m_dev_blocks);
        if (cursor != kNoBlock) MtkPlacement::PlaceInOrder(s.blocks, map, third, end - third, cursor, m_dev_blocks);
        ReservedPlace(i, p, n);
    }
    if (!m_has_fs) return;
    char text[100];
    if (Format() == 1) {
        std::snprintf(text, sizeof text, "Format 3 does not use FMD4x \n");
        if (SocketFail(i, text)) noSocketLeft = true;
        return;
    }
    // The FS area begins at its first block: a code block the job programs on it or past it
    // would share a block with the FS area.
    const u32 last = LastProgrammedCode(i);
    if (last != kNoBlock && last >= m_FS_Start_P) {
        std::snprintf(text, sizeof text, "FS Image start after %d, on DUT%d, currently %d \n",
                      static_cast<int>(m_FS_Start_P), static_cast<int>(SocketNumChange(i + 1)), static_cast<int>(last));
        if (SocketFail(i, text)) noSocketLeft = true;
        return;
    }
    // Code-area blocks the job does not program give the FS area's blocks back.
    for (u32 l = h; l < m_FS_Start_L; ++l)
        if (map[l] != kNoBlock && map[l] >= m_FS_Start_P) s.blocks.Release(map, l);

    if (RulesGet().traces)
        dbgprintf("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", static_cast<int>(m_FS_Start_L),
                  static_cast<int>(m_logical_blk_num), static_cast<int>(m_FS_Start_P));
    const u32 patterns = m_FS_Start_L + m_logical_blk_num;
    const FsArea area{m_FS_Start_P, m_region_num, m_FS_Start_L, m_logical_blk_num, patterns, m_positions.data()};
    MtkPlacement::FsAreaPlace(s.blocks, area, map, s.fs);
    if (!RulesGet().traces) return;
    // The pattern blocks in the order the target's tool makes them: regions without FS blocks
    // before a region that gets some, each region as it gets its first, those after the last.
    u32 made = 0;
    auto trace = [&](const char* kind, u32 r) {
        dbgprintf("%sMake Pattern blk for region%d : %d ==> %d\n", kind, static_cast<int>(r),
                  static_cast<int>(patterns + r), static_cast<int>(s.fs.pattern[r]));
    };
    for (u32 j = 0; j < m_logical_blk_num; ++j) {
        const u32 r = s.fs.regionOf[j];
        if (r >= m_region_num || r < made) continue;
        for (; made < r; ++made) trace("No DATA ", made);
        trace("", made++);
    }
    for (; made < m_region_num; ++made) trace("LAST ", made);
}

void BBMgr_MTK_PJNCore::FMD5MapBlocks(u32 i, bool& noSocketLeft) {
    Socket& s = m_socket[i];
    u32* map = s.map.get();
    u32* index = s.mapIndex.get();
    const u32 n = m_num_code_partitions;
    const u32* start = m_dwPartitionStartBlock;
    const u32* size = m_dwPartitionSize;
    MtkPlacement::PlaceInOrder(s.blocks, map, start[0], size[0], 0, m_dev_blocks);
    // The code partitions after the first go on the map table's blocks, from the one after the
    // block that holds partition 0's last block.
    const u32 table = static_cast<u32>(m_code_table.size());
    u64 remap = table;
    const u32 last0 = size[0] ? map[start[0] + size[0] - 1] : kNoBlock;
    for (u32 j = 0; j < table && last0 != kNoBlock; ++j)
        if (m_code_table[j] == last0) {
            remap = u64{j} + 1;
            break;
        }
    for (u32 q = 1; q < n; ++q) {
        if (q >= 2 && m_dwPartitionMaxblocks[q - 1]) {
            const u32 at = index[start[q - 1]];
            remap = at == kNoBlock ? table : u64{at} + m_dwPartitionMaxblocks[q - 1];
        }
        if (m_partitions > kFormat1GapBefore && u64{start[q - 1]} + size[q - 1] == start[kFormat1GapBefore])
            remap += kFormat1Gap;
        for (u32 l = start[q]; l < start[q] + size[q]; ++l) {
            while (remap < table) {
                const u32 b = m_code_table[static_cast<size_t>(remap)];
                if (b >= m_dev_blocks)
                    Refuse(__LINE__, "Map Table Offset: image map table entry %llu (%u) names a block past the device's %u "
                                     "blocks",
                           static_cast<unsigned long long>(remap), b, m_dev_blocks);
                if (s.blocks.IsFree(b)) break;
                ++remap;
            }
            if (remap >= table) break;
            s.blocks.Place(map, l, m_code_table[static_cast<size_t>(remap)]);
            index[l] = static_cast<u32>(remap++);
        }
        // Its first block, which carries the block table, goes on the last position; the data
        // blocks start on the first.
        if (RulesGet().imageKinds && (m_dwPartitionAttribute[q] & kAttrFirstLast) && size[q] > 1) {
            u32* const first = map + start[q];
            std::rotate(first, first + size[q] - 1, first + size[q]);
            u32* const firstIndex = index + start[q];
            std::rotate(firstIndex, firstIndex + size[q] - 1, firstIndex + size[q]);
        }
    }
    if (m_has_fs) Fmd5FsPlace(i, noSocketLeft);
}

void BBMgr_MTK_PJNCore::Fmd5FsPlace(u32 i, bool& noSocketLeft) {
    Socket& s = m_socket[i];
    u32* map = s.map.get();
    const bool traces = RulesGet().traces;
    char text[100];
    for (u32 r = 0; r < m_regions.size(); ++r) {
        const Region& g = m_regions[r];
        const Fmd5RegionHeader& h = g.header;
        u32 rvd[Fmd5RegionHeader::kGroups];
        std::fill_n(rvd, Fmd5RegionHeader::kGroups, h.rvdBlkStartAddr);
        for (u32 d = 0; d < h.dataBlkNum; ++d) {
            const u32 l = g.DataFirst() + d;
            const u32 group = Fmd5RegionHeader::EntryGroup(g.table[d]);
            u32 b = Fmd5RegionHeader::EntryBlock(g.table[d]);
            // A bad or taken block gives its place to its group's next reserved entry; every
            // step is recorded, the last one tells the target where the data went.
            while (!s.blocks.IsFree(b)) {
                u32& k = rvd[group];
                while (k < h.physicalBlkNum && Fmd5RegionHeader::EntryGroup(g.table[k]) != group) ++k;
                if (k >= h.physicalBlkNum) break;
                b = Fmd5RegionHeader::EntryBlock(g.table[k]);
                s.records.push_back(Record{r, d, group, k / h.groupNum});
                ++k;
            }
            s.blocks.Place(map, l, b);
            if (r == 0 && d == 0 && Format() != 1 && map[l] != kNoBlock && map[l] < m_FS_Start_P) {
                std::snprintf(text, sizeof text, "FS Image start after %d, on DUT%d, currently %d \n",
                              static_cast<int>(m_FS_Start_P), static_cast<int>(SocketNumChange(i + 1)),
                              static_cast<int>(map[l]));
                if (SocketFail(i, text)) noSocketLeft = true;
                return;
            }
        }
        // The mapping table takes the highest good group-0 entry above group 0's reserved cursor.
        bool placed = false;
        for (u32 k = h.physicalBlkNum; k-- > rvd[0] + 1 && !placed;) {
            if (traces) dbgprintf("remap_idx = %d  RvdBlkIdx[0]  = %d \n", static_cast<int>(k), static_cast<int>(rvd[0]));
            if (Fmd5RegionHeader::EntryGroup(g.table[k]) != 0) continue;
            placed = s.blocks.Place(map, g.MapBlock(), Fmd5RegionHeader::EntryBlock(g.table[k]));
        }
        if (!placed) {
            std::snprintf(text, sizeof text, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                          static_cast<int>(SocketNumChange(i + 1)));
            if (SocketFail(i, text)) noSocketLeft = true;
            return;
        }
        if (traces)
            dbgprintf("FS map block : m_dwBlockMap[%d][%d] = %d  \n", static_cast<int>(i), static_cast<int>(g.MapBlock()),
                      static_cast<int>(map[g.MapBlock()]));
    }
}
