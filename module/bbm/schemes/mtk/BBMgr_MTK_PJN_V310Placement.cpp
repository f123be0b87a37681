// Where every image block goes on each socket: the re-mark block on the top good block, boot
// region 0 from physical block 0, the later boot regions and the code images on the positions
// of the control information, the FS regions on their region tables' blocks.
//
// A physical block holds one image block at most: once placed it is taken for every later
// search, like a bad block, so that no table of the IM file can put two blocks on one.
#include <algorithm>
#include <cstdio>

#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V310.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_PJN_V310";
}  // namespace

bool BBMgr_MTK_PJN_V310::BadBlocksReadNotify() {
    if (BBMgr_Qualcomm::BadBlocksReadNotify() || m_scanLeftNoSocket) return true;
    m_noSocketLeft = false;
    for (u32 i = 0; i < kSockets; ++i) {
        // A socket out of the job, or failed already, is not placed: it is never addressed.
        if (!(ActiveDUTMaskGet() & (1u << i))) continue;
        Socket& s = m_socket[i];
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
            const u32 b = m_bad_blk_table_p[i][k].badBlk;
            if (b < m_dev_blocks) s.usedFlags[b] = kFlagged;
        }
        if (MakeLastGoodBlockTable(i) && MakeBootRemapTable(i) && MakeCodeRemapTable(i) && MakeFSRemapTable(i))
            continue;
        s.blockMap.Fill(0xFF);
        if (m_noSocketLeft) return true;
    }
    return false;
}

bool BBMgr_MTK_PJN_V310::SocketFail(u32 i, u32 blk) {
    char text[80];
    std::snprintf(text, sizeof text, "Not enough blocks on SKT %d \n", static_cast<int>(SocketNumChange(i + 1)));
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "Image block %u has no place on SKT %d\n", blk,
                  static_cast<int>(SocketNumChange(i + 1)));
    m_api_p->EvtLogPost(text);
    if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) m_noSocketLeft = true;
    return false;
}

void BBMgr_MTK_PJN_V310::Place(Socket& s, u32 blk, u32 phys) {
    s.blockMap[blk] = phys;
    s.usedFlags[phys] = kPlaced;
}

bool BBMgr_MTK_PJN_V310::PositionFree(const Socket& s, u32 pos) const {
    return s.usedFlags[m_ctrlInfo.phyBlkIdx[pos]] == kClear;
}

bool BBMgr_MTK_PJN_V310::PositionFind(const Socket& s, u32& pos) const {
    while (pos < m_ctrlInfo.size && !PositionFree(s, pos)) ++pos;
    return pos < m_ctrlInfo.size;
}

bool BBMgr_MTK_PJN_V310::BadBlockOverNum(u32 i, u32 reserve, u32 blk, u32 pos, u32 end) {
    return reserve == 0 || pos < end || SocketFail(i, blk);
}

bool BBMgr_MTK_PJN_V310::MakeLastGoodBlockTable(u32 i) {
    Socket& s = m_socket[i];
    for (u32 b = m_dev_blocks; b-- > 0;) {
        if (s.usedFlags[b] != kClear) continue;
        s.usedFlags[b] = kFlagged;
        s.blockMap[0] = b;
        return true;
    }
    if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) m_noSocketLeft = true;
    return false;
}

bool BBMgr_MTK_PJN_V310::MakeBootRemapTable(u32 i) {
    Socket& s = m_socket[i];
    const u32 ppb = m_pages_per_blk;
    u32 c = 0;
    for (u32 k = 0; k < m_bootRecords.size(); ++k) {
        const BootRecord& r = m_bootRecords[k];
        // Boot region 0 counts its reservation from its image block; the later ones from the
        // position their first block took.
        u32 end = r.start + r.reserve;
        for (u32 b = r.start; b < r.start + r.count; ++b) {
            u32 phys;
            if (k == 0) {
                while (c < m_dev_blocks && s.usedFlags[c] != kClear) ++c;
                if (c >= m_dev_blocks) return SocketFail(i, b);
                phys = c;
            } else {
                if (!PositionFind(s, c)) return SocketFail(i, b);
                phys = m_ctrlInfo.phyBlkIdx[c];
                if (b == r.start) end = c + r.reserve;
            }
            if (!BadBlockOverNum(i, r.reserve, b, c, end)) return false;
            Place(s, b, phys);
            s.posIndex[b] = c;
            ++c;
        }
        if (k == 0 && r.count != 0) {
            // The later regions go on in the control information after boot region 0's last block.
            const u32 last = s.blockMap[r.start + r.count - 1];
            const u32* idx = m_ctrlInfo.phyBlkIdx.get();
            const u32* hit = std::find(idx, idx + m_ctrlInfo.size, last);
            if (hit != idx + m_ctrlInfo.size) c = static_cast<u32>(hit - idx) + 1;
        }
        Area& a = s.bootArea[k];
        if (k == 0)
            a.first = r.start * ppb;
        else
            a.first = (r.count ? s.posIndex[r.start] : c) * ppb;
        a.last = c * ppb - 1;
        a.end = r.reserve ? a.first + r.reserve * ppb : c * ppb;
        c = a.end / ppb;
    }
    s.layoutPage = m_bootRecords.size() > 1 ? s.bootArea[1].first : 0;
    s.bootEnd = s.bootArea[m_bootRecords.size() - 1].end;
    return true;
}

bool BBMgr_MTK_PJN_V310::MakeCodeRemapTable(u32 i) {
    Socket& s = m_socket[i];
    const u32 ppb = m_pages_per_blk;
    const u32 base = s.bootEnd / ppb;
    s.codeBase = base;
    if (m_codeImageCnt == 0) return true;
    u32 c = base;
    // Image 0's blocks keep their home positions; one whose home is taken goes to the first
    // free position after the image's home range.
    u32 a = base + m_images[0].count;
    u32 prevEnd = 0;
    for (u32 k = 0; k < m_codeImageCnt; ++k) {
        const tImage& r = m_images[k];
        const u32 end = c + r.reserve;
        for (u32 j = 0; j < r.count; ++j) {
            const u32 b = r.start + j;
            if (k == 0) {
                if (c >= m_ctrlInfo.size) return SocketFail(i, b);
                u32 taken = c;
                if (!PositionFree(s, c)) {
                    if (!PositionFind(s, a)) return SocketFail(i, b);
                    taken = a++;
                }
                if (!BadBlockOverNum(i, r.reserve, b, taken, end)) return false;
                Place(s, b, m_ctrlInfo.phyBlkIdx[taken]);
            } else {
                if (!PositionFind(s, c)) return SocketFail(i, b);
                if (!BadBlockOverNum(i, r.reserve, b, c, end)) return false;
                Place(s, b, m_ctrlInfo.phyBlkIdx[c]);
            }
            s.posIndex[b] = c;
            ++c;
            if ((r.attribute & kAttrFirstLast) && j > 0) {
                std::swap(s.blockMap[b], s.blockMap[r.start]);
                std::swap(s.posIndex[b], s.posIndex[r.start]);
            }
        }
        Area& area = s.codeArea[k];
        if (k == 0) {
            area.first = base * ppb;
            c = a;
        } else {
            area.first = prevEnd + 1;
        }
        area.last = c * ppb - 1;
        area.end = r.reserve ? area.first + r.reserve * ppb - 1 : c * ppb - 1;
        c = (area.end + 1) / ppb;
        prevEnd = area.end;
    }
    const tImage& image0 = m_images[0];
    s.image0End = image0.reserve ? base + image0.reserve - 1 : s.codeArea[0].end / ppb;
    return true;
}

void BBMgr_MTK_PJN_V310::MapTableLe16Set(HostArray<u8>& buf, u32 x, u16 v) const {
    // Byte x of the table counts main-area bytes only: it lies in buffered page x / main.
    for (u32 k = 0; k < 2; ++k) {
        const u32 at = x + k;
        u8* page = buf.get() + static_cast<size_t>(at / m_mainarea_sz_bytes) * m_page_sz_bytes;
        m_stream.Set8(page, at % m_mainarea_sz_bytes, static_cast<u8>(v >> (8 * k)));
    }
}

bool BBMgr_MTK_PJN_V310::MakeFSRemapTable(u32 i) {
    dbgprintf("BBMgr_MTK_PJN_V310::MakeFSRemapTable() dut %d Start...\n", static_cast<int>(i));
    Socket& s = m_socket[i];
    const u32 blockMain = m_pages_per_blk * m_mainarea_sz_bytes;
    for (size_t ri = 0; ri < m_regions.size(); ++ri) {
        const FsRegion& g = m_regions[ri];
        const Fmd5RegionHeader& h = g.header;
        const u32 mapFirst = g.MapFirst();
        const u32 dataFirst = g.DataFirst();
        u32 rvd[Fmd5RegionHeader::kGroups];
        std::fill_n(rvd, Fmd5RegionHeader::kGroups, h.rvdBlkStartAddr);

        HostArray<u8>& buf = s.regionBuf[ri];
        GetImageData(mapFirst * m_pages_per_blk * m_page_sz_bytes, buf.get(), static_cast<u32>(buf.size()), false,
                     false, "FS mapping table");
        auto usable = [&](u32 e, u32 group) {
            return Fmd5RegionHeader::EntryGroup(g.table[e]) == group &&
                   s.usedFlags[Fmd5RegionHeader::EntryBlock(g.table[e])] == kClear;
        };
        bool replaced = false;
        for (u32 j = 0; j < h.dataBlkNum; ++j) {
            const u32 blk = dataFirst + j;
            const u32 home = Fmd5RegionHeader::EntryBlock(g.table[j]);
            const u32 group = Fmd5RegionHeader::EntryGroup(g.table[j]);
            if (s.usedFlags[home] == kClear) {
                Place(s, blk, home);
                continue;
            }
            u32 e = rvd[group];
            while (e < h.physicalBlkNum && !usable(e, group)) ++e;
            if (e >= h.physicalBlkNum) return SocketFail(i, blk);
            Place(s, blk, Fmd5RegionHeader::EntryBlock(g.table[e]));
            const u16 rank = static_cast<u16>(e / h.groupNum);
            MapTableLe16Set(buf, Fmd5RegionHeader::RankOffset(j), rank);
            MapTableLe16Set(buf, h.NextRankOffset(group), static_cast<u16>(rank + 1));
            rvd[group] = e + 1;
            replaced = true;
        }
        if (replaced) {
            for (u32 n = 0; n < g.mapBlocks; ++n)
                s.dataLen[mapFirst + n] = std::min(blockMain, h.mappingTableSize - n * blockMain);
        }
        // The mapping table goes on group 0's spares from the table's top down, never into the
        // entries the data blocks' replacements have reached.
        u32 top = h.physicalBlkNum;
        for (u32 n = 0; n < g.mapBlocks; ++n) {
            while (top > rvd[0] && !usable(top - 1, 0)) --top;
            if (top <= rvd[0]) return SocketFail(i, mapFirst + n);
            --top;
            Place(s, mapFirst + n, Fmd5RegionHeader::EntryBlock(g.table[top]));
        }
    }
    return true;
}
