#include "bbm/schemes/skip/BBMgr_FS.h"

#include <cstdio>
#include <cstring>

#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_FS";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kEntryBytes = 4;              // bad block and replacement, 16 bits each
constexpr u64 kMapBlockLimit = 0x10000;     // the map holds block numbers in 16 bits
constexpr u64 kSizeLimit = 0xFFFFFFFFu;
}  // namespace

BB_SCHEME_REGISTRATION("File System style", 0x0B, kFile, BBMgrFS::Construct)

BadBlockMgr* BBMgrFS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrFS>(p); }

BBMgrFS::~BBMgrFS() {
    dbgprintf("BBMgrFS: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_map_page_p[i]) m_api_p->MemFree(m_map_page_p[i]);
        if (m_page0_p[i]) m_api_p->MemFree(m_page0_p[i]);
        m_map_page_p[i] = nullptr;
        m_page0_p[i] = nullptr;
    }
}

void BBMgrFS::Initialize() {
    m_api_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    BadBlockMgr::Initialize();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_map_page_p[i]) {
            m_map_page_p[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
            if (!m_map_page_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 38, kFile, "Allocation of FS map Failed.");
            std::memset(m_map_page_p[i], 0xFF, m_page_sz_bytes);
        }
        if (!m_page0_p[i]) m_page0_p[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_page0_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 42, kFile, "Allocation of FS map page 0 Failed.");
    }
    // Block 0 holds the map: it must be good, whatever the settings asked for.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (u32 i = 0; i < kSockets; ++i) m_bad_blk_listed[i] = 0;

    m_usRBAStartNo = m_usRBABlkAmount <= m_dev_blocks ? m_dev_blocks - m_usRBABlkAmount : 0;
    char text[96];
    std::snprintf(text, sizeof text, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", m_usRBAStartNo, m_usRBABlkAmount);
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "m_usUBAStartNo=%u", m_usUBAStartNo);
    m_api_p->EvtLogPost(text);

    if (m_image_blocks > m_dev_blocks) m_api_p->ErrorThrow(ERR_ALGO_JOB, 56, kFile, "Image blks exceed device blks");
    if (m_dev_blocks == 0) m_api_p->ErrorThrow(ERR_ALGO_JOB, 57, kFile, "UBA area exceeds device size.");
    if (m_usRBABlkAmount > m_dev_blocks || m_usRBAStartNo + m_usRBABlkAmount > m_dev_blocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 59, kFile, "RBA area exceeds device size.");
    if (m_usRBAStartNo == 0) m_api_p->ErrorThrow(ERR_ALGO_JOB, 60, kFile, "UBA start block is in RBA area.");
    // The map page must hold the longest list a socket keeps, and the map's 16-bit fields the
    // device's block numbers.
    if (kMapOffset + kEntryBytes * static_cast<u64>(m_blk_bad_max) > m_page_sz_bytes || m_dev_blocks > kMapBlockLimit) {
        std::snprintf(text, sizeof text, "FS map of %u bad blocks does not fit a %u-byte page of a %u-block device",
                      m_blk_bad_max, m_page_sz_bytes, m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 66, kFile, text);
    }

    // In 64 bits, kept to what the check takes: a large device must not wrap round to a small
    // limit that refuses a fitting image.
    u64 size = static_cast<u64>(m_page_sz_bytes) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    if (size > kSizeLimit) size = kSizeLimit;
    std::snprintf(text, sizeof text, "Max user data size = %llu bytes", static_cast<unsigned long long>(size));
    m_api_p->EvtLogPost(text);
    UserDataSizeCheck(static_cast<u32>(size));
}

u32 BBMgrFS::NumBlocksProgGet() {
    const u32 room = m_dev_blocks > m_usRBABlkAmount ? m_dev_blocks - m_usRBABlkAmount : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgrFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrFS::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) {
        u64 p = logBlk < m_usRBAStartNo ? logBlk : static_cast<u64>(logBlk) + m_usRBABlkAmount;
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
            if (m_bad_blk_table_p[i][k].badBlk == logBlk) {
                p = m_bad_blk_table_p[i][k].replaceBlk;
                break;
            }
        // A replacement the reserve could not give lies past the device: nothing to address.
        phys[i] = p < m_dev_blocks ? static_cast<u32>(p) : kNoBlock;
    }
}

void BBMgrFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk != 0 || page != 0) return;
    mode = DATA_MODE_PER_SOCKET;
    const u8* image = data[0];
    for (u32 i = 0; i < kSockets; ++i) {
        std::memcpy(m_page0_p[i], image, kMapOffset);
        std::memcpy(m_page0_p[i] + kMapOffset, m_map_page_p[i] + kMapOffset, m_page_sz_bytes - kMapOffset);
        data[i] = m_page0_p[i];
    }
}

bool BBMgrFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate() {
    bool noSocketLeft = false;
    // On a 16-bit device whose host keeps words the other way round, each 16-bit field is
    // stored high byte first.
    const bool highFirst = m_dev_word_size == 2 && m_api_p->HostFlagGet(HOST_FLAG_BYTE_ORDER) == 0;
    for (u32 i = 0; i < kSockets; ++i) {
        const u32 n = m_bad_blk_listed[i];
        BadBlkTable* list = m_bad_blk_table_p[i];
        // A socket the base check has already failed (too many bad blocks, a bad block 0) is
        // reported once, by that check.
        const bool active = (ActiveDUTMaskGet() & (1u << i)) != 0;
        char text[112];
        if (n > m_blk_bad_max) {
            if (!active) continue;
            std::snprintf(text, sizeof text,
                          "Reserved block array too small, too many bad blocks, need:%u blocks on DUT%u \n", n, i + 1);
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
            continue;
        }
        for (u32 k = 0; k < n && active; ++k) {
            if (list[k].badBlk != 0) continue;
            std::snprintf(text, sizeof text, "Block 0 for map table is bad on DUT%u.", i + 1);
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 0) == 0) noSocketLeft = true;
            break;
        }
        // The listed bad blocks, ascending, take the good reserved blocks in ascending order.
        u32 skipped = 0;
        for (u32 k = 0; k < n; ++k) {
            const u32 e = m_usRBAStartNo + k;
            for (u32 j = 0; j < n; ++j)
                if (list[j].badBlk == e + skipped) ++skipped;
            list[k].replaceBlk = e + skipped;
        }
        u8* map = m_map_page_p[i];
        std::memset(map + kMapOffset, 0xFF, m_page_sz_bytes - kMapOffset);
        for (u32 k = 0; k < n; ++k) {
            u8* entry = map + kMapOffset + kEntryBytes * k;
            const u16 bad = static_cast<u16>(list[k].badBlk);
            const u16 good = static_cast<u16>(list[k].replaceBlk);
            if (highFirst) {
                Be16Store(entry, bad);
                Be16Store(entry + 2, good);
            } else {
                Le16Store(entry, bad);
                Le16Store(entry + 2, good);
            }
        }
    }
    return noSocketLeft;
}
