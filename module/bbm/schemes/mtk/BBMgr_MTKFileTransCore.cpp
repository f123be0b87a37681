#include "bbm/schemes/mtk/BBMgr_MTKFileTransCore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/codes/MtkEcc.h"
#include "byteorder.h"
#include "ose.h"

namespace {
using MtkPlacement::FsArea;

const char kCheckMarkKey[] = "Check BB Marker In DataFile";
const char kUnplacedEnd[] = "the end of its area";
// Pattern page: the pattern value at these main-area bytes.
constexpr u32 kPatternValueAt[] = {64, 320};
}  // namespace

BBMgr_MTKFileTransCore::~BBMgr_MTKFileTransCore() = default;

u32 BBMgr_MTKFileTransCore::NumBlocksProgGet() {
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

void BBMgr_MTKFileTransCore::Refuse(u16 line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    JobRefuseV(m_api_p, line, NamesGet().file, format, args);
    va_end(args);
}

u32 BBMgr_MTKFileTransCore::Phys(u32 i, u32 log) const {
    const HostArray<u32>& map = m_socket[i].map;
    return log < map.size() ? map[log] : kNoBlock;
}

// ---- Initialize ---------------------------------------------------------------------------

void BBMgr_MTKFileTransCore::PartitionKeysRead(const char* const* kinds, u32 count,
                                               void (*store)(Partition&, u32, u32)) {
    for (u32 k = 0; k < kPartitions; ++k) {
        Partition& p = m_parts[k];
        p = Partition();
        for (u32 j = 0; j < count; ++j) {
            char name[48];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", k + 1, kinds[j]);
            u32 v = 0;
            SFValueGetPrivate(name, &v, __LINE__, NamesGet().file);
            store(p, j, v);
        }
        if (p.start != kNotUsed && p.start > m_dev_blocks)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, NamesGet().file, "Partition Address exceeds device size.");
    }
}

void BBMgr_MTKFileTransCore::Initialize() {
    BadBlockMgr::Initialize();
    KeysRead();
    const Names& names = NamesGet();

    // The boot header fills the first 512 bytes; every other page fits inside them, and the
    // writer's bytes must fit the spare.
    std::vector<u8> probe(m_page_sz_bytes, 0xFF);
    if (m_mainarea_sz_bytes < MtkPages::kBootHeaderBytes || !SpareWrite(probe.data(), false, 0) ||
        !SpareWrite(probe.data(), true, 0))
        Refuse(__LINE__, "%s needs pages of at least %u main bytes whose spare holds its ECC (main %u, spare %u bytes)",
               names.displayName, MtkPages::kBootHeaderBytes, m_mainarea_sz_bytes, m_spare_sz_bytes);

    FsPartitionFind();
    if (names.traces)
        dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
                  static_cast<int>(m_logical_blk_num), static_cast<int>(m_codepart_num));
    AreaCheck();
    LayoutCheck();
    MapTableRead();
    MarkCheckRefuse();

    for (Socket& s : m_socket) {
        if (s.map.empty()) s.map.Make(m_api_p, m_dev_blocks, 0xFF, __LINE__, names.file);
        s.page.assign(m_page_sz_bytes, 0xFF);
    }
    BlocksSelect();
}

void BBMgr_MTKFileTransCore::FsPartitionFind() {
    u32 k = 0;
    while (k < kPartitions && m_parts[k].codeFlag != 0) ++k;
    // With no FS partition the code area would have no end: nothing would be placed.
    if (k == kPartitions)
        Refuse(__LINE__, "MTK Partition CodeFlag: no partition has CodeFlag 0 (the FS partition; its Start 0x%X "
                         "when there is no FS)",
               kNotUsed);
    m_fs_index = k;
    // The partitions before it are the code partitions, FS image or not.
    m_codepart_num = k;
    const Partition& fs = m_parts[k];
    m_fs_present = fs.Used();
    m_fs_start = m_fs_present ? fs.start : m_dev_blocks;
    m_region_num = m_fs_present ? fs.size / FsArea::kRegionBlocks : 0;
    m_logical_blk_num = m_fs_present ? FsBlocksOf(fs) : 0;
}

void BBMgr_MTKFileTransCore::AreaCheck() {
    const Names& names = NamesGet();
    const u32 programmed = NumBlocksProgGet();
    const u32 codeLimit = std::min(m_fs_start, programmed);
    for (u32 k = 0; k < m_codepart_num; ++k) {
        const Partition& p = m_parts[k];
        if (p.Used() && (p.start >= codeLimit || p.End() > codeLimit))
            Refuse(__LINE__, "MTK Partition %u: Start %u and Size %u reach past block %u, the end of the code area",
                   k + 1, p.start, p.size, codeLimit - 1);
    }
    if (!m_fs_present) return;
    const u32 n = m_fs_index + 1;
    const u64 capacity = u64{FsArea::kRegionData} * m_region_num;
    if (m_logical_blk_num > capacity)
        Refuse(__LINE__, "MTK Partition %u %s: %u FS blocks exceed the %llu that %u regions of %u blocks hold", n,
               names.fsBlocksKey, m_logical_blk_num, static_cast<unsigned long long>(capacity), m_region_num,
               FsArea::kRegionBlocks);
    const u64 areaEnd = u64{m_fs_start} + u64{FsArea::kRegionBlocks} * m_region_num;
    if (areaEnd > m_dev_blocks)
        Refuse(__LINE__, "MTK Partition %u Size: the FS area (blocks %u to %llu) reaches past the device's %u blocks", n,
               m_fs_start, static_cast<unsigned long long>(areaEnd - 1), m_dev_blocks);
    const u64 patternEnd = u64{m_fs_start} + m_logical_blk_num + m_region_num;
    if (patternEnd > programmed)
        Refuse(__LINE__, "MTK Partition %u: the FS area's block %llu lies at or past the %u blocks the scheme programs",
               n, static_cast<unsigned long long>(patternEnd - 1), programmed);
}

void BBMgr_MTKFileTransCore::MapTableRead() {
    m_positions.clear();
    if (!m_fs_present || m_logical_blk_num == 0) return;
    const Names& names = NamesGet();
    const u32 tableBlock = m_fs_start + m_logical_blk_num + m_region_num;
    const u64 offset = u64{tableBlock} * m_pages_per_blk * m_page_sz_bytes;
    const u32 bytes = 4 * m_logical_blk_num;
    std::vector<u8> raw(bytes);
    u8* dst = raw.data();
    if (offset + bytes > 0xFFFFFFFFull || m_api_p->ImageBufGet(static_cast<u32>(offset), &dst, bytes) != bytes)
        Refuse(__LINE__, "MTK Partition %u: the FS map table (block %u, %u entries) lies past the image", m_fs_index + 1,
               tableBlock, m_logical_blk_num);
    // A block begins on a bus word, so the table's stream pairs are the image's.
    m_stream.Reorder(raw.data(), bytes);
    m_positions.resize(m_logical_blk_num);
    for (u32 k = 0; k < m_logical_blk_num; ++k) m_positions[k] = Le32Load(raw.data() + 4 * k);
    // Positions name the blocks of the regions in order: one past them, or one that goes back,
    // would put two FS blocks on one block or outside the area.
    const u32 capacity = FsArea::kRegionData * m_region_num;
    u32 k = 0;
    const MtkPlacement::FS_POSITIONS_E problem = MtkPlacement::FsPositionsCheck(m_positions, capacity, &k);
    if (problem == MtkPlacement::FS_POSITION_PAST)
        Refuse(__LINE__, "%s FS map table entry %u (%u) lies past the %u positions of the FS area's regions",
               names.displayName, k, m_positions[k], capacity);
    if (problem == MtkPlacement::FS_POSITION_BACK)
        Refuse(__LINE__, "%s FS map table entry %u (%u) does not follow entry %u (%u) in ascending order",
               names.displayName, k, m_positions[k], k - 1, m_positions[k - 1]);
}

void BBMgr_MTKFileTransCore::MarkCheckRefuse() {
    // Where a rebuilt page's code covers the first spare word, the device carries a bad-block
    // mark there that the image check and the power-down scan would take for one.
    bool marked = false;
    for (bool fs : {false, true}) {
        if (fs && (!m_fs_present || m_region_num == 0)) continue;
        std::vector<u8> probe(m_page_sz_bytes, 0xFF);
        SpareWrite(probe.data(), fs, 0);
        for (u32 k = 0; k < m_dev_word_size; ++k) marked |= probe[m_mainarea_sz_bytes + k] != 0xFF;
    }
    u32 check = 1;
    if (marked && !(m_api_p->SFValueGet(kCheckMarkKey, &check) && check == 0))
        Refuse(__LINE__, "%s pages carry ECC where \"%s\" looks for bad block marks: set it to 0",
               NamesGet().displayName, kCheckMarkKey);
}

void BBMgr_MTKFileTransCore::BlocksSelect() {
    const bool traces = NamesGet().traces;
    u64 codeEnd = 0;
    for (u32 k = 0; k < m_codepart_num; ++k) {
        if (!m_parts[k].Used()) continue;
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_parts[k].start, true);
        codeEnd = std::max(codeEnd, m_parts[k].End());
    }
    if (m_fs_present) {
        const u32 patterns = m_fs_start + m_logical_blk_num;
        for (u32 r = 0; r < m_region_num; ++r) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, patterns + r, true);
        // The end of the code partition that ends last: one out of order must not lose blocks.
        for (u64 b = codeEnd; b < m_fs_start; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), false);
        if (traces) dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(codeEnd), static_cast<int>(m_fs_start));
        for (u32 b = patterns + m_region_num; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
        if (traces)
            dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(patterns + m_region_num),
                      static_cast<int>(m_dev_blocks));
    }
    CodeBlocksDeselect();
    m_api_p->BlockFlagCommit();
}

// ---- Power-up: the checks and the maps ----------------------------------------------------

bool BBMgr_MTKFileTransCore::BadBlocksReadNotify() {
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    if (m_fs_present) {
        noSocketLeft = MtkPlacement::FsAreaBadCheck(m_api_p, m_bad_blk_table_p, m_bad_blk_listed, ActiveDUTMaskGet(),
                                                    m_fs_start, u64{m_fs_start} + FsArea::kRegionBlocks * m_region_num,
                                                    FsArea::kRegionData * m_region_num - m_logical_blk_num);
    }
    if (noSocketLeft) return true;
    MapBlocks();
    return UnplacedSocketsFail(kUnplacedEnd);
}

void BBMgr_MTKFileTransCore::CodeAreaMap(u32 i) {
    Socket& s = m_socket[i];
    MtkPlacement::PlaceInOrder(s.blocks, s.map.get(), 0, m_fs_start, 0, CodeAreaEnd());
}

void BBMgr_MTKFileTransCore::MapBlocks() {
    const u16 active = ActiveDUTMaskGet();
    const bool traces = NamesGet().traces;
    for (u32 i = 0; i < kSockets; ++i) {
        Socket& s = m_socket[i];
        s.map.Fill(0xFF);
        s.fs = MtkPlacement::FsPlacement();
        // A socket out of the job is not placed: it is never addressed.
        if (!(active & (1u << i))) continue;
        s.blocks.Assign(m_bad_blk_table_p[i], m_bad_blk_listed[i], m_dev_blocks);
        CodeAreaMap(i);
        if (!m_fs_present) continue;
        FsArea area{m_fs_start, m_region_num, m_fs_start, m_logical_blk_num, m_fs_start + m_logical_blk_num,
                    m_positions.data()};
        MtkPlacement::FsAreaPlace(s.blocks, area, s.map.get(), s.fs);
        if (!traces) continue;
        for (u32 r = 0; r < m_region_num; ++r) {
            dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", static_cast<int>(i), static_cast<int>(r),
                      static_cast<int>(s.fs.bad[r]));
            dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(area.patternFirst + r),
                      static_cast<int>(s.fs.pattern[r]));
        }
    }
}

void BBMgr_MTKFileTransCore::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        phys[i] = (active & (1u << i)) ? Phys(i, logBlk) : kNoBlock;
        if (phys[i] == kNoBlock && (active & (1u << i)))
            dbgprintf("unused %d blk in %d has called\n", static_cast<int>(logBlk), static_cast<int>(i));
    }
}

// ---- Pages --------------------------------------------------------------------------------

MtkPages::MARKER_E BBMgr_MTKFileTransCore::MarkerOf(const Partition& p) const {
    return p.mark == 1 ? MtkPages::MARKER_ENFB : MtkPages::MARKER_NONE;
}

void BBMgr_MTKFileTransCore::PartitionRecordsMake(u32 i, u32 first,
                                                  MtkPages::PartitionRecord (&records)[MtkPages::kPartitionRecords]) const {
    for (u32 e = 0; e < MtkPages::kPartitionRecords; ++e) {
        const u32 k = first + e;
        MtkPages::PartitionRecord& r = records[e];
        r = MtkPages::PartitionRecord();
        if (k >= kPartitions) continue;
        // A partition not in use has no block, as one past the code area has none.
        r.block = IsCodePartition(k) ? Phys(i, m_parts[k].start) : 0;
        r.marker = MarkerOf(m_parts[k]);
    }
}

BBMgr_MTKFileTransCore::REBUILD_E BBMgr_MTKFileTransCore::BlockListMake(u32 i, u32 blk, u32 page, u8* stream) {
    for (u32 k = 0; k < m_codepart_num; ++k) {
        const Partition& p = m_parts[k];
        if (!p.Used() || p.start != blk || p.codeFlag != 1 || p.mark != 1) continue;
        // Entry g is the block after the first one by g + 1: the last names the block that
        // follows the partition.
        const bool made = MtkPages::BlockListPageSet(stream, page, 0, m_page_size / 4, p.size,
                                                     [&](u32 g) { return Phys(i, p.start + 1 + g); });
        return made ? REBUILD_NORMAL : REBUILD_NONE;
    }
    return REBUILD_NONE;
}

BBMgr_MTKFileTransCore::REBUILD_E BBMgr_MTKFileTransCore::PageMake(u32 i, u32 blk, u32 page, u8* stream,
                                                                 u32& fsValue) {
    if (blk < m_fs_start) {
        if (blk != 0 || page != 0) return CodePageMake(i, blk, page, stream);
        u16 blocks[MtkPages::kBootHeaderBlocks];
        for (u32 j = 1; j <= MtkPages::kBootHeaderBlocks; ++j)
            blocks[j - 1] = static_cast<u16>(j < m_parts[0].size ? Phys(i, j) : 0);
        MtkPages::BootHeaderBlocksSet(stream, blocks);
        return REBUILD_NORMAL;
    }
    const u32 patterns = m_fs_start + m_logical_blk_num;
    if (page != 0 || blk < patterns || blk - patterns >= m_region_num) return REBUILD_NONE;
    const u32 r = blk - patterns;
    const u32 bad = m_socket[i].fs.bad[r];
    fsValue = bad + FsArea::kPatternBase;
    for (u32 at : kPatternValueAt) Le32Store(stream + at, fsValue);
    if (NamesGet().traces)
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", static_cast<int>(i), static_cast<int>(r),
                  static_cast<int>(bad), static_cast<int>(fsValue));
    return REBUILD_NORMAL;
}

void BBMgr_MTKFileTransCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    const u8* image = data[0];
    const u16 active = ActiveDUTMaskGet();
    u8* built[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(active & (1u << i)) || Phys(i, blk) == kNoBlock) continue;
        u8* p = m_socket[i].page.data();
        std::memcpy(p, image, m_page_sz_bytes);
        m_stream.Reorder(p, m_page_sz_bytes);
        u32 fsValue = 0;
        const bool fs = blk >= m_fs_start;
        const REBUILD_E r = PageMake(i, blk, page, p, fsValue);
        // Whether a page is rebuilt depends on the block and page alone: the same for every socket.
        if (r == REBUILD_NONE) return;
        if (r == REBUILD_NORMAL) SpareWrite(p, fs, fsValue);
        m_stream.Reorder(p, m_page_sz_bytes);
        built[i] = p;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) data[i] = built[i];
}
