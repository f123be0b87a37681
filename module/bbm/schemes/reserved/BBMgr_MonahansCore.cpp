/*
 * Replaces bad blocks with good blocks of a reserved pool and serves each socket's relocation
 * table as the last page of block 0. Initialize settles the pool's size and end before the pool
 * buffers are allocated. ReplacementsBuild fills m_reloc_p, which TablePageBuild then encodes into
 * m_table_page_p, so they must run in that order. PageDataGet completes that page on request with
 * image bytes and, if set, spare codes.
 */
#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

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

// With codes on, 2048 main bytes make 4 sectors and fit, while 4096 make 8 and do not. With codes
// off, every page size passes.
bool BBMgr_MonahansCore::TableGeometryFits() const {
    return !m_ecc_update || m_mainarea_sz_bytes / kSectorBytes <= kSectorsMax;
}

void BBMgr_MonahansCore::TableWordSizeRefuse() { dbgprintf("Not Supportted A\n"); }

void BBMgr_MonahansCore::Initialize() {
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", Names().className, static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != kLargeSpareBytes) SettingRefuse(152, kLargePageText);
    // Exclusive end of the pool, defaulting to the device end. It must be set before the settings
    // are read, because they may replace it.
    m_reserved_end = m_dev_blocks;
    ReserveSettingsRead();
    // A table page whose codes would run past the spare is refused, not overrun.
    if (!TableGeometryFits()) SettingRefuse(158, kLargePageText);

    PoolDeselect();
    PoolBuffersAllocate(196);
}

void BBMgr_MonahansCore::MonSettingsRead() {
    u32 v = 0;
    m_reserved_blks = 16;
    if (!m_api_p->SFValueGet(kSFReserved, &v))
        SettingRefuse(161, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (v > m_dev_blocks) SettingRefuse(163, "the value of 'MON: Number of Reserved blocks' is over range!");
    // The table needs 4 header bytes plus 4 per reserved block: with 2048 main bytes, 510 blocks
    // (2044 bytes) pass and 511 (2048) are refused. The 64-bit product cannot wrap.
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
    PoolEndCheck(174, "the value of 'MON: Next Block of Reserved Area' is over range!");
}

// Returns the first block in list order that is to be programmed but found no replacement, or
// kNoBlock when there is none.
u32 BBMgr_MonahansCore::ReplacementsBuild(u32 i) {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 listed = m_bad_blk_listed[i];
    // The good pool blocks in the order they are handed out.
    std::vector<u32> good;
    const u32 first = PoolFirstGet();
    // A pool starting at or past its end counts as empty; the plain subtraction would wrap to a
    // huge size.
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
        // The rank counts b itself, so it starts at 1: bad blocks 5 and 9 get good[0] and good[1]
        // whatever their list order. Once the good blocks run out, the entry is kNoBlock.
        m_reloc_p[i][j] = rank <= good.size() ? good[rank - 1] : kNoBlock;
        if (m_reloc_p[i][j] == kNoBlock && unplaced == kNoBlock && Programmed(b)) unplaced = b;
    }
    return unplaced;
}

void BBMgr_MonahansCore::TablePageBuild(u32 i) {
    u8* t = m_table_page_p[i];
    std::memset(t, 0xFF, m_page_sz_bytes);
    // For any other word size the page stays all 0xFF, and PageDataGet adds no codes to it.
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
        // Bad blocks inside the pool are marked, not redirected: with an end of 1024 and 16
        // reserved blocks, those from 1008 up get 0xFFFF.
        store(6 + 4 * j, b >= m_reserved_end - m_reserved_blks ? kPoolEntry : m_reloc_p[i][j]);
    }
}

void BBMgr_MonahansCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    PageRangeCheck(blk, page, 300);
    mode = DATA_MODE_IMAGE;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk != 0) return;
    const u32 last = m_pages_per_blk - 1;
    if (page == last) {
        // The table page, rebuilt on every call: the socket's table, then the image's bytes.
        const u8* image = data[0];
        // With 16 reserved blocks, bytes 0 to 67 stay the table's and the image supplies the rest,
        // spare included. The image pointer is saved beforehand because the loop overwrites
        // data[0].
        const u32 tail = 4 * m_reserved_blks + 4;
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < kSockets; ++s) {
            if (!SocketMapped(s)) {
                data[s] = nullptr;
                continue;
            }
            u8* t = m_table_page_p[s];
            std::memcpy(t + tail, image + tail, m_page_sz_bytes - tail);
            // Must follow the copy, which would otherwise overwrite the codes in the spare.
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

// Sector j loses spare bytes 16j + 8 to 16j + 15 and keeps the eight before them, as copied from
// the image.
void BBMgr_MonahansCore::SpareOnChipGroupsErase(u8* page) {
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 j = 0; j < m_mainarea_sz_bytes / kSectorBytes; ++j)
        std::memset(spare + kOnChipGroupBytes * j + kOnChipGroupErased, 0xFF, kOnChipGroupBytes - kOnChipGroupErased);
}
