#include "bbm/schemes/vendor/BBMgr_WK_ZORFS.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BBMgr_WK_ZORFS";
using vendor::kNoBlock;

const u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u32 kEntriesAt = 12;
constexpr u32 kZerosAt = 492;     // 16 bytes of 0x00 after the entries
constexpr u32 kChecksumAt = 508;
constexpr u8 kMapBlockTag = 0xFC;
constexpr u8 kBadBlockTag = 0xF9;
// The map describes R + 2 reserve blocks in its 120 entries.
constexpr u32 kMaxBadBlocks = BBMgr_WK_ZORFS::kMapEntries - 2;
constexpr u32 kPartMaxBadBlocks = 120;
}  // namespace

BB_SCHEME_REGISTRATION("MTK_MTD_MP", 0xD6, kFile, BBMgr_WK_ZORFS::Construct)

BadBlockMgr* BBMgr_WK_ZORFS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_WK_ZORFS>(p); }

BBMgr_WK_ZORFS::BBMgr_WK_ZORFS(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                               u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                               u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_mapSector_p{nullptr, nullptr, nullptr, nullptr},
      m_mapSectorCopy_p{nullptr, nullptr, nullptr, nullptr} {
    dbgprintf("BBMgr_WK_ZORFS: ctor\n");
}

BBMgr_WK_ZORFS::~BBMgr_WK_ZORFS() {
    dbgprintf("BBMgr_WK_ZORFS: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        delete[] m_mapSector_p[i];
        delete[] m_mapSectorCopy_p[i];
    }
}

u32 BBMgr_WK_ZORFS::NumBlocksProgGet() { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }

u32 BBMgr_WK_ZORFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_WK_ZORFS::Initialize() {
    dbgprintf("BBMgr_WK_ZORFS::Initialize()\n");
    BadBlockMgr::Initialize();
    char text[200];
    if (m_page_bytes < kSectorBytes) {
        std::snprintf(text, sizeof text, "MTK_MTD_MP: the %u-byte map sector does not fit a %u-byte page", kSectorBytes,
                      m_page_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 57, kFile, text);
    }
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_mapSector_p[i]) m_mapSector_p[i] = new (std::nothrow) u8[m_page_bytes];
        if (!m_mapSectorCopy_p[i]) m_mapSectorCopy_p[i] = new (std::nothrow) u8[m_page_bytes];
        if (!m_mapSector_p[i] || !m_mapSectorCopy_p[i])
            m_api_p->ErrorThrow(ERR_ASSERT, 63, kFile, "assert failed: m_mapSector_p[i] && m_mapSectorCopy_p[i]");
        std::memset(m_mapSector_p[i], 0xFF, m_page_bytes);
        std::memset(m_mapSectorCopy_p[i], 0xFF, m_page_bytes);
    }
    // The map's zero bytes follow its 120 entries: with more than 118 allowed bad blocks the
    // entries of the top reserve blocks, which hold the first replacements, would be lost.
    if (m_blk_bad_max > kMaxBadBlocks) {
        if (m_blk_bad_max > kPartMaxBadBlocks)
            std::snprintf(text, sizeof text,
                          "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                          static_cast<int>(m_blk_bad_max));
        else
            std::snprintf(text, sizeof text,
                          "ERROR: the map sector describes 120 reserve blocks, so ONLY 118 bad blocks at maximum "
                          "supported!, but currently m_blk_bad_max = #%d\n",
                          static_cast<int>(m_blk_bad_max));
        m_api_p->EvtLogPost(text);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 81, kFile, "Too many bad block allowed");
    }
    const u32 np = NumBlocksProgGet();
    if (np < m_blk_bad_max + 2) {
        std::snprintf(text, sizeof text, "MTK_MTD_MP: image of %u blocks has no room for the 2 map blocks below its %u "
                      "reserve blocks", np, m_blk_bad_max);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 87, kFile, text);
    }
    m_Map_LogBlk_1 = np - m_blk_bad_max - 1;
    m_Map_LogBlk_2 = np - m_blk_bad_max - 2;
    std::snprintf(text, sizeof text,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  static_cast<int>(m_Map_LogBlk_1), static_cast<int>(m_Map_LogBlk_2));
    m_api_p->EvtLogPost(text);
    m_dwReserveStart = m_dev_blocks - m_blk_bad_max - 2;
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_Map_LogBlk_1, true);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_Map_LogBlk_2, true);
    ReserveDeselect();
    m_api_p->BlockFlagCommit();
}

void BBMgr_WK_ZORFS::ReserveDeselect() {
    // Image blocks translated straight through would land on the reserve's replacement and map
    // blocks: they are left out, and an image that holds data there is refused.
    const u32 np = NumBlocksProgGet();
    if (np <= m_dwReserveStart) return;
    const u32 blockBytes = m_pages_per_blk * m_page_bytes;
    std::vector<u8> block(blockBytes);
    u32 first = kNoBlock, last = 0;
    char text[160];
    for (u32 b = m_dwReserveStart; b < np; ++b) {
        if (b == m_Map_LogBlk_1 || b == m_Map_LogBlk_2) continue;
        std::fill(block.begin(), block.end(), 0xFF);
        u8* buf = block.data();
        m_api_p->ImageBufGet(b * blockBytes, &buf, blockBytes);
        for (u8 v : block)
            if (v != 0xFF) {
                std::snprintf(text, sizeof text,
                              "MTK_MTD_MP: image block %u lies in the reserve (blocks %u to %u) and must be empty", b,
                              m_dwReserveStart, m_dev_blocks - 1);
                m_api_p->ErrorThrow(ERR_ALGO_JOB, 117, kFile, text);
            }
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
        if (first == kNoBlock) first = b;
        last = b;
    }
    if (first == kNoBlock) return;
    std::snprintf(text, sizeof text, "Image blocks %u to %u lie in the reserve and are not programmed\n", first, last);
    m_api_p->EvtLogPost(text);
}

bool BBMgr_WK_ZORFS::BadBlocksReadNotify() {
    m_mapped = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 s = m_dwReserveStart;
    BlockNumTranslate_Skip(s + 1, m_Map_PhyBlk_1, s);
    BlockNumTranslate_Skip(s, m_Map_PhyBlk_2, s);
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
              m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
              m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
    // A failed or absent socket gets no map and is left out of every block.
    m_mapped = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i)
        if (m_mapped & (1u << i)) MapSectorsBuild(i);
    return false;
}

void BBMgr_WK_ZORFS::MapSectorsBuild(u32 i) {
    const u32 s = m_dwReserveStart;
    const u32 r = m_blk_bad_max;
    u8* m = m_mapSector_p[i];
    std::memset(m, 0xFF, m_page_bytes);
    std::memcpy(m, kMagic, sizeof kMagic);
    m[4] = 1;
    std::memset(m + 5, 0x00, kEntriesAt - 5);
    for (u32 k = 0; k <= r + 1; ++k) m[kEntriesAt + 4 * k + 3] = 0x00;
    m[kEntriesAt + 4 * (m_Map_PhyBlk_1[i] - s)] = kMapBlockTag;
    m[kEntriesAt + 4 * (m_Map_PhyBlk_2[i] - s)] = kMapBlockTag;

    BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 n = m_bad_blk_listed[i];
    u32 prev = kNoBlock;
    for (u32 j = 0; j < n; ++j) {
        const u32 b = list[j].badBlk;
        if (b >= s) {
            list[j].replaceBlk = b;
            m[kEntriesAt + 4 * (b - s)] = kBadBlockTag;
            continue;
        }
        // Downward from the top, passing over the socket's bad blocks: the list is ascending, so
        // one pass from its end meets them in the order the candidate runs into them.
        u32 c = prev == kNoBlock ? m_dev_blocks - 1 : prev - 1;
        for (u32 k = n; k-- > 0;)
            if (c == list[k].badBlk) --c;
        // Up to the allowed number of bad blocks leaves a good reserve block for each bad one
        // besides the two map blocks.
        if (c < s || c == m_Map_PhyBlk_1[i] || c == m_Map_PhyBlk_2[i])
            ExcErrorMsg(ERR_ASSERT, 164, kFile, "assert failed: replacement inside the reserve");
        list[j].replaceBlk = c;
        prev = c;
        u8* e = m + kEntriesAt + 4 * (c - s);
        e[0] = static_cast<u8>(b);
        e[1] = static_cast<u8>(b >> 8);
        e[2] = static_cast<u8>(b >> 16);
    }
    std::memset(m + kZerosAt, 0x00, kChecksumAt - kZerosAt);
    u32 sum = 0;
    for (u32 k = 0; k < kChecksumAt; k += 4) sum += Le32Load(m + k);
    Le32Store(m + kChecksumAt, sum);

    u8* copy = m_mapSectorCopy_p[i];
    std::memcpy(copy, m, m_page_bytes);
    copy[4] = 0x00;
    Le32Store(copy + kChecksumAt, sum - 1);
    // Built as the target's byte stream; a 16-bit bus carries each byte pair the other way.
    if (m_dev_word_size == 2) {
        BBMgr_SwapEndian(m, m_page_bytes, nullptr, 16);
        BBMgr_SwapEndian(copy, m_page_bytes, nullptr, 16);
    }
}

void BBMgr_WK_ZORFS::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) {
        phys[i] = kNoBlock;
        if (!(m_mapped & (1u << i))) continue;
        phys[i] = logBlk;
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
            if (m_bad_blk_table_p[i][k].badBlk == logBlk) phys[i] = m_bad_blk_table_p[i][k].replaceBlk;
        if (logBlk == m_Map_LogBlk_1) phys[i] = m_Map_PhyBlk_1[i];
        if (logBlk == m_Map_LogBlk_2) phys[i] = m_Map_PhyBlk_2[i];
    }
}

void BBMgr_WK_ZORFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (page != 0 || (blk != m_Map_LogBlk_1 && blk != m_Map_LogBlk_2)) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        const bool mapped = (m_mapped & (1u << s)) != 0;
        data[s] = !mapped ? nullptr : blk == m_Map_LogBlk_1 ? m_mapSectorCopy_p[s] : m_mapSector_p[s];
    }
}
