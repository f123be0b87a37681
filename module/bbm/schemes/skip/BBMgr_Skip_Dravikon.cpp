#include "bbm/schemes/skip/BBMgr_Skip_Dravikon.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Dravikon";
constexpr u32 kMagicStart = 0xCEFAADBAu;  // stored as the bytes CE FA AD BA
constexpr u32 kMagicEnd = 0xAFDEFECAu;    // AF DE FE CA
constexpr u32 kCrcPoly = 0x04C11DB7u;
// Blocks 0 .. kEarlyBlocks-1 may hold at most kEarlyBadMax bad blocks.
constexpr u32 kEarlyBlocks = 4;
constexpr u32 kEarlyBadMax = 2;
// A 2048-byte main area keeps the CRC in spare bytes 1-4 (mark offset 0), any other in spare
// bytes 0-3 (mark offset 5).
constexpr u32 kLargeMainBytes = 2048;
constexpr u32 kSmallPageMarkOffset = 5;
// Table: magic, count, entries, magic.
constexpr u32 kTableFixedBytes = 12;
constexpr u64 kTableBlockLimit = 0x10000;  // block numbers are kept in 16 bits

constexpr std::array<u32, 256> CrcTableMake() {
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kCrcPoly : r << 1;
        t[i] = r;
    }
    return t;
}
constexpr std::array<u32, 256> kCrcTable = CrcTableMake();
}  // namespace

BB_SCHEME_REGISTRATION("Skip Dravikon", 0x27, kFile, BBMgr_Skip_Dravikon::Construct)

BadBlockMgr* BBMgr_Skip_Dravikon::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_Dravikon>(p); }

BBMgr_Skip_Dravikon::~BBMgr_Skip_Dravikon() {
    dbgprintf("BBMgr_Skip_Dravikon: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_list_p[i]) m_api_p->MemFree(m_list_p[i]);
        m_list_p[i] = nullptr;
    }
}

u32 BBMgr_Skip_Dravikon::calc_crc(const u8* data, u32 len) {
    u32 reg = ~Be32Load(data);
    for (u32 k = 4; k < len; ++k) reg = kCrcTable[reg >> 24] ^ ((reg << 8) | data[k]);
    return ~reg;
}

void BBMgr_Skip_Dravikon::Initialize() {
    // Every size and offset of the table counts words as bytes: on a 16-bit bus it would cover
    // half a page, so such devices are refused. The table must hold the longest list a socket
    // keeps and the CRC must lie in the spare area.
    const u32 mainBytes = m_mainarea_sz_bytes;
    const u32 crcEnd = mainBytes == kLargeMainBytes ? 5 : 4;
    if (m_dev_word_size != 1)
        SkipGeometryRefuse(m_api_p, 64, kFile, "Skip Dravikon needs an 8-bit bus; this device has %u bits",
                           m_data_width);
    if (kTableFixedBytes + 4 * static_cast<u64>(m_blk_bad_max) > mainBytes || m_spare_sz_bytes < crcEnd ||
        m_dev_blocks > kTableBlockLimit)
        SkipGeometryRefuse(m_api_p, 68, kFile,
                           "Bad-block table of %u bad blocks does not fit a %u+%u-byte page of a %u-block device",
                           m_blk_bad_max, mainBytes, m_spare_sz_bytes, m_dev_blocks);

    m_magic_start = kMagicStart;
    m_magic_end = kMagicEnd;
    const u32 listBytes = 4 * m_blk_bad_max + 4;
    TablePagesAllocate(75, kFile, "Allocation of Dravikon table Failed.");
    for (u32 i = 0; i < kSockets; ++i) {
        m_list_count[i] = 0;
        if (!m_list_p[i]) m_list_p[i] = static_cast<u32*>(m_api_p->MemAlloc(listBytes));
        if (!m_list_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 79, kFile, "Allocation of Dravikon table Failed.");
        std::memset(m_table_page_p[i], 0xFF, m_page_sz_bytes);
        for (u32 k = 0; k <= m_blk_bad_max; ++k) m_list_p[i][k] = 0xFFFFFFFFu;
    }
    m_bb_mark_offset = mainBytes == kLargeMainBytes ? 0 : kSmallPageMarkOffset;
    BadBlockMgr::Initialize();
}

bool BBMgr_Skip_Dravikon::BadBlocksReadNotify() {
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    // Its own failures count as well: a failure reported as success would let the job run on
    // without a socket.
    const bool mapNoSocketLeft = MapBlocks();
    return noSocketLeft || mapNoSocketLeft;
}

bool BBMgr_Skip_Dravikon::MapBlocks() {
    bool noSocketLeft = false;
    for (u32 i = 0; i < kSockets; ++i) {
        // Only a socket still in the job is failed here, and once.
        bool mayFail = (ActiveDUTMaskGet() & (1u << i)) != 0;
        u32 early = 0;
        const u32 n = m_bad_blk_listed[i] < m_blk_bad_max ? m_bad_blk_listed[i] : m_blk_bad_max;
        for (u32 k = 0; k < n; ++k) {
            const u32 b = m_bad_blk_table_p[i][k].badBlk;
            if (b < kEarlyBlocks && ++early > kEarlyBadMax && mayFail) {
                mayFail = false;
                char text[48];
                std::snprintf(text, sizeof text, "Too many early bad blocks on Skt%u", i);
                m_api_p->EvtLogPost(text);
                if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0)
                    noSocketLeft = true;
            }
            m_list_p[i][k] = b & 0xFFFFu;
        }
        m_list_count[i] = n;
    }
    return noSocketLeft;
}

u32 BBMgr_Skip_Dravikon::TablePageIndex() const { return kTablePage; }

void BBMgr_Skip_Dravikon::TablePagesRefresh() {
    for (u32 i = 0; i < kSockets; ++i) TablePageBuild(i);
}

void BBMgr_Skip_Dravikon::TablePageBuild(u32 i) {
    u8* page = m_table_page_p[i];
    if (!page) return;
    const u32 mainBytes = m_mainarea_sz_bytes;
    const u32 c = m_list_count[i];
    std::memset(page, 0xFF, m_page_sz_bytes);
    Be32Store(page, m_magic_start);
    Le32Store(page + 4, c);
    for (u32 k = 0; k < c; ++k) Le32Store(page + 8 + 4 * k, m_list_p[i][k]);
    Be32Store(page + 8 + 4 * c, m_magic_end);
    const u32 crcAt = m_bb_mark_offset == 0 ? mainBytes + 1 : mainBytes & ~3u;
    Le32Store(page + crcAt, calc_crc(page, mainBytes));
}
