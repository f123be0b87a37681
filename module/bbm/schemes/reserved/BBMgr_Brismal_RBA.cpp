#include "bbm/schemes/reserved/BBMgr_Brismal_RBA.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/codes/BrismalEcc.h"
#include "bbm/schemes/skip/BadBlkListCount.h"
#include "byteorder.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BBMgr_Brismal_RBA";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kSmallMain = 512;
constexpr u32 kLargeMain = 2048;
constexpr u32 kSmallListPage = 30;
constexpr u32 kLargeListPage = 63;
constexpr u32 kLargeListAt = 1024;  // in the list page of a 2048-byte main area: sector 2
constexpr u32 kTableEntriesAt = 0xB0;
constexpr u32 kEntryBytes = 4;
// Every entry lies in the list's check-protected sector, where the reader looks for it.
constexpr u32 kEntriesMax = kBrismalSectorBytes / kEntryBytes;
// The header fields: offset in page 0 and its length.
const u32 kHeaderRanges[][2] = {{0x44, 12}, {0x68, 8}, {0x84, 4}};

const char kSFReserved[] = "Bri: Number of Reserved blocks";
const char kReservedRange[] = "the value of 'Bri: Number of Reserved blocks' is over range!";
}  // namespace

BB_SCHEME_REGISTRATION("Brismal RBA style", 0xDE, kFile, BBMgrBrismalRBA::Construct)

BadBlockMgr* BBMgrBrismalRBA::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrBrismalRBA>(p); }

BBMgrBrismalRBA::BBMgrBrismalRBA(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                 u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                                 u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_ReservedPool(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                         dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("BBMgrBrismalRBA: ctor\n");
    m_reserved_blks = m_blk_bad_max;
    m_reserved_end = m_dev_blocks;
}

BBMgrBrismalRBA::~BBMgrBrismalRBA() {
    dbgprintf("BBMgrBrismalRBA: dtor\n");
    for (u8*& p : m_out_page_p) {
        if (p) m_api_p->MemFree(p);
        p = nullptr;
    }
    if (m_BadBlockInfo_p) m_api_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

const BBMgr_ReservedPool::POOL_NAMES& BBMgrBrismalRBA::Names() const {
    static const POOL_NAMES names = {"BBMgrBrismalRBA", kFile};
    return names;
}

void BBMgrBrismalRBA::FieldStore(u8* p, u32 v, u32 mode) {
    if (mode == 2) {
        Le32Store(p, v);
    } else if (mode == 1) {
        Le16Store(p, static_cast<u16>(v >> 16));
        Le16Store(p + 2, static_cast<u16>(v));
    } else {
        Be32Store(p, v);
    }
}

u32 BBMgrBrismalRBA::FieldLoad(const u8* p, u32 mode) {
    if (mode == 2) return Le32Load(p);
    if (mode == 1) return static_cast<u32>(Le16Load(p)) << 16 | Le16Load(p + 2);
    return Be32Load(p);
}

u32 BBMgrBrismalRBA::ListPageGet() const { return m_mainarea_sz_bytes == kSmallMain ? kSmallListPage : kLargeListPage; }

u32 BBMgrBrismalRBA::ListSectorGet() const {
    return m_mainarea_sz_bytes == kSmallMain ? 0 : kLargeListAt / kBrismalSectorBytes;
}

void BBMgrBrismalRBA::Initialize() {
    BadBlockMgr::Initialize();
    // The layout is made for these two page forms; the list page and the spare groups of page 0
    // and of the list's sector must exist.
    const bool small = m_mainarea_sz_bytes == kSmallMain, large = m_mainarea_sz_bytes == kLargeMain;
    if (!(small || large) || m_pages_per_blk <= ListPageGet() ||
        m_spare_sz_bytes < kBrismalGroupBytes * (ListSectorGet() + 1))
        SettingRefuse(
            129,
            "Brismal RBA style needs a 512-byte main area with 31 pages a block or a 2048-byte main area with "
            "64 pages a block, and a spare area that holds the check bytes");

    u32 v = 0;
    if (!m_api_p->SFValueGet("Bri: Manufactory ID", &v))
        SettingRefuse(136, "Missed Special Feature 'Bri: Manufactory ID'");
    m_manufactory_id = v;
    if (!m_api_p->SFValueGet("Bri: Device ID", &v)) SettingRefuse(139, "Missed Special Feature 'Bri: Device ID'");
    m_device_id = v;
    if (!m_api_p->SFValueGet(kSFReserved, &v))
        SettingRefuse(142, "Missed Special Feature 'Bri: Number of Reserved blocks'");
    // Beyond the device, or more entries than the checked sector and the table page hold.
    const u32 pageEntries = (m_page_sz_bytes - kTableEntriesAt) / kEntryBytes;
    if (v > m_dev_blocks || v > kEntriesMax || v > pageEntries) SettingRefuse(144, kReservedRange);
    m_reserved_blks = v;
    m_reserved_end = m_dev_blocks;
    if (m_api_p->SFValueGet("Bri: Next Block of Reserved Area", &v)) m_reserved_end = v;
    PoolEndCheck(148, "the value of 'Bri: Next Block of Reserved Area' is over range!");
    m_data_swap_mode = 2;
    if (m_api_p->SFValueGet("Bri: Data Swap Mode", &v)) m_data_swap_mode = v;
    // Page 0's check group starts with 0x00 where the algorithm looks for a bad-block mark: the
    // image-mark check would refuse the page, the power-down scan would take block 0 as bad.
    if (!(m_api_p->SFValueGet("Check BB Marker In DataFile", &v) && v == 0))
        SettingRefuse(155,
                      "Brismal RBA style writes its check bytes over the bad-block mark of block 0: set 'Check BB "
                      "Marker In DataFile' to 0");
    m_table_offset = ListPageGet() * m_mainarea_sz_bytes + ListSectorGet() * kBrismalSectorBytes;

    PoolDeselect();
    PoolBuffersAllocate(163);
    for (u8*& p : m_out_page_p) {
        if (!p) p = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!p) SettingRefuse(167, "No Enough memory allocated\n");
    }
    if (!m_BadBlockInfo_p) m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
    if (!m_BadBlockInfo_p) {
        ExcErrorMsg(ERR_ASSERT, 171, kFile, "assert failed: m_BadBlockInfo_p");
        return;
    }
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    for (s32& f : m_table_found) f = -1;
}

u32 BBMgrBrismalRBA::ReplacementsBuild(u32 i) {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 listed = m_bad_blk_listed[i];
    // Bad blocks of the area are not stepped over: the translation follows them.
    for (u32 j = 0; j < listed; ++j)
        m_reloc_p[i][j] = m_reserved_end - BadBlkListCount(list, listed, 0, list[j].badBlk);
    for (u32 j = 0; j < listed; ++j)
        if (Programmed(list[j].badBlk) && Relocated(i, j) == kNoBlock) return list[j].badBlk;
    return kNoBlock;
}

u32 BBMgrBrismalRBA::Relocated(u32 s, u32 j) const {
    // Each step goes to another listed block of the area; a chain longer than the list would
    // be a loop.
    u32 c = m_reloc_p[s][j];
    for (u32 step = 0; step <= m_bad_blk_listed[s]; ++step) {
        const u32 k = ListEntryOf(s, c);
        if (k == m_bad_blk_listed[s]) return c;
        c = m_reloc_p[s][k];
    }
    return kNoBlock;
}

void BBMgrBrismalRBA::TablePageBuild(u32 i) {
    u8* t = m_table_page_p[i];
    std::memset(t, 0xFF, m_page_sz_bytes);
    const u32 blockWords = m_mainarea_sz_words * m_pages_per_blk;
    FieldStore(t + 0x44, (m_manufactory_id & 0xFF) + 256 * (m_device_id & 0xFF), m_data_swap_mode);
    FieldStore(t + 0x48, blockWords, m_data_swap_mode);
    FieldStore(t + 0x4C, m_dev_blocks * blockWords, m_data_swap_mode);
    FieldStore(t + 0x68, m_blk_bad_max, m_data_swap_mode);
    FieldStore(t + 0x6C, m_table_offset, m_data_swap_mode);
    FieldStore(t + 0x84, m_mainarea_sz_bytes, m_data_swap_mode);
    const BadBlkTable* list = m_bad_blk_table_p[i];
    for (u32 j = 0; j < m_bad_blk_listed[i]; ++j)
        FieldStore(t + kTableEntriesAt + kEntryBytes * j, (list[j].badBlk & 0xFFFF) << 16 | (m_reloc_p[i][j] & 0xFFFF),
                   m_data_swap_mode);
}

void BBMgrBrismalRBA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    PageRangeCheck(blk, page, 226);
    mode = DATA_MODE_IMAGE;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk != 0 || (page != 0 && page != ListPageGet())) return;
    // Page 0 gets the header fields, the list page the entries; both the check bytes of the
    // sector they lie in. Rebuilt on every call over the image's page.
    const u8* image = data[0];
    const u32 sector = page == 0 ? 0 : ListSectorGet();
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!SocketMapped(s)) {
            data[s] = nullptr;
            continue;
        }
        u8* out = m_out_page_p[s];
        const u8* t = m_table_page_p[s];
        std::memcpy(out, image, m_page_sz_bytes);
        if (page == 0) {
            for (const auto& r : kHeaderRanges) std::memcpy(out + r[0], t + r[0], r[1]);
        } else {
            std::memcpy(out + sector * kBrismalSectorBytes, t + kTableEntriesAt, kEntryBytes * m_bad_blk_listed[s]);
        }
        BrismalSpareGroupMake(out + sector * kBrismalSectorBytes,
                              out + m_mainarea_sz_bytes + kBrismalGroupBytes * sector);
        data[s] = out;
    }
}

int BBMgrBrismalRBA::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgrBrismalRBA::BB_InitialHandleBBMark() {
    for (s32& f : m_table_found) f = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgrBrismalRBA::BB_TableGetNumPages() { return 1; }

int BBMgrBrismalRBA::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i != 0) return 0;
    blk = 0;
    page = static_cast<int>(ListPageGet());
    return 1;
}

int BBMgrBrismalRBA::BB_TableAnalyzeResult(int i, u16* bufs[4]) {
    if (i != 0) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || !bufs[s] || !m_table_page_p[s]) continue;
        // The page as it was handed out: each bus word high byte first, or the byte of an
        // 8-bit bus in its low half.
        u8* page = m_table_page_p[s];
        for (u32 w = 0; w < m_page_sz_words; ++w) {
            if (m_dev_word_size == 2)
                Be16Store(page + 2 * w, bufs[s][w]);
            else
                page[w] = static_cast<u8>(bufs[s][w]);
        }
        if (ListTake(s, page)) m_table_found[s] = 0;
    }
    return 1;
}

bool BBMgrBrismalRBA::ListTake(u32 s, const u8* page) {
    const u8* sector = page + ListSectorGet() * kBrismalSectorBytes;
    const u8* group = page + m_mainarea_sz_bytes + ListSectorGet() * kBrismalGroupBytes;
    const int socket = static_cast<int>(SocketNumChange(s + 1));
    char text[120];
    u8 want[kBrismalGroupBytes];
    BrismalSpareGroupMake(sector, want);
    if (std::memcmp(group, want, kBrismalGroupBytes) != 0) {
        bool erased = true;
        for (u32 k = 0; k < kBrismalGroupBytes; ++k) erased = erased && group[k] == 0xFF;
        if (erased) return false;  // never written: no table, nothing to say
        std::snprintf(text, sizeof text, "Bad block table of DUT%d not used: its check bytes do not match\n", socket);
        m_api_p->EvtLogPost(text);
        return false;
    }
    // The list as this layout writes it: ascending bad blocks inside the device, entry j
    // replaced by End - (j + 1). The image's own bytes follow it, so it ends at the first entry
    // that does not fit; one whose first entry neither fits nor is erased was written for
    // another layout (field order or area) and is not trusted.
    std::vector<u32> bad;
    for (u32 j = 0; j < kEntriesMax; ++j) {
        const u32 v = FieldLoad(sector + kEntryBytes * j, m_data_swap_mode);
        const u32 b = v >> 16;
        if (b >= m_dev_blocks || (!bad.empty() && b <= bad.back()) ||
            static_cast<u64>(v & 0xFFFF) + j + 1 != m_reserved_end)
            break;
        bad.push_back(b);
    }
    if (bad.empty() && !(sector[0] == 0xFF && sector[1] == 0xFF && sector[2] == 0xFF && sector[3] == 0xFF)) {
        std::snprintf(text, sizeof text, "Bad block table of DUT%d not used: its entries do not fit this layout\n",
                      socket);
        m_api_p->EvtLogPost(text);
        return false;
    }
    for (u32 b : bad) m_BadBlockInfo_p[b] = static_cast<u8>(m_BadBlockInfo_p[b] | (1u << s));
    return true;
}

int BBMgrBrismalRBA::BB_GetBadBlockInfo(u8* bbInfo) {
    if (!bbInfo || !m_BadBlockInfo_p) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s)
        if ((active & (1u << s)) && m_table_found[s] == -1) return 0;
    std::memcpy(bbInfo, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
