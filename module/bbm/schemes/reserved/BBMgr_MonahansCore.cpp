#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/MonahansEcc.h"
#include "bbm/schemes/skip/BadBlkListCount.h"
#include "byteorder.h"
#include "ose.h"

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kLargeSpareBytes = 64;
constexpr u32 kSectorBytes = 512;
// A 64-byte spare holds the codes of four sectors in every form of the family.
constexpr u32 kSectorsMax = 4;
constexpr u16 kMagic = 0x524E;
constexpr u16 kPoolEntry = 0xFFFF;
// Pages in front of the table page that the forced erase leaves unprogrammed.
constexpr u32 kForcedPages = 23;
constexpr u32 kOnChipGroupBytes = 16;
constexpr u32 kOnChipGroupErased = 8;  // the group's second half

const char kSFReserved[] = "MON: Number of Reserved blocks";
const char kSFForceFF[] = "MON: Force filling FF to reserved bad block tables";
const char kSFNextBlock[] = "MON: Next Block of Reserved Area";
const char kLargePageText[] = "Only Large page devices supportted by this BBM now";
}  // namespace

u32 BBMgr_MonahansCore::PoolFirstGet() const {
    return m_reserved_down ? m_reserved_end - m_reserved_blks : m_reserved_start;
}

bool BBMgr_MonahansCore::InPool(u32 blk) const { return blk >= PoolFirstGet() && blk < m_reserved_end; }

void BBMgr_MonahansCore::SettingRefuse(u16 line, const char* text) {
    m_api_p->ErrorThrow(ERR_ALGO_JOB, line, Names().file, text);
}

bool BBMgr_MonahansCore::TableGeometryFits() const {
    return !m_ecc_update || m_mainarea_sz_bytes / kSectorBytes <= kSectorsMax;
}

void BBMgr_MonahansCore::SocketNotice(u32) {}

void BBMgr_MonahansCore::TableWordSizeRefuse() { dbgprintf("Not Supportted A\n"); }

void BBMgr_MonahansCore::Initialize() {
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", Names().className, static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != kLargeSpareBytes) SettingRefuse(152, kLargePageText);
    m_reserved_end = m_dev_blocks;
    ReserveSettingsRead();
    // A table page whose codes would run past the spare is refused, not overrun.
    if (!TableGeometryFits()) SettingRefuse(158, kLargePageText);

    for (u32 b = m_dev_blocks - m_reserved_blks; b < m_dev_blocks; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    // A pool moved below the device's top holds image blocks: they are not programmed, so
    // that no replacement lands on one of them.
    const u32 count = NumBlocksProgGet();
    for (u32 b = PoolFirstGet(); b < m_reserved_end && b < count; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();

    BuffersRelease();
    for (u32 i = 0; i < kSockets; ++i) {
        m_mapped[i] = false;
        m_reloc_p[i] = static_cast<u32*>(m_api_p->MemAlloc(4 * m_reserved_blks));
        m_table_page_p[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_reloc_p[i] || !m_table_page_p[i]) SettingRefuse(196, "No Enough memory allocated\n");
    }
}

void BBMgr_MonahansCore::MonSettingsRead() {
    u32 v = 0;
    m_reserved_blks = 16;
    if (!m_api_p->SFValueGet(kSFReserved, &v))
        SettingRefuse(161, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (v > m_dev_blocks) SettingRefuse(163, "the value of 'MON: Number of Reserved blocks' is over range!");
    if (4 * static_cast<u64>(v) + 4 >= m_mainarea_sz_bytes) SettingRefuse(165, "No Enough space for the BB table\n");
    m_reserved_blks = v;
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_reserved_blks));

    m_ecc_update = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &v) && v != 0) {
        m_ecc_update = 1;
        dbgprintf("Need to Update ECC field\n");
    }
    m_force_ff = m_api_p->SFValueGet(kSFForceFF, &v) && v == 1;
    if (m_api_p->SFValueGet(kSFNextBlock, &v)) m_reserved_end = v;
    // The pool must lie inside the device and above block 0, which holds the table.
    if (m_reserved_end > m_dev_blocks || m_reserved_end <= m_reserved_blks)
        SettingRefuse(174, "the value of 'MON: Next Block of Reserved Area' is over range!");
}

u32 BBMgr_MonahansCore::NumBlocksProgGet() {
    const u32 avail = m_dev_blocks - m_reserved_blks;
    return m_image_blocks < avail ? m_image_blocks : avail;
}

u32 BBMgr_MonahansCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_MonahansCore::Programmed(u32 blk) {
    return blk < NumBlocksProgGet() && !InPool(blk) && m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, blk) == 1;
}

u32 BBMgr_MonahansCore::ReplacementsBuild(u32 i) {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 listed = m_bad_blk_listed[i];
    // The good pool blocks in the order they are handed out.
    std::vector<u32> good;
    const u32 first = PoolFirstGet();
    const u32 size = first < m_reserved_end ? m_reserved_end - first : 0;
    for (u32 k = 0; k < size; ++k) {
        const u32 b = m_reserved_down ? m_reserved_end - 1 - k : first + k;
        if (!BadBlkListHolds(list, listed, b)) good.push_back(b);
    }
    u32 unplaced = kNoBlock;
    for (u32 j = 0; j < listed; ++j) {
        const u32 b = list[j].badBlk;
        // The lowest bad block takes the first good pool block, the next one the next.
        const u32 rank = BadBlkListCount(list, listed, 0, b);
        m_reloc_p[i][j] = rank <= good.size() ? good[rank - 1] : kNoBlock;
        if (m_reloc_p[i][j] == kNoBlock && unplaced == kNoBlock && Programmed(b)) unplaced = b;
    }
    return unplaced;
}

void BBMgr_MonahansCore::TablePageBuild(u32 i) {
    u8* t = m_table_page_p[i];
    std::memset(t, 0xFF, m_page_sz_bytes);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        TableWordSizeRefuse();
        return;
    }
    auto store = [&](u32 at, u32 v) {
        if (m_dev_word_size == 1)
            Le16Store(t + at, static_cast<u16>(v));
        else
            Be16Store(t + at, static_cast<u16>(v));
    };
    const BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 listed = m_bad_blk_listed[i];
    store(0, kMagic);
    store(2, listed);
    for (u32 j = 0; j < listed; ++j) {
        const u32 b = list[j].badBlk;
        store(4 + 4 * j, b);
        store(6 + 4 * j, b >= m_reserved_end - m_reserved_blks ? kPoolEntry : m_reloc_p[i][j]);
    }
}

bool BBMgr_MonahansCore::BadBlocksReadNotify() {
    for (bool& m : m_mapped) m = false;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    const u16 live = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        SocketNotice(i);
        if (!(live & (1u << i))) continue;
        const u32 listed = m_bad_blk_listed[i];
        const int socket = static_cast<int>(SocketNumChange(i + 1));
        char text[120];
        u32 unplaced = kNoBlock;
        if (listed > m_reserved_blks) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(listed), socket, static_cast<int>(m_reserved_blks));
        } else if ((unplaced = ReplacementsBuild(i)) != kNoBlock) {
            std::snprintf(text, sizeof text, "No good block left in the reserved area for bad block %d on DUT%d\n",
                          static_cast<int>(unplaced), socket);
        } else {
            TablePageBuild(i);
            m_mapped[i] = true;
            continue;
        }
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
    }
    return noSocketLeft;
}

void BBMgr_MonahansCore::BlockNumTranslate(u32 logBlk, u32 phys[4]) { BlockNumTranslate(logBlk, phys, 0); }

void BBMgr_MonahansCore::BlockNumTranslate(u32 logBlk, u32 phys[4], u32) {
    for (u32 s = 0; s < kSockets; ++s) {
        if (!m_mapped[s] || InPool(logBlk)) {
            phys[s] = kNoBlock;
            continue;
        }
        u32 p = logBlk;
        for (u32 j = 0; j < m_bad_blk_listed[s]; ++j)
            if (m_bad_blk_table_p[s][j].badBlk == logBlk) {
                p = m_reloc_p[s][j];
                break;
            }
        if (p != kNoBlock && p >= m_dev_blocks) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 281, Names().file, nullptr);
        phys[s] = p;
    }
}

void BBMgr_MonahansCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 300, Names().file, nullptr);
    mode = DATA_MODE_IMAGE;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk != 0) return;
    const u32 last = m_pages_per_blk - 1;
    if (page == last) {
        // The table page, rebuilt on every call: the socket's table, then the image's bytes.
        const u8* image = data[0];
        const u32 tail = 4 * m_reserved_blks + 4;
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < kSockets; ++s) {
            if (!m_mapped[s]) {
                data[s] = nullptr;
                continue;
            }
            u8* t = m_table_page_p[s];
            std::memcpy(t + tail, image + tail, m_page_sz_bytes - tail);
            if (m_ecc_update && (m_dev_word_size == 1 || m_dev_word_size == 2)) TableSpareSet(t);
            data[s] = t;
        }
    } else if (m_force_ff && page + kForcedPages + 1 >= m_pages_per_blk) {
        for (u32 s = 0; s < kSockets; ++s) data[s] = nullptr;
    }
}

void BBMgr_MonahansCore::Spare6ByteEccSet(u8* page) {
    MonahansSpareEccSet(page, m_page_sz_bytes, m_mainarea_sz_bytes, static_cast<u8>(m_dev_word_size));
}

void BBMgr_MonahansCore::SpareOnChipGroupsErase(u8* page) {
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 j = 0; j < m_mainarea_sz_bytes / kSectorBytes; ++j)
        std::memset(spare + kOnChipGroupBytes * j + kOnChipGroupErased, 0xFF, kOnChipGroupBytes - kOnChipGroupErased);
}

void BBMgr_MonahansCore::BuffersRelease() {
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_reloc_p[i]) m_api_p->MemFree(m_reloc_p[i]);
        if (m_table_page_p[i]) m_api_p->MemFree(m_table_page_p[i]);
        m_reloc_p[i] = nullptr;
        m_table_page_p[i] = nullptr;
    }
}

BBMgr_MonahansCore::~BBMgr_MonahansCore() { BuffersRelease(); }
