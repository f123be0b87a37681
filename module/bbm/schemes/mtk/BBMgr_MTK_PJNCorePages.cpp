// The pages the PJN layout rebuilds per socket, in the target's byte stream: the boot header,
// the list header, space and list pages, the block tables, the Ex-Header (format 1), the FMD
// 5.0 mapping tables and the FMD 4.x pattern pages, each with its spare code.
#include <algorithm>
#include <cstring>

#include "bbm/schemes/mtk/BBMgr_MTK_PJNCore.h"
#include "byteorder.h"
#include "ose.h"

namespace {
using MtkPlacement::FsArea;
constexpr u32 kPatternValueAt[] = {64, 320};
constexpr u32 kExHeaderBytes = 128;
constexpr u32 kExHeaderWords = 32;
constexpr u32 kExHeaderBlocksAt = 32;  // ten block numbers of partition 1
constexpr u32 kExHeaderBlocks = 10;
constexpr u32 kExHeaderLastAt = 72;
constexpr u32 kBootExHeaderAt = 24;   // each boot-header copy folds the Ex-Header in here
constexpr u32 kListBlockAt = 8;       // the list page's first record's block field
constexpr u32 kHeaderPages = 3;       // list header, space and list page
}  // namespace

bool BBMgr_MTK_PJNCore::SpareWrite(u8* page, bool fs, u32 value) {
    const MtkEcc::PageGeometry geo{m_page_size, m_spare_size, m_dev_word_size};
    MtkEcc::SpareRules rules;
    rules.largeByBytes = true;
    rules.fsAllSectors = true;
    rules.fsValue = !Fmd5();
    if (m_ecc_version == 2) return MtkEcc::SetSpareAreaValues_Ver2(geo, page, m_page_sz_bytes, fs, rules);
    return MtkEcc::SetSpareAreaValues(geo, page, m_page_sz_bytes, fs, static_cast<int>(value), rules);
}

bool BBMgr_MTK_PJNCore::BlockTableOf(u32 k) const {
    const u32 attr = m_dwPartitionAttribute[k];
    return (attr & kAttrBlockTable) || (RulesGet().imageKinds && Format() == 1 && (attr & kAttrFirstLast));
}

BBMgr_MTK_PJNCore::PAGE_E BBMgr_MTK_PJNCore::PageKind(u32 i, u32 blk, u32 page, u32& which) const {
    const u32 n = m_num_code_partitions;
    const u32* start = m_dwPartitionStartBlock;
    if (blk == start[0] && page == 0) return PAGE_BOOT;
    if (blk < m_FS_Start_L) {
        u32 listBlock = kNotUsed, tablesFrom = 0;
        if (Format() == 3) {
            if (n > 1 && blk == start[1] && page == m_pages_per_blk - 1) return PAGE_LIST;
            tablesFrom = 2;
        } else {
            if (Format() == 1 && (blk == m_ex_header0 || blk == m_ex_header1)) {
                const u32 a = m_ex_addr / m_mainarea_sz_bytes;
                const u32 b = (m_ex_addr + kExHeaderBytes - 1) / m_mainarea_sz_bytes;
                return page == a || page == b ? PAGE_EX_HEADER : PAGE_IMAGE;
            }
            const u32 k = Format() == 2 ? 1 : 2;
            if (n > k) listBlock = start[k];
            tablesFrom = Format() == 2 ? 3 : 4;
        }
        if (blk == listBlock && page < kHeaderPages) return page == 0 ? PAGE_LIST_HEADER : page == 1 ? PAGE_SPACE : PAGE_LIST;
        for (u32 q = tablesFrom; q < n; ++q)
            if (start[q] == blk && BlockTableOf(q)) {
                which = q;
                return PAGE_BLOCK_TABLE;
            }
        return PAGE_IMAGE;
    }
    if (!Fmd5()) {
        const u32 patterns = m_FS_Start_L + m_logical_blk_num;
        if (Format() == 1 || page != 0 || blk < patterns || blk - patterns >= m_region_num) return PAGE_IMAGE;
        which = blk - patterns;
        return PAGE_PATTERN;
    }
    for (u32 r = 0; r < m_regions.size(); ++r) {
        if (m_regions[r].MapBlock() != blk) continue;
        if (u64{page} * m_mainarea_sz_bytes >= m_regions[r].header.mappingTableSize) return PAGE_IMAGE;
        // Format 1 always writes its mapping tables; formats 2 and 3 write one where a data block
        // of its region went to a replacement, so that the device's table says where it is.
        const std::vector<Record>& recs = m_socket[i].records;
        const bool moved = std::any_of(recs.begin(), recs.end(), [r](const Record& x) { return x.region == r; });
        if (Format() != 1 && !moved) return PAGE_IMAGE;
        which = r;
        return PAGE_MAP_TABLE;
    }
    return PAGE_IMAGE;
}

void BBMgr_MTK_PJNCore::BootHeaderMake(u32 i, u8* s) {
    if (RulesGet().traces) dbgprintf("blk == 0 &&  page_num == 0\n");
    const u32 first = m_dwPartitionStartBlock[0];
    // The blocks that follow partition 0's first one inside partition 0.
    const u64 bound = m_num_code_partitions > 1 ? m_dwPartitionStartBlock[1] : u64{first} + m_dwPartitionSize[0];
    u16 blocks[MtkPages::kBootHeaderBlocks];
    for (u32 t = 1; t <= MtkPages::kBootHeaderBlocks; ++t)
        blocks[t - 1] = static_cast<u16>(u64{first} + t < bound ? Phys(i, first + t) : 0);
    MtkPages::BootHeaderBlocksSet(s, blocks);
    if (Format() != 1) return;
    u8 rec[kExHeaderBytes];
    ExHeaderRecord(i, m_ex_header0, rec);
    u32 fold = 0;
    for (u32 w = 0; w < kExHeaderWords; ++w) fold ^= Le32Load(rec + 4 * w);
    for (u32 c = 0; c < MtkPages::kBootHeaderCopies; ++c) {
        u8* at = s + MtkPages::kBootHeaderCopyBytes * c + kBootExHeaderAt;
        Le32Store(at, Le32Load(at) ^ fold);
    }
}

void BBMgr_MTK_PJNCore::ListEnd(u32 first, u32& count, u32& end, bool& skipUImage) const {
    const u32 n = m_num_code_partitions;
    count = n - first;
    end = n;
    skipUImage = false;
    if (Format() != 1) return;
    // The last code image, a U-Image (a B-Image in V306), and V306's U-Image before it have
    // ranges of their own: the list and the count leave them out.
    if (RulesGet().imageKinds) {
        if (LastIs(kAttrBImage)) end = n - 1, --count;
        if (UImageApart(end)) --count, skipUImage = true;
    } else if (LastIs(kAttrUImage)) {
        end = n - 1;
        --count;
    }
}

void BBMgr_MTK_PJNCore::ListPageMake(u32 i, u8* s) {
    const u32 f = Format() == 3 ? 1 : 2;
    u32 count = 0, e = 0;
    bool skipUImage = false;
    ListEnd(f, count, e, skipUImage);
    MtkPages::PartitionRecord records[MtkPages::kPartitionRecords];
    u32 copied = kNotUsed;
    for (u32 j = 0; j < MtkPages::kPartitionRecords; ++j) {
        const u32 k = f + j;
        MtkPages::PartitionRecord& r = records[j];
        if (skipUImage && k == static_cast<u32>(m_uimage_idx)) {
            r.keep = true;
            continue;
        }
        const u32 attr = k < m_partitions ? m_dwPartitionAttribute[k] : 0;
        // Format 1's list lies in partition 2 itself, which it does not name.
        const bool named = k < e && !(Format() == 1 && k == f);
        r.block = named ? B(i, m_dwPartitionStartBlock[k]) : 0;
        r.marker = (attr & kAttrBlockTable) ? MtkPages::MARKER_ENFB
                   : (attr & kAttrResb)     ? MtkPages::MARKER_RESB
                                            : MtkPages::MARKER_NONE;
        if (named && (attr & kAttrFirstBlock)) copied = r.block;
    }
    MtkPages::PartitionPageSet(s, records, count, 4);
    if (copied != kNotUsed) Le32Store(s + kListBlockAt, copied);
}

void BBMgr_MTK_PJNCore::SpacePageMake(u32 i, u8* s) {
    const u32 n = m_num_code_partitions;
    const u32 f = Format() == 1 ? 3 : 2;
    u32 count = 0, e = 0;
    bool skipUImage = false;
    const bool kinds = RulesGet().imageKinds;
    ListEnd(f, count, e, skipUImage);
    auto range = [&](u32 k, u8* at) {
        Le32Store(at, B(i, m_dwPartitionStartBlock[k]));
        Le32Store(at + 4, B(i, m_dwPartitionStartBlock[k] + m_dwPartitionSize[k] - 1));
    };
    MtkPages::RangeRecord records[MtkPages::kListRecords];
    for (u32 j = 0; j < MtkPages::kListRecords; ++j) {
        const u32 k = f + j;
        if (k >= e || (skipUImage && k == static_cast<u32>(m_uimage_idx))) continue;
        MtkPages::RangeRecord& r = records[j];
        r.present = true;
        r.first = B(i, m_dwPartitionStartBlock[k]);
        r.last = B(i, m_dwPartitionStartBlock[k] + m_dwPartitionSize[k] - 1);
        r.end = m_dwPartitionMaxblocks[k] ? r.first + m_dwPartitionMaxblocks[k] - 1 : r.last;
    }
    u8 middle[16];
    std::fill_n(middle, sizeof middle, 0xFF);
    if (kinds) {
        // The U-Image that is not the last code image, and the B-Image that is.
        if (UImageApart(e)) range(static_cast<u32>(m_uimage_idx), middle);
        if (LastIs(kAttrBImage)) range(n - 1, middle + 8);
    } else if (LastIs(kAttrUImage)) {
        range(n - 1, middle);
    }
    MtkPages::ListPageSet(s, count, records, middle);
}

bool BBMgr_MTK_PJNCore::BlockTableMake(u32 i, u32 q, u32 page, u8* s) {
    const u32 start = m_dwPartitionStartBlock[q];
    const u32 firstPage = (Format() == 1 && (m_dwPartitionAttribute[q] & kAttrTablePage1)) ? 1 : 0;
    return MtkPages::BlockListPageSet(s, page, firstPage, m_mainarea_sz_bytes / 4, m_dwPartitionSize[q],
                                      [&](u32 x) { return B(i, start + 1 + x); });
}

void BBMgr_MTK_PJNCore::ExHeaderRecord(u32 i, u32 blk, u8* rec) {
    ImageRead(u64{blk} * m_pages_per_blk * m_page_sz_bytes + m_image.RawOfMain(m_ex_addr), rec, kExHeaderBytes, true,
              "Ex-Header Block");
    const u32 start = m_dwPartitionStartBlock[1];
    const u32 first = m_ex_header0 == 0 ? 0 : start;
    const u64 last = u64{start} + m_dwPartitionSize[1] - 1;
    for (u32 j = 0; j < kExHeaderBlocks; ++j)
        if (first + j <= last) Le32Store(rec + kExHeaderBlocksAt + 4 * j, B(i, first + j));
    Le32Store(rec + kExHeaderLastAt, B(i, static_cast<u32>(last)));
}

bool BBMgr_MTK_PJNCore::ExHeaderPageMake(u32 i, u32 blk, u32 page, u8* s) {
    const u32 main = m_mainarea_sz_bytes;
    const u32 a = m_ex_addr / main, o = m_ex_addr % main;
    u8 rec[kExHeaderBytes];
    ExHeaderRecord(i, RulesGet().ownExHeader ? blk : m_ex_header0, rec);
    const u32 head = std::min(kExHeaderBytes, main - o);
    if (page == a)
        std::memcpy(s + o, rec, head);
    else
        std::memcpy(s, rec + head, kExHeaderBytes - head);
    return true;
}

bool BBMgr_MTK_PJNCore::MapTablePageMake(u32 i, u32 r, u32 page, u8* s) {
    const Fmd5RegionHeader& h = m_regions[r].header;
    if (RulesGet().traces)
        dbgprintf("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n",
                  static_cast<int>(m_regions[r].MapBlock()), static_cast<int>(page), static_cast<int>(r));
    // Table byte x lies in this page when it falls in the page's window of the table.
    const u64 lo = u64{page} * m_mainarea_sz_bytes, hi = lo + m_mainarea_sz_bytes;
    auto put = [&](u64 x, u16 v) {
        for (u32 k = 0; k < 2; ++k)
            if (x + k >= lo && x + k < hi) s[x + k - lo] = static_cast<u8>(v >> (8 * k));
    };
    for (const Record& rec : m_socket[i].records) {
        if (rec.region != r) continue;
        put(Fmd5RegionHeader::RankOffset(rec.dataBlock), static_cast<u16>(rec.rank));
        put(h.NextRankOffset(rec.group), static_cast<u16>(rec.rank + 1));
        if (RulesGet().traces)
            dbgprintf("skt = %d, page_num = %d, remap_data_idx = %d, page_data_p = 0x%X%X\n", static_cast<int>(i),
                      static_cast<int>(page), static_cast<int>(rec.dataBlock), rec.rank >> 8, rec.rank & 0xFFu);
    }
    return true;
}

void BBMgr_MTK_PJNCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    u8* image = data[0];
    const u16 active = ActiveDUTMaskGet();
    u8* out[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    bool built = false;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(active & (1u << i)) || Phys(i, blk) == kNoBlock) continue;
        u32 which = 0;
        const PAGE_E kind = PageKind(i, blk, page, which);
        if (kind == PAGE_IMAGE) {
            out[i] = image;
            continue;
        }
        u8* p = m_socket[i].page.data();
        std::memcpy(p, kind == PAGE_PATTERN ? m_pattern_data.data() : image, m_page_sz_bytes);
        m_stream.Reorder(p, m_page_sz_bytes);
        bool rebuilt = true, fs = false;
        u32 value = 0;
        switch (kind) {
        case PAGE_BOOT: BootHeaderMake(i, p); break;
        case PAGE_LIST_HEADER: MtkPages::FotaHeaderSet(p); break;
        case PAGE_SPACE: SpacePageMake(i, p); break;
        case PAGE_LIST: ListPageMake(i, p); break;
        case PAGE_BLOCK_TABLE: rebuilt = BlockTableMake(i, which, page, p); break;
        case PAGE_EX_HEADER: ExHeaderPageMake(i, blk, page, p); break;
        case PAGE_MAP_TABLE: MapTablePageMake(i, which, page, p), fs = true; break;
        case PAGE_PATTERN:
            value = m_socket[i].fs.bad[which] + FsArea::kPatternBase;
            for (u32 at : kPatternValueAt) Le32Store(p + at, value);
            fs = true;
            break;
        case PAGE_IMAGE: break;
        }
        if (!rebuilt) {
            out[i] = image;
            continue;
        }
        // The super-block header keeps the image's spare, its code included.
        if (kind != PAGE_LIST_HEADER) SpareWrite(p, fs, value);
        m_stream.Reorder(p, m_page_sz_bytes);
        out[i] = p;
        built = true;
    }
    if (!built) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) data[i] = out[i];
}
