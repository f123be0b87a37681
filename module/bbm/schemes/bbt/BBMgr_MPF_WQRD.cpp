#include "bbm/schemes/bbt/BBMgr_MPF_WQRD.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/Bch13.h"
#include "bbm/codes/Crc.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MPF_WQRD";
const PARTITION_TRAITS kTraits = {kFile,
                                  kReserveTextDut,
                                  kQmpKeys,
                                  PARTITION_SELECT_DATA_ONLY,
                                  PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
constexpr u16 kCrcPreset = 0x4F4E;
constexpr u8 kRecordHead[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr u8 kStatusHead[10] = {0x53, 0x54, 0x41, 0x54, 0, 0, 0x00, 0x01, 0x00, 0x01};
constexpr u32 kStatusZeros = 10;      // bytes 10 .. 15
constexpr u32 kStatusZeros2 = 1266;   // bytes 1266 .. 1269
constexpr u32 kStatusCrc = 2020;
constexpr u32 kRecordPages = 3;
constexpr u32 kStatusPage = 3;
// The layout needs a main area of four 512-byte sectors and spare room for their parities.
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 4 + 14 * 3 + kBch8ParityBytes;
constexpr u32 kPagesInWorkSpace = 8;
}  // namespace

BB_SCHEME_REGISTRATION("Skip MPF WQRD", 0xED, kFile, BBMgr_MPF_WQRD::Construct)

BadBlockMgr* BBMgr_MPF_WQRD::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MPF_WQRD>(p); }

BBMgr_MPF_WQRD::~BBMgr_MPF_WQRD() { dbgprintf("BBMgr_MPF_WQRD: dtor\n"); }

const PARTITION_TRAITS& BBMgr_MPF_WQRD::Traits() const { return kTraits; }

u16 BBMgr_MPF_WQRD::CalcCRC(const u8* data, u32 len) { return Crc16Poly8005(data, len, kCrcPreset); }

void BBMgr_MPF_WQRD::PartitionKeysMore(const PARTITION_KEYS& keys, u32 n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s Partition %u Attribute", keys.prefix, n);
    SFValueGetPrivate(name, &m_attribute[n - keys.firstNumber], 344, kFile);
}

void BBMgr_MPF_WQRD::BlocksSelect() {
    SelectDataOnly();
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, 0, true);
    m_api_p->BlockFlagCommit();
}

void BBMgr_MPF_WQRD::Initialize() {
    BBMgr_PartitionCore::Initialize();
    // The record lists every bad block a socket may keep in 16-bit fields, ahead of its CRC.
    if (m_mainarea_sz_bytes < kMainBytes || m_spare_sz_bytes < kSpareBytes ||
        6 + 2 * static_cast<u64>(m_blk_bad_max) + 2 > m_mainarea_sz_bytes || m_dev_blocks > 0x10000) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Skip MPF WQRD needs pages of at least 2048 + %u bytes for a %u-block record of a device of at most "
                      "65536 blocks, not %u + %u bytes and %u blocks",
                      kSpareBytes, m_blk_bad_max, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 380, kFile, text);
    }
    u8* ws = nullptr;
    const u32 bytes = m_api_p->WorkSpaceGet(&ws);
    if (!ws || bytes / kPagesInWorkSpace < m_page_sz_bytes)
        m_api_p->ErrorThrow(ERR_WORKSPACE_SIZE, 386, kFile, "Work Space not large enough, check Database !!!");
    m_ws_p = ws;
}

bool BBMgr_MPF_WQRD::BadBlocksReadNotify() {
    const bool r = BBMgr_PartitionCore::BadBlocksReadNotify();
    if (!r)
        for (u32 s = 0; s < kSockets; ++s)
            if ((m_live & (1u << s)) && m_map_p[s] && m_map_p[s][0] == kNoBlock) m_map_p[s][0] = 0;
    for (u32 s = 0; m_ws_p && s < kSockets; ++s) PagesBuild(s);
    return r;
}

void BBMgr_MPF_WQRD::PagesBuild(u32 s) {
    const u32 count = m_bad_blk_listed[s];
    u8* rec = RecordPage(s);
    u8* stat = StatusPage(s);
    std::memset(rec, 0xFF, 2 * static_cast<size_t>(m_page_sz_bytes));
    std::memcpy(rec, kRecordHead, sizeof kRecordHead);
    Be16Store(rec + 4, static_cast<u16>(count));
    for (u32 k = 0; k < count; ++k) Be16Store(rec + 6 + 2 * k, static_cast<u16>(m_bad_blk_table_p[s][k].badBlk));
    Le16Store(rec + 6 + 2 * count, CalcCRC(rec, 6 + 2 * count));

    std::memcpy(stat, kStatusHead, sizeof kStatusHead);
    Be16Store(stat + 4, static_cast<u16>(count));
    std::memset(stat + kStatusZeros, 0x00, 6);
    std::memset(stat + kStatusZeros2, 0x00, 4);
    Le16Store(stat + kStatusCrc, CalcCRC(stat, kStatusCrc));

    for (u8* p : {rec, stat}) CalcECC(p, p + m_mainarea_sz_bytes);
}

void BBMgr_MPF_WQRD::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk != 0 || page > kStatusPage || !m_ws_p) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) data[s] = page < kRecordPages ? RecordPage(s) : StatusPage(s);
}
