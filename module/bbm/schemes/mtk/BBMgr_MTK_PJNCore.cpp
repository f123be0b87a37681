// The PJN layout's settings, the image's map-table header, map table and FMD 5.0 regions as
// Initialize reads and checks them, and the blocks it selects.
#include "bbm/schemes/mtk/BBMgr_MTK_PJNCore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "byteorder.h"
#include "ose.h"

namespace {
using MtkPlacement::FsArea;

constexpr u32 kExHeaderBytes = 128;
constexpr u32 kFmd5RegionsMax = 255;  // the records and the page builder count regions in a byte
}  // namespace

BBMgr_MTK_PJNCore::~BBMgr_MTK_PJNCore() = default;

u32 BBMgr_MTK_PJNCore::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

void BBMgr_MTK_PJNCore::Refuse(u16 line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    JobRefuseV(m_api_p, line, RulesGet().file, format, args);
    va_end(args);
}

u32 BBMgr_MTK_PJNCore::Key(const char* name) {
    // The format's keys are read as they come: an absent one counts as 0.
    u32 v = 0;
    if (!m_api_p->SFValueGet(name, &v)) v = 0;
    return v;
}

void BBMgr_MTK_PJNCore::ImageRead(u64 offset, u8* buf, u32 size, bool mainOnly, const char* field) {
    const MTK_IMAGE_READ_E r = MtkImageRead(m_api_p, m_image, offset, buf, size, mainOnly, true);
    if (r == MTK_IMAGE_READ_IN_SPARE)
        Refuse(__LINE__, "%s: image offset %llu lies in a spare area", field, static_cast<unsigned long long>(offset));
    if (r == MTK_IMAGE_READ_SHORT)
        Refuse(__LINE__, "%s: the image ends before its %u bytes at image offset %llu", field, size,
               static_cast<unsigned long long>(offset));
}

// ---- Initialize -----------------------------------------------------------------------------

void BBMgr_MTK_PJNCore::Initialize() {
    BadBlockMgr::Initialize();
    KeysRead();
    // The boot header fills the first 512 bytes and every other page fits inside them; the
    // writers' bytes must fit the spare.
    std::vector<u8> probe(m_page_sz_bytes, 0xFF);
    if (m_mainarea_sz_bytes < MtkPages::kBootHeaderBytes || !SpareWrite(probe.data(), false, 0) ||
        !SpareWrite(probe.data(), true, 0))
        Refuse(__LINE__, "%s needs pages of at least %u main bytes whose spare holds its ECC (main %u, spare %u bytes)",
               RulesGet().displayName, MtkPages::kBootHeaderBytes, m_mainarea_sz_bytes, m_spare_sz_bytes);
    if (m_has_fs && Fmd5() && Format() == 1) m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
    LayoutCheck();
    for (Socket& s : m_socket) {
        if (s.map.empty()) s.map.Make(m_api_p, m_dev_blocks, 0xFF, __LINE__, RulesGet().file);
        if (Fmd5() && s.mapIndex.empty()) s.mapIndex.Make(m_api_p, m_dev_blocks, 0xFF, __LINE__, RulesGet().file);
        s.page.assign(m_page_sz_bytes, 0xFF);
    }
    if (Fmd5())
        Fmd5CodeTableRead();
    else if (m_has_fs && Format() != 1)
        Fmd4Read();
    m_regions.clear();
    if (m_has_fs && Fmd5()) MakeFSData();
    if (Format() == 1) {
        // The record the boot header and the Ex-Header pages are made from must be in the image.
        u8 rec[kExHeaderBytes];
        ImageRead(u64{m_ex_header0} * m_pages_per_blk * m_page_sz_bytes + m_image.RawOfMain(m_ex_addr), rec,
                  kExHeaderBytes, true, "Ex-Header Block");
    }
    BlocksSelect();
    if (Format() == 1) ImageKindsCheck();
}

void BBMgr_MTK_PJNCore::KeysRead() {
    m_fmd_version = Key("FMD Version");
    m_ecc_version = Key("ECC Version");
    m_Feature = Key("Feature set");
    m_map_table_offset = Key("Map Table Offset");
    if (Format() == 0)
        Refuse(__LINE__, "Feature set %u selects no layout format: its bits 0-1 must be 1, 2 or 3", m_Feature);
    m_has_fs = false;
    m_FS_Start_L = m_dev_blocks;
    m_FS_Start_P = m_fs_phys_blocks = m_region_num = m_logical_blk_num = 0;
    m_ex_header0 = m_ex_header1 = 0;
    m_ex_addr = 0;
    if (Format() == 1) {
        const u32 ex = Key("Ex-Header Block");
        m_ex_header0 = static_cast<u16>(ex);
        m_ex_header1 = static_cast<u16>(ex >> 16);
        m_ex_addr = Key("Ex-Header Addr");
    } else {
        const u32 fs = Key("FielSystem Start Block");
        if (fs != kNotUsed) {
            m_has_fs = true;
            m_FS_Start_L = fs;
            u8 count[4];
            ImageRead(m_map_table_offset, count, 4, false, "Map Table Offset");
            m_logical_blk_num = Le32Load(count);
            m_FS_Start_P = Key("FielSystem Start Physical Block");
            m_fs_phys_blocks = Key("FileSystem Physical number of Blocks");
            m_region_num = m_fs_phys_blocks / FsArea::kRegionBlocks;
        }
    }
    m_partitions = Key("Max Partitions");
    if (m_partitions == 0)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, RulesGet().file, "Image Error: Number of Partitions set to 0.");
    if (m_partitions > kPartitions)
        Refuse(__LINE__, "Max Partitions %u exceeds the %u partitions of the layout", m_partitions, kPartitions);
    m_num_code_partitions = m_partitions;
    for (u32 i = 0; i < m_partitions; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "MTK Partition %u Start", i);
        m_dwPartitionStartBlock[i] = Key(name);
        std::snprintf(name, sizeof name, "MTK Partition %u Size", i);
        m_dwPartitionSize[i] = Key(name);
        std::snprintf(name, sizeof name, "MTK Partition %u Attribute", i);
        m_dwPartitionAttribute[i] = Key(name);
        std::snprintf(name, sizeof name, "MTK Partition %u Max Blks", i);
        m_dwPartitionMaxblocks[i] = Key(name);
        const u32 start = m_dwPartitionStartBlock[i];
        if (start != kNotUsed && start > m_dev_blocks)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, RulesGet().file, "Partition Address exceeds device size.");
        if (Format() == 1 && !m_has_fs && (m_dwPartitionAttribute[i] & kAttrFs)) {
            m_num_code_partitions = i;
            m_has_fs = true;
        }
    }
    m_header_blks = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = m_partitions - m_num_code_partitions;
}

void BBMgr_MTK_PJNCore::LayoutCheck() {
    const u32 n = m_num_code_partitions;
    if (n == 0) Refuse(__LINE__, "MTK Partition 0 Attribute: the first partition is an FS partition: there is no code area");
    // Partitions are the image's images, one after the other: every one in use, each after the
    // one before it, the code partitions below the FS area and all of them in the blocks the
    // scheme programs.
    const u32 programmed = NumBlocksProgGet();
    const u32 codeEnd = std::min(m_FS_Start_L, programmed);
    u64 prevEnd = 0;
    for (u32 k = 0; k < m_partitions; ++k) {
        const u32 start = m_dwPartitionStartBlock[k];
        const u64 end = u64{start} + m_dwPartitionSize[k];
        if (start == kNotUsed) {
            if (k < n) Refuse(__LINE__, "MTK Partition %u Start: code partition %u is not in use", k, k);
            continue;
        }
        if (start < prevEnd)
            Refuse(__LINE__, "MTK Partition %u Start %u lies inside the partition before it, which ends at block %llu", k,
                   start, static_cast<unsigned long long>(prevEnd - 1));
        const u32 limit = k < n ? codeEnd : programmed;
        if (start >= limit || end > limit)
            Refuse(__LINE__, "MTK Partition %u: Start %u and Size %u reach past block %u, the end of its area", k, start,
                   m_dwPartitionSize[k], limit - 1);
        prevEnd = end;
    }
    if (Format() == 1 && n < 4)
        Refuse(__LINE__, "Feature set format 1 needs at least 4 code partitions (the layout has %u)", n);
    // A block table lists every block of its partition on the pages of the partition's first block.
    const u32 perPage = m_mainarea_sz_bytes / 4;
    for (u32 q = 1; q < n; ++q) {
        if (!BlockTableOf(q)) continue;
        const u32 pages = m_pages_per_blk - ((Format() == 1 && (m_dwPartitionAttribute[q] & kAttrTablePage1)) ? 1 : 0);
        if (u64{m_dwPartitionSize[q]} > u64{perPage} * pages)
            Refuse(__LINE__, "MTK Partition %u Size %u: its block table holds %llu entries", q, m_dwPartitionSize[q],
                   static_cast<unsigned long long>(u64{perPage} * pages));
    }
    if (Format() == 1 && u64{m_ex_addr} + kExHeaderBytes > u64{m_mainarea_sz_bytes} * m_pages_per_blk)
        Refuse(__LINE__, "Ex-Header Addr %u: the %u-byte Ex-Header reaches past a block's %u main bytes", m_ex_addr,
               kExHeaderBytes, m_mainarea_sz_bytes * m_pages_per_blk);
    if (!m_has_fs || Fmd5() || Format() == 1) return;

    // FMD 4.x: the FS blocks and their pattern blocks after them, the regions on the device.
    const u64 capacity = u64{FsArea::kRegionData} * m_region_num;
    if (m_logical_blk_num > capacity)
        Refuse(__LINE__, "Map Table Offset: the image map table's %u FS blocks exceed the %llu that %u regions hold",
               m_logical_blk_num, static_cast<unsigned long long>(capacity), m_region_num);
    if (u64{m_FS_Start_P} + u64{FsArea::kRegionBlocks} * m_region_num > m_dev_blocks)
        Refuse(__LINE__, "FileSystem Physical number of Blocks %u from FielSystem Start Physical Block %u reach past the "
                         "device's %u blocks",
               m_fs_phys_blocks, m_FS_Start_P, m_dev_blocks);
    if (u64{m_FS_Start_L} + m_logical_blk_num + m_region_num > programmed)
        Refuse(__LINE__, "FielSystem Start Block %u: its %u FS blocks and %u pattern blocks reach past the %u blocks the "
                         "scheme programs",
               m_FS_Start_L, m_logical_blk_num, m_region_num, programmed);
    if (m_map_table_offset < m_page_sz_bytes)
        Refuse(__LINE__, "Map Table Offset %u leaves no pattern page before the map table", m_map_table_offset);
}

void BBMgr_MTK_PJNCore::Fmd4Read() {
    m_pattern_data.assign(m_page_sz_bytes, 0xFF);
    // The pattern page is an image page: it stays in the image's order until it is rebuilt.
    if (MtkImageRead(m_api_p, m_image, m_map_table_offset - m_page_sz_bytes, m_pattern_data.data(), m_page_sz_bytes,
                     false, false) != MTK_IMAGE_READ_OK)
        Refuse(__LINE__, "Map Table Offset %u: the image does not hold the pattern page before it", m_map_table_offset);
    std::vector<u8> raw(4 * static_cast<size_t>(m_logical_blk_num));
    ImageRead(u64{m_map_table_offset} + 4, raw.data(), static_cast<u32>(raw.size()), false, "Map Table Offset");
    m_positions.resize(m_logical_blk_num);
    for (u32 j = 0; j < m_logical_blk_num; ++j) m_positions[j] = Le32Load(raw.data() + 4 * j);
    u32 j = 0;
    const u32 capacity = FsArea::kRegionData * m_region_num;
    const MtkPlacement::FS_POSITIONS_E problem = MtkPlacement::FsPositionsCheck(m_positions, capacity, &j);
    if (problem == MtkPlacement::FS_POSITION_PAST)
        Refuse(__LINE__, "Map Table Offset: image map table entry %u (%u) lies past the %u positions of the FS regions",
               j, m_positions[j], capacity);
    if (problem == MtkPlacement::FS_POSITION_BACK)
        Refuse(__LINE__, "Map Table Offset: image map table entry %u (%u) does not follow entry %u (%u) in ascending "
                         "order",
               j, m_positions[j], j - 1, m_positions[j - 1]);
}

void BBMgr_MTK_PJNCore::Fmd5CodeTableRead() {
    // The table has no count of its own: it names physical blocks, so it holds at most one
    // entry per device block, and it ends where the image ends.
    m_code_table.clear();
    const u64 first = u64{m_map_table_offset} + 4;
    for (u32 j = 0; j < m_dev_blocks; ++j) {
        u8 e[4];
        if (MtkImageRead(m_api_p, m_image, m_image.RawOfMain(first + 4 * u64{j}), e, 4, true, true) != MTK_IMAGE_READ_OK)
            break;
        m_code_table.push_back(Le32Load(e));
    }
}

void BBMgr_MTK_PJNCore::MakeFSData() {
    if (RulesGet().traces) dbgprintf("BBMgr_MTK_PJN: MakeFSData\n");
    struct Disk {
        u32 start, blocks;
    };
    std::vector<Disk> disks;
    if (Format() == 1) {
        for (u32 k = m_num_code_partitions; k < m_partitions; ++k)
            if (m_dwPartitionStartBlock[k] != kNotUsed && m_dwPartitionSize[k])
                disks.push_back({m_dwPartitionStartBlock[k], m_dwPartitionSize[k]});
    } else if (m_logical_blk_num) {
        disks.push_back({m_FS_Start_L, m_logical_blk_num});
    }
    const u64 blockBytes = u64{m_pages_per_blk} * m_page_sz_bytes;
    const u32 programmed = NumBlocksProgGet();
    for (u32 d = 0; d < disks.size(); ++d) {
        const u64 end = u64{disks[d].start} + disks[d].blocks;
        if (end > programmed)
            Refuse(__LINE__, "FS disk %u (blocks %u to %llu) reaches past the %u blocks the scheme programs", d,
                   disks[d].start, static_cast<unsigned long long>(end - 1), programmed);
        u64 b = disks[d].start;
        do {
            Region g;
            g.disk = d;
            g.first = static_cast<u32>(b);
            u8 header[Fmd5RegionHeader::kBytes];
            ImageRead(b * blockBytes, header, sizeof header, false, "FS region header");
            g.header = Fmd5RegionHeader::Decode(header);
            const Fmd5RegionHeader& h = g.header;
            if (const char* problem = h.Problem(m_dev_blocks))
                Refuse(__LINE__, "FS region at block %u: %s", g.first, problem);
            // The mapping table takes one block.
            if (h.mappingTableSize > m_mainarea_sz_bytes * m_pages_per_blk)
                Refuse(__LINE__, "FS region at block %u: mapping_table_size %u exceeds its block's %u main bytes", g.first,
                       h.mappingTableSize, m_mainarea_sz_bytes * m_pages_per_blk);
            // In 64 bits: header blocks and DataBlknum near the top of the range must not wrap
            // round into a region that ends before it begins.
            const u64 next = b + h.headerBlocks + h.dataBlkNum + 1;
            if (next > end)
                Refuse(__LINE__, "FS region at block %u: header blocks %u and DataBlknum %u reach past its FS disk's "
                                 "last block %llu",
                       g.first, h.headerBlocks, h.dataBlkNum, static_cast<unsigned long long>(end - 1));
            std::vector<u8> table(4 * static_cast<size_t>(h.physicalBlkNum));
            ImageRead(b * blockBytes + Fmd5RegionHeader::kBytes, table.data(), static_cast<u32>(table.size()), false,
                      "FS region table");
            g.table.resize(h.physicalBlkNum);
            for (u32 k = 0; k < h.physicalBlkNum; ++k) g.table[k] = Le32Load(table.data() + 4 * k);
            u32 entry = 0;
            if (const char* problem = h.TableProblem(g.table.data(), m_dev_blocks, &entry))
                Refuse(__LINE__, "FS region at block %u: region table entry %u %s", g.first, entry, problem);
            m_regions.push_back(std::move(g));
            if (m_regions.size() > kFmd5RegionsMax)
                Refuse(__LINE__, "FS disk %u: more than %u FS regions", d, kFmd5RegionsMax);
            b = next;
        } while (b < end);
    }
    m_region_num = static_cast<u32>(m_regions.size());
}

void BBMgr_MTK_PJNCore::BlocksSelect() {
    for (u32 b = 0; b < m_header_blks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    const u32 programmed = NumBlocksProgGet();
    if (m_has_fs && !Fmd5() && Format() != 1) {
        const u32 patterns = m_FS_Start_L + m_logical_blk_num;
        for (u32 r = 0; r < m_region_num; ++r) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, patterns + r, true);
        for (u32 b = patterns + m_region_num; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    }
    if (m_has_fs && Fmd5()) {
        // The regions' mapping-table and data blocks; their header blocks, and whatever lies
        // between or after the FS disks, are no part of the layout.
        std::vector<u8> held(m_dev_blocks, 0);
        for (const Region& g : m_regions)
            for (u32 b = g.MapBlock(); b < g.End(); ++b) held[b] = 1;
        for (u32 b = m_FS_Start_L; b < programmed; ++b)
            if (!held[b]) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
        for (const Region& g : m_regions) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, g.MapBlock(), true);
    }
    for (u32 k = 0; k < m_num_code_partitions; ++k) {
        const u32 start = m_dwPartitionStartBlock[k];
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, start, true);
        const u32 next = k + 1 < m_num_code_partitions ? m_dwPartitionStartBlock[k + 1] : m_FS_Start_L;
        for (u32 b = start + m_dwPartitionSize[k]; b < next && b < m_dev_blocks; ++b)
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    }
    m_api_p->BlockFlagCommit();
}

void BBMgr_MTK_PJNCore::ImageKindsCheck() {
    const u32 n = m_num_code_partitions;
    m_uimage_idx = -1;
    for (u32 k = 0; k + 1 < n; ++k) {
        const u32 attr = m_dwPartitionAttribute[k];
        if (RulesGet().imageKinds && (attr & kAttrBImage))
            m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, RulesGet().file, "B-Image is not the last code image");
        if (!(attr & kAttrUImage)) continue;
        if (!RulesGet().imageKinds || !LastIs(kAttrBImage))
            m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, RulesGet().file, "U-Image is not the last code image");
        m_uimage_idx = static_cast<int>(k);
    }
}

// ---- Translation --------------------------------------------------------------------------

u32 BBMgr_MTK_PJNCore::Phys(u32 i, u32 log) const {
    const HostArray<u32>& map = m_socket[i].map;
    return log < map.size() ? map[log] : kNoBlock;
}

u32 BBMgr_MTK_PJNCore::B(u32 i, u32 log) const {
    if (!Fmd5()) return Phys(i, log);
    const HostArray<u32>& index = m_socket[i].mapIndex;
    return log < index.size() ? index[log] : kNoBlock;
}

void BBMgr_MTK_PJNCore::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) phys[i] = (active & (1u << i)) ? Phys(i, logBlk) : kNoBlock;
    if (RulesGet().traces && (active & 1u) && phys[0] == kNoBlock)
        dbgprintf("unused %d blk has called\n", static_cast<int>(logBlk));
}
