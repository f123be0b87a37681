#include "bbm/schemes/vendor/BBMgr_DatalightCore.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/codes/DatalightEcc.h"
#include "bbm/schemes/reserved/UBARBAAreaCheck.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "platform/LM_Phapi.h"

namespace {
using vendor::kNoBlock;

constexpr u32 kMapFree = 0xFFFFFFFFu;
constexpr u32 kMapPage = 0x7FFFFFFFu;
constexpr u32 kMapBad = 0x7FFFFFFEu;
constexpr u32 kReplaced = 0x80000000u;
constexpr u32 kMapAt = 32;
const u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
const char kNoMemory[] = "Malloc is not successful.";

// Host memory that goes back when the scope ends, however it ends.
struct HostScratch {
    FlashProgAPI* api;
    void* p;
    ~HostScratch() {
        if (p) api->MemFree(p);
    }
};
}  // namespace

// ---- Form hooks: Pro 3.0's own behaviour ----------------------------------------------------

void BBMgrDatalightCore::AreaSettingsRead() {}

void BBMgrDatalightCore::AreaLayoutCheck() {}

bool BBMgrDatalightCore::BootAreaPlace(u16) { return false; }

bool BBMgrDatalightCore::BootBlockTranslate(u32, u32*) { return false; }

void BBMgrDatalightCore::MapHeaderFields(u32& userBlocks, u16& blockField, u16& reserveField) {
    userBlocks = ParityWord(m_dev_blocks - m_rba_num_blks, 31);
    // Block sizes of 32 KiB to 2 MiB are given as their power of two, any other as the count.
    const u64 blockBytes = static_cast<u64>(m_mainarea_sz_bytes) * m_pages_per_blk;
    u32 code = static_cast<u32>(blockBytes);
    for (u32 shift = 15; shift <= 21; ++shift)
        if (blockBytes == (1ull << shift)) code = shift;
    blockField = static_cast<u16>(ParityWord(code, 15));
    reserveField = ParityHalf(static_cast<u16>(m_rba_num_blks));
}

u32 BBMgrDatalightCore::ReplacementEntry(u32 bad) { return kReplaced + bad; }

void BBMgrDatalightCore::MapPageStreamSet(u8*) {}

void BBMgrDatalightCore::MapPageDeviceSet(u8*) {}

u32 BBMgrDatalightCore::ParityWord(u32 value, int bit) {
    if (!InsertParityBit(value, 1, bit)) m_api_p->ErrorThrow(ERR_ALGO_JOB, 640, Form().file, "parity bit location invalid");
    return value;
}

u16 BBMgrDatalightCore::ParityHalf(u16 value) {
    if (!InsertParityBit(value, 1, 15)) m_api_p->ErrorThrow(ERR_ALGO_JOB, 655, Form().file, "parity bit location invalid");
    return value;
}

// ---- Layout -----------------------------------------------------------------------------------

void BBMgrDatalightCore::Initialize() {
    const DATALIGHT_FORM& form = Form();
    // The lists must hold the reserve's worth of bad blocks: the limit is set before the base
    // sizes them.
    if (form.reserveOfDevice) m_blk_bad_max = m_dev_blocks * 24 / 1024;
    BadBlockMgr::Initialize();
    for (u32& n : m_bad_blk_listed) n = 0;
    AreaSettingsRead();

    m_page_buf_bytes = m_page_sz_words * m_dev_word_size;
    m_pages.reset(new (std::nothrow) u8[static_cast<size_t>(m_page_buf_bytes) * 9]);
    if (!m_pages) m_api_p->ErrorThrow(ERR_ALGO_JOB, 110, form.file, kNoMemory);
    std::memset(m_pages.get(), 0xFF, static_cast<size_t>(m_page_buf_bytes) * 9);

    m_rba_num_blks = m_blk_bad_max;
    m_rba_start_blk = m_rba_num_blks <= m_dev_blocks ? m_dev_blocks - m_rba_num_blks : 0;
    m_uba_start_blk = 0;
    const UBARBA_LAYOUT area = {m_dev_blocks, m_image_blocks, m_uba_start_blk, m_rba_start_blk, m_rba_num_blks, 0};
    UBARBAAreaCheck(m_api_p, area, kUBARBAChecksRBAAnywhere, 130, form.file);
    m_bmp_log_blk = UBARBAImageBlocksPlaced(m_api_p, area, 135, form.file);

    char text[160];
    // Both map pages lie in the area, and every block of it has an entry in the map.
    if (m_rba_num_blks < 2) {
        std::snprintf(text, sizeof text, "A reserved area of %u blocks has no room for the two map pages",
                      m_rba_num_blks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 142, form.file, text);
    }
    if (m_rba_num_blks > MapEntriesGet()) {
        std::snprintf(text, sizeof text, "A reserved area of %u blocks exceeds the %u entries of a %u-byte map page",
                      m_rba_num_blks, MapEntriesGet(), m_mainarea_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 148, form.file, text);
    }
    AreaLayoutCheck();

    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_bmp_log_blk, true);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_bmp_log_blk + 1, true);
    m_api_p->BlockFlagCommit();

    if (!form.proHeader) return;
    if (m_dev_word_size == 2) {
        static const SPECIAL_BBMARK_POS kMarks16[] = {{0, BBMARK_LOW_AND}, {2, BBMARK_LOW_AND}};
        SpecialBBmarkTableFixed(m_special_bbmark_p, 9, nullptr, 0, kMarks16, 2, 6, nullptr, 170, form.file);
    }
    const u32 words = m_mainarea_sz_words + (m_prog_spare == 1 ? m_spare_size : 0);
    std::snprintf(text, sizeof text, "Max user data size = %llu bytes",
                  static_cast<unsigned long long>(words) * m_dev_word_size * m_bmp_log_blk * m_pages_per_blk);
    m_api_p->EvtLogPost(text);
}

void BBMgrDatalightCore::NewImageDataNotify() {}

u32 BBMgrDatalightCore::NumBlocksProgGet() { return m_bmp_log_blk + 2; }

u32 BBMgrDatalightCore::NumBlocksReadGet() { return m_bmp_log_blk; }

u32 BBMgrDatalightCore::NumWordsProgPerPageGet(u32 blk, u32) {
    return m_mainarea_sz_words + (m_prog_spare || blk >= m_bmp_log_blk ? m_spare_size : 0);
}

u32 BBMgrDatalightCore::NumWordsReadPerPageGet(u32, u32) {
    return m_mainarea_sz_words + (m_prog_spare ? m_spare_size : 0);
}

bool BBMgrDatalightCore::HasSpecialBBmark() { return m_special_bbmark_p != nullptr; }

u16* BBMgrDatalightCore::GetSpecialBBmark() { return m_special_bbmark_p; }

u8* BBMgrDatalightCore::Page(u32 i, u32 copy) const {
    return m_pages.get() + static_cast<size_t>(m_page_buf_bytes) * (2 * i + copy);
}

u8* BBMgrDatalightCore::ErasedPage() const { return m_pages.get() + static_cast<size_t>(m_page_buf_bytes) * 8; }

const u8* BBMgrDatalightCore::MapPageGet(u32 i, u32 copy) const {
    return m_pages && i < kSockets && copy < 2 && m_mapped[i] ? Page(i, copy) : nullptr;
}

// ---- Power-up ---------------------------------------------------------------------------------

bool BBMgrDatalightCore::BadBlocksReadNotify() {
    for (bool& m : m_mapped) m = false;
    m_unplaced = false;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (BootAreaPlace(ActiveDUTMaskGet())) return true;
    bool noSocketLeft = BMPBufferGenerate();
    // A user block whose replacement would have left the area: the sockets on which the job
    // programs such a block are failed; elsewhere it is only left out.
    if (!noSocketLeft && m_unplaced) noSocketLeft = UnplacedSocketsFail("the reserved area");
    const u16 still = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) m_mapped[i] = m_mapped[i] && (still & (1u << i));
    return noSocketLeft;
}

void BBMgrDatalightCore::Fail(u32 i, const char* text, bool& noSocketLeft) {
    if (vendor::SocketFail(m_api_p, i, text)) noSocketLeft = true;
}

bool BBMgrDatalightCore::BMPBufferGenerate() {
    const u32 entries = MapEntriesGet();
    HostScratch scratch{m_api_p, m_api_p->MemAlloc(entries * 4)};
    if (!scratch.p) m_api_p->ErrorThrow(ERR_ALGO_JOB, 260, Form().file, kNoMemory);
    u32* map = static_cast<u32*>(scratch.p);

    bool noSocketLeft = false;
    const u16 live = ActiveDUTMaskGet();
    // The map-table limits of the page sizes the format knows.
    u32 mapLimit = 0;
    if (m_mainarea_sz_bytes == 512) mapLimit = 118;
    if (m_mainarea_sz_bytes == 2048) mapLimit = 502;
    if (m_mainarea_sz_bytes == 4096) mapLimit = 1014;
    for (u32 i = 0; i < kSockets; ++i) {
        m_mapped[i] = false;
        if (!(live & (1u << i))) continue;
        for (u32 k = 0; k < entries; ++k) map[k] = kMapFree;
        const u32 n = m_bad_blk_listed[i];
        const int dut = static_cast<int>(i + 1);
        char text[120];
        bool failed = false;
        if (n + 2 > m_rba_num_blks) {
            std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          static_cast<int>(n), dut);
            Fail(i, text, noSocketLeft);
            failed = true;
        }
        if (mapLimit && n > mapLimit) {
            std::snprintf(text, sizeof text, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n), dut);
            Fail(i, text, noSocketLeft);
            failed = true;
        }
        if (failed) continue;
        if (!MapBuild(i, map)) {
            std::snprintf(text, sizeof text, "No two adjacent good blocks for the map pages in the reserved area on DUT%d \n",
                          dut);
            Fail(i, text, noSocketLeft);
            continue;
        }
        PagesBuild(i, map);
        m_mapped[i] = true;
    }
    return noSocketLeft;
}

bool BBMgrDatalightCore::MapBuild(u32 i, u32* map) {
    return Form().walk == MAP_WALK_FREE_ENTRIES ? MapWalkFreeEntries(i, map) : MapWalkFromTop(i, map);
}

bool BBMgrDatalightCore::MapWalkFreeEntries(u32 i, u32* map) {
    BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 n = m_bad_blk_listed[i];
    const u32 d = m_dev_blocks;
    const u32 area = m_rba_num_blks;
    const u32 start = m_rba_start_blk;
    for (u32 e = n; e-- > 0 && list[e].badBlk >= start;) {
        const u32 index = d - 1 - list[e].badBlk;
        map[index] = kMapBad;
        char text[64];
        std::snprintf(text, sizeof text, "RBA area bad blocks - Skt:%X Index:%X", i, index);
        m_api_p->EvtLogPost(text);
    }
    // The pair is looked for above the area's lowest block; an area of two blocks is the pair.
    u32 high = d - 1;
    bool placed = area < 3;
    for (u32 k = 0; k + 2 < area && !placed; ++k)
        if (map[k] == kMapFree && map[k + 1] == kMapFree) {
            map[k] = map[k + 1] = kMapPage;
            high = d - 1 - k;
            placed = true;
        }
    if (!placed) return false;
    m_bmp_phys_blk[i] = high - 1;

    // Lowest bad user block first, into the highest free block of the area.
    s64 c = static_cast<s64>(d) - 1;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = list[e].badBlk;
        if (b >= start) continue;
        while (c >= static_cast<s64>(start) && map[d - 1 - c] != kMapFree) --c;
        if (c < static_cast<s64>(start)) {
            list[e].replaceBlk = kNoBlock;
            m_unplaced = true;
            continue;
        }
        list[e].replaceBlk = static_cast<u32>(c);
        map[d - 1 - c] = ReplacementEntry(b);
        --c;
    }
    return true;
}

bool BBMgrDatalightCore::MapWalkFromTop(u32 i, u32* map) {
    BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 n = m_bad_blk_listed[i];
    const s64 d = m_dev_blocks;
    const s64 start = m_rba_start_blk;
    const s64 last = d - 1;
    auto entry = [&](s64 blk) -> u32& { return map[d - 1 - blk]; };

    // Map pages: over the bad blocks at the top, giving up a good block that has a bad one
    // below it, down to the first two adjacent good blocks.
    s64 c = last;
    s64 consumed = 2;
    for (u32 e = n; e-- > 0;) {
        const s64 b = list[e].badBlk;
        if (b == c && c >= start) {
            entry(c) = kMapBad;
            c -= 1;
            consumed += 1;
        } else if (b == c - 1 && c - 1 >= start) {
            entry(c) = entry(c - 1) = kMapBad;
            c -= 2;
            consumed += 2;
        } else {
            break;
        }
    }
    if (c - 1 < start) return false;
    entry(c) = entry(c - 1) = kMapPage;
    m_bmp_phys_blk[i] = static_cast<u32>(c - 1);

    // Replacements: the lowest bad block first takes the next good block below the pair. The
    // walk takes the entries up to the area's first block, as the target counts them; the
    // blocks below the file-system area are the form's own.
    s64 replaced = 0, metBad = 0;
    bool outside = false;
    for (u32 l = 0; l < n && list[l].badBlk <= start; ++l) {
        const s64 b = list[l].badBlk;
        if (b < m_fs_start) continue;
        s64 cand = last - consumed - replaced - metBad;
        for (u32 j = n; j-- > 0 && !outside && cand >= start;) {
            if (list[j].badBlk != cand) continue;
            entry(cand) = kMapBad;
            ++metBad;
            cand = last - consumed - replaced - metBad;
        }
        if (outside || cand < start) {
            // The area is used up: this bad block and every one after it find no block.
            outside = true;
            if (b < start) {
                list[l].replaceBlk = kNoBlock;
                m_unplaced = true;
            }
            continue;
        }
        list[l].replaceBlk = static_cast<u32>(cand);
        if (b < start) entry(cand) = ReplacementEntry(static_cast<u32>(b));
        ++replaced;
    }
    return true;
}

void BBMgrDatalightCore::PagesBuild(u32 i, const u32* map) {
    u32 users = 0;
    u16 blockField = 0, reserveField = 0;
    MapHeaderFields(users, blockField, reserveField);
    const u16 pageCode = m_mainarea_sz_bytes <= 512 ? 512 : 2048;
    const u32 entries = MapEntriesGet();
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* p = Page(i, copy);
        std::memset(p, 0xFF, m_page_buf_bytes);
        std::memcpy(p, kSignature, sizeof kSignature);
        Le32Store(p + 8, users);
        Le16Store(p + 12, blockField);
        Le16Store(p + 14, copy == 0 ? 0x0000 : 0xFFFF);
        Le32Store(p + 16, users);
        Le16Store(p + 20, blockField);
        Le16Store(p + 22, pageCode);
        Le16Store(p + 26, reserveField);
        Le16Store(p + 28, reserveField);
        for (u32 k = 0; k < entries; ++k) Le32Store(p + kMapAt + 4 * k, map[k]);
        MapPageStreamSet(p);
        // The bus carries stream byte 2k in the low half of word k.
        BBMgr_SwapEndian(p, m_page_buf_bytes, nullptr, 0);
        MapPageDeviceSet(p);
    }
}

// ---- Translation and page data ----------------------------------------------------------------

void BBMgrDatalightCore::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) phys[i] = kNoBlock;
    if (logBlk == m_bmp_log_blk || logBlk == m_bmp_log_blk + 1) {
        for (u32 i = 0; i < kSockets; ++i)
            if (m_mapped[i]) phys[i] = m_bmp_phys_blk[i] + (logBlk - m_bmp_log_blk);
        return;
    }
    if (BootBlockTranslate(logBlk, phys) || logBlk >= m_bmp_log_blk) return;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_mapped[i]) continue;
        phys[i] = logBlk;
        for (u32 e = 0; e < m_bad_blk_listed[i]; ++e)
            if (m_bad_blk_table_p[i][e].badBlk == logBlk) {
                phys[i] = m_bad_blk_table_p[i][e].replaceBlk;
                break;
            }
    }
}

void BBMgrDatalightCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk < m_bmp_log_blk) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    const u32 copy = blk - m_bmp_log_blk;
    if (copy >= 2) ExcErrorMsg(ERR_ASSERT, 560, Form().file, "assert failed: bmp_copy<2 && bmp_copy>=0");
    if (page != 0) {
        mode = DATA_MODE_IMAGE;
        for (u32 i = 0; i < kSockets; ++i) data[i] = ErasedPage();
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) data[i] = m_mapped[i] ? Page(i, copy) : nullptr;
}

BBMgrDatalightCore::~BBMgrDatalightCore() {
    if (m_special_bbmark_p) m_api_p->MemFree(m_special_bbmark_p);
    m_special_bbmark_p = nullptr;
}
