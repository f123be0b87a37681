#include "bbm/schemes/mtk/BBMgr_MTK_FDM45.h"

#include <algorithm>

#include "bbm/codes/MtkEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_FDM45";
const BBMgr_MTKFileTransCore::Names kNames{"MTK NAND FDM 4.5", kFile, "Max blocks", false};
// The reserved placement begins its search at partition 3 (index 2).
constexpr u32 kReservedSearchFrom = 2;
// Pages of partition 2's first block in the reserved form.
constexpr u32 kFotaHeaderPage = 0;
constexpr u32 kListPage = 1;
constexpr u32 kPartitionPage = 2;
}  // namespace

BB_SCHEME_REGISTRATION("MTK NAND FDM 4.5", 0x9D, kFile, BBMgr_MTK_FDM45::Construct)

BadBlockMgr* BBMgr_MTK_FDM45::Construct(BB_SCHEME_PARAMS* p) {
    BadBlockMgr* s = SchemeBuild<BBMgr_MTK_FDM45>(p);
    dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    return s;
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() { dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

const BBMgr_MTKFileTransCore::Names& BBMgr_MTK_FDM45::NamesGet() const { return kNames; }

void BBMgr_MTK_FDM45::KeysRead() {
    static const char* const kKinds[] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
    PartitionKeysRead(kKinds, 5, [](Partition& p, u32 kind, u32 v) {
        u32* const fields[] = {&p.start, &p.size, &p.codeFlag, &p.mark, &p.maxBlocks};
        *fields[kind] = v;
    });
    SFValueGetPrivate("Version", &m_version, __LINE__, kFile);
    SFValueGetPrivate("Feature set", &m_feature, __LINE__, kFile);
}

void BBMgr_MTK_FDM45::LayoutCheck() {
    u32 e = kReservedSearchFrom;
    while (e < kPartitions && m_parts[e].codeFlag == 1) ++e;
    u32 f = kReservedSearchFrom;
    while (f < e && m_parts[f].maxBlocks == 0) ++f;
    m_reserved_end = e;
    m_reserved_first = f;
    if (!Reserved() || f == e) return;
    // Each partition of the run is placed behind its predecessor: every one of them must exist.
    for (u32 k = f - 1; k < e; ++k)
        if (!m_parts[k].Used() || m_parts[k].size == 0)
            Refuse(__LINE__, "MTK Partition %u: the reserved code placement needs partitions %u to %u in use, with blocks",
                   k + 1, f, e);
    // The placement ends at partition e: a code partition after it would not be placed at all.
    for (u32 k = e; k < m_codepart_num; ++k)
        if (m_parts[k].Used())
            Refuse(__LINE__, "MTK Partition %u CodeFlag %u ends the reserved code placement: code partition %u would "
                             "not be placed",
                   e + 1, m_parts[e].codeFlag, k + 1);
}

bool BBMgr_MTK_FDM45::ReservedHolds(u32 b) const {
    for (u32 k = m_reserved_first; k < m_reserved_end; ++k)
        if (b >= m_parts[k].start && b < m_parts[k].End()) return true;
    return false;
}

void BBMgr_MTK_FDM45::CodeBlocksDeselect() {
    if (!Reserved() || m_reserved_first == m_reserved_end) return;
    // Blocks between the reserved partitions have no place in the layout.
    const u32 end = std::min(m_fs_start, NumBlocksProgGet());
    for (u32 b = m_parts[m_reserved_first].start; b < end; ++b)
        if (!ReservedHolds(b)) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
}

void BBMgr_MTK_FDM45::CodeAreaMap(u32 i) {
    if (!Reserved() || m_reserved_first == m_reserved_end) {
        BBMgr_MTKFileTransCore::CodeAreaMap(i);
        return;
    }
    Socket& s = m_socket[i];
    u32* map = s.map.get();
    const u32 end = CodeAreaEnd();
    MtkPlacement::PlaceInOrder(s.blocks, map, 0, m_parts[m_reserved_first].start, 0, end);
    for (u32 k = m_reserved_first; k < m_reserved_end; ++k) {
        const Partition& prev = m_parts[k - 1];
        const u32 cursor = MtkPlacement::ReservedCursor(map, prev.start, prev.size, prev.maxBlocks);
        if (cursor != kNoBlock) MtkPlacement::PlaceInOrder(s.blocks, map, m_parts[k].start, m_parts[k].size, cursor, end);
    }
}

MtkPages::MARKER_E BBMgr_MTK_FDM45::MarkerOf(const Partition& p) const {
    if (p.mark == 1) return MtkPages::MARKER_ENFB;
    return p.mark == 2 ? MtkPages::MARKER_RESB : MtkPages::MARKER_NONE;
}

BBMgr_MTKFileTransCore::REBUILD_E BBMgr_MTK_FDM45::CodePageMake(u32 i, u32 blk, u32 page, u8* stream) {
    const bool listBlock = blk == m_parts[1].start;
    if (!Reserved()) {
        if (!listBlock || page != m_pages_per_blk - 1) return BlockListMake(i, blk, page, stream);
        MtkPages::PartitionRecord records[MtkPages::kPartitionRecords];
        PartitionRecordsMake(i, 1, records);
        MtkPages::PartitionPageSet(stream, records, m_codepart_num - 1, 4);
        return REBUILD_NORMAL;
    }
    if (!listBlock || page > kPartitionPage) return BlockListMake(i, blk, page, stream);
    if (page == kFotaHeaderPage) {
        MtkPages::FotaHeaderSet(stream);
        return REBUILD_NO_SPARE;
    }
    if (page == kListPage) {
        MtkPages::RangeRecord records[MtkPages::kListRecords];
        for (u32 j = 0; j < MtkPages::kListRecords; ++j) {
            const u32 k = kReservedSearchFrom + j;
            if (!IsCodePartition(k)) continue;
            const Partition& p = m_parts[k];
            MtkPages::RangeRecord& r = records[j];
            r.present = true;
            r.first = Phys(i, p.start);
            r.last = Phys(i, p.start + p.size - 1);
            r.end = p.maxBlocks ? r.first + p.maxBlocks - 1 : r.last;
        }
        u8 middle[16];
        std::fill_n(middle, sizeof middle, 0xFF);
        MtkPages::ListPageSet(stream, m_codepart_num - 2, records, middle);
        return REBUILD_NORMAL;
    }
    MtkPages::PartitionRecord records[MtkPages::kPartitionRecords];
    PartitionRecordsMake(i, kReservedSearchFrom, records);
    MtkPages::PartitionPageSet(stream, records, m_codepart_num - 2, 4);
    return REBUILD_NORMAL;
}

bool BBMgr_MTK_FDM45::SpareWrite(u8* page, bool fs, u32 value) {
    const MtkEcc::PageGeometry geo{m_page_size, m_spare_size, m_dev_word_size};
    if (m_version == 2) return MtkEcc::SetSpareAreaValues_Ver2(geo, page, m_page_sz_bytes, fs);
    return MtkEcc::SetSpareAreaValues(geo, page, m_page_sz_bytes, fs, static_cast<int>(value));
}
