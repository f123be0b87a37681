#include "bbm/schemes/vendor/BBMgr_Lirabelko2Core.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/codes/HammingParity.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "ose.h"

namespace {
using vendor::kNoBlock;

const char kSignature[] = "Lirabelko2";
constexpr u32 kMgmtBlock0 = 0;
constexpr u32 kMgmtBlock1 = 65;
// Entries below 100 from byte 10, their code at 124; entries 100-199 from byte 128, their code
// at 252; the bad blocks, entries 200 and up, from byte 256.
constexpr u32 kLowEntriesAt = 10;
constexpr u32 kLowCodeAt = 124;
constexpr u32 kHighEntriesAt = 128;
constexpr u32 kHighCodeAt = 252;
constexpr u32 kBadEntriesAt = 256;
constexpr u32 kHighEntry = 100;
constexpr u32 kBadEntry = 200;
constexpr u32 kBadEntriesMax = 200;  // entry 400 would lie where entry 200 does
constexpr u32 kCodedBytes = 128;
constexpr u32 kWordBytes = 4;
// A language region: two two-block regions, a skipped run up to block 67, a skipped run from
// block 68 to its last block 397.
constexpr u32 kLangFirstRunEnd = 67;
constexpr u32 kLangSecondRun = 68;
}  // namespace

BBMgr_Lirabelko2Core::BBMgr_Lirabelko2Core(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                           u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                           u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                           u32 devAvailSize, u32 bbMarkOffset, const char* file, const char* dtorTrace)
    : BBMgr_Skip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                 dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_file(file),
      m_dtorTrace(dtorTrace),
      m_mainBytes(m_mainarea_sz_bytes),
      m_spareBytes(m_spare_sz_bytes),
      m_pageBytes(m_page_sz_bytes) {}

BBMgr_Lirabelko2Core::~BBMgr_Lirabelko2Core() {
    dbgprintf("%s", m_dtorTrace);
    for (u32 s = 0; s < kSockets; ++s)
        if (m_mgmtPage[s]) m_api_p->MemFree(m_mgmtPage[s]);
}

u32 BBMgr_Lirabelko2Core::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_Lirabelko2Core::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Lirabelko2Core::Initialize() {
    for (u32 s = 0; s < kSockets; ++s) {
        if (!m_mgmtPage[s]) m_mgmtPage[s] = static_cast<u8*>(m_api_p->MemAlloc(m_pageBytes));
        if (!m_mgmtPage[s]) m_api_p->ErrorThrow(ERR_ASSERT, 57, m_file, "assert failed: m_mgmtPage[s]");
    }
    m_layout = LAYOUT{};
    LayoutBuild(m_layout);

    char text[160];
    // The fixed areas must lie in the device in their order, the list of bad blocks start in
    // the page, and the device addresses fit their 32 bits.
    if (m_dev_blocks < m_layout.minBlocks || m_pageBytes < kBadEntriesAt ||
        static_cast<u64>(m_dev_blocks) * MainBlockBytes() > 0xFFFFFFFFull) {
        std::snprintf(text, sizeof text,
                      "Lirabelko2: the fixed layout needs at least %u blocks of at most 4 GB and %u-byte pages; the "
                      "device has %u blocks of %u-byte pages",
                      m_layout.minBlocks, kBadEntriesAt, m_dev_blocks, m_pageBytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 68, m_file, text);
    }
    const u32 wsBytes = m_api_p->WorkSpaceGet(&m_workSpace);
    const u64 need = static_cast<u64>(m_layout.slots) * BlockBytes();
    if (!m_workSpace || wsBytes < need) {
        std::snprintf(text, sizeof text, "Lirabelko2: the work space holds %u bytes, the layout needs %llu", wsBytes,
                      static_cast<unsigned long long>(need));
        m_api_p->ErrorThrow(ERR_WORKSPACE_SIZE, 75, m_file, text);
    }
    // Image blocks the image does not reach read as erased.
    for (const COPY_GROUP& g : m_layout.copies)
        for (u32 u = 0; u < g.blocks.size(); ++u) {
            u8* slot = Slot(g.base + u);
            const u32 got = m_api_p->ImageBufGet(g.blocks[u] * BlockBytes(), &slot, BlockBytes());
            if (got < BlockBytes()) std::memset(slot + got, 0xFF, BlockBytes() - got);
        }
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, kMgmtBlock1, true);
    m_api_p->BlockFlagCommit();
    BadBlockMgr::Initialize();
}

// ---- Searches and translation -------------------------------------------------------------------

u32 BBMgr_Lirabelko2Core::Search_Valid_Block(u32 s, u32 x) const { return Assign_Dynamic_Region(s, x, 1); }

u32 BBMgr_Lirabelko2Core::Assign_Dynamic_Region(u32 s, u32 x, u32 n) const {
    const BadBlkTable* list = m_bad_blk_table_p[s];
    u64 at = x;
    while (at + n <= m_dev_blocks) {
        // Past the last bad block of the window, and try again.
        u64 lastBad = 0;
        bool bad = false;
        for (u32 k = 0; k < m_bad_blk_listed[s]; ++k)
            if (list[k].badBlk >= at && list[k].badBlk < at + n && (!bad || list[k].badBlk > lastBad)) {
                lastBad = list[k].badBlk;
                bad = true;
            }
        if (!bad) return static_cast<u32>(at);
        at = lastBad + 1;
    }
    return m_dev_blocks;
}

u32 BBMgr_Lirabelko2Core::LanguageTranslate(u32 s, u32 g, u32 r) const {
    const u32 start = m_layout.languageStarts[g];
    const u32 y1 = m_langRegion[s][g][0], y2 = m_langRegion[s][g][1];
    u64 p;
    u64 atMost;
    if (r < 2) {
        p = static_cast<u64>(y1) + r;
        atMost = m_dev_blocks - 1;
    } else if (r < 4) {
        p = static_cast<u64>(y2) + r - 2;
        atMost = m_dev_blocks - 1;
    } else if (r < kLangSecondRun) {
        p = SkipWalk(s, y2 + r - 2, y2 + 2);
        atMost = start + kLangFirstRunEnd;
    } else {
        p = SkipWalk(s, start + r, start + kLangSecondRun);
        atMost = start + kLanguageBlocks - 1;
    }
    return p <= atMost && p < m_dev_blocks ? static_cast<u32>(p) : kNoBlock;
}

u32 BBMgr_Lirabelko2Core::LayoutTranslate(u32 s, u32 log) const {
    for (const LAYOUT_RULE& rule : m_layout.rules) {
        if (log < rule.first || log > rule.last) continue;
        u64 p = kNoBlock;
        switch (rule.kind) {
        case RULE_SKIP:
            p = SkipWalk(s, log, rule.a);
            if (p > rule.b) p = kNoBlock;
            break;
        case RULE_FIXED: p = rule.a; break;
        case RULE_REGION: p = static_cast<u64>(m_regionStart[s][rule.a]) + (log - rule.first); break;
        case RULE_LANGUAGE: return LanguageTranslate(s, rule.a, log - rule.first);
        }
        return p < m_dev_blocks ? static_cast<u32>(p) : kNoBlock;
    }
    return kNoBlock;
}

void BBMgr_Lirabelko2Core::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 s = 0; s < kSockets; ++s) phys[s] = (m_mapped & (1u << s)) ? LayoutTranslate(s, logBlk) : kNoBlock;
}

// ---- The management block -----------------------------------------------------------------------

u32 BBMgr_Lirabelko2Core::tools_calculate_ecc(const u8* data, u32 n) {
    const Hamming::Sums sums = Hamming::SumsGet(data, n);
    u32 lineBits = 0;
    for (u32 v = n; v > 1; v >>= 1) ++lineBits;
    const u32 lineMask = (1u << lineBits) - 1;
    // Line parity k: the parity of the bytes whose index has bit k set (odd) or clear (even).
    const u32 odd = sums.rowOdd & lineMask;
    const u32 even = odd ^ (sums.total ? lineMask : 0u);
    const u32 lines = Hamming::PairsPack(even, odd, 0, lineBits);
    const u8 x = sums.columns;
    const auto parity = [x](u8 bits) { return static_cast<u32>(Hamming::kByteParity[x & bits]); };
    const u32 columns = parity(0x55) | parity(0xAA) << 1 | parity(0x33) << 2 | parity(0xCC) << 3 |
                        parity(0x0F) << 4 | parity(0xF0) << 5;
    return columns << 16 | (lines & 0xFFFFu);
}

void BBMgr_Lirabelko2Core::Store_Address_Into_Managment_Block(u32 s, u32 entry, u32 block) {
    u32 at;
    if (entry < kHighEntry)
        at = kLowEntriesAt + kWordBytes * entry;
    else if (entry < kBadEntry)
        at = kHighEntriesAt + kWordBytes * (entry % kHighEntry);
    else
        at = kBadEntriesAt + kWordBytes * (entry % kBadEntry);
    Be32Store(m_mgmtPage[s] + at, block * MainBlockBytes());
}

void BBMgr_Lirabelko2Core::Store_ECC_Into_Managment_Block(u32 s, u32 at, u32 code) {
    Be32Store(m_mgmtPage[s] + at, code);
}

u32 BBMgr_Lirabelko2Core::EntryBlock(u32 s, const ENTRY_DEF& e) const {
    switch (e.kind) {
    case ENTRY_VALID: return Search_Valid_Block(s, e.a);
    case ENTRY_REGION: return m_regionStart[s][e.a] + e.offset;
    case ENTRY_BLOCK: break;
    }
    return e.a;
}

void BBMgr_Lirabelko2Core::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_mapped = 0;
    for (u32 s = 0; s < kSockets; ++s) {
        std::memset(m_mgmtPage[s], 0xFF, m_pageBytes);
        std::memcpy(m_mgmtPage[s], kSignature, kSignatureBytes);
        for (const ENTRY_DEF& e : m_layout.fixedEntries) Store_Address_Into_Managment_Block(s, e.entry, e.a);
        for (const COPY_GROUP& g : m_layout.copies) {
            const u32 n = static_cast<u32>(g.blocks.size());
            std::memcpy(Slot(g.base + n * (s + 1)), Slot(g.base), static_cast<size_t>(n) * BlockBytes());
        }
    }
}

bool BBMgr_Lirabelko2Core::ManagementBlockBuild(u32 s) {
    for (u32 k = 0; k < m_layout.regions.size(); ++k) {
        const REGION_DEF& r = m_layout.regions[k];
        const u64 from = r.after == kNoRegion ? r.from : static_cast<u64>(m_regionStart[s][r.after]) + r.from;
        m_regionStart[s][k] = from < m_dev_blocks ? Assign_Dynamic_Region(s, static_cast<u32>(from), r.blocks)
                                                  : m_dev_blocks;
    }
    u8* page = m_mgmtPage[s];
    for (const ENTRY_DEF& e : m_layout.entries) Store_Address_Into_Managment_Block(s, e.entry, EntryBlock(s, e));
    std::memset(page + kLowCodeAt, 0xFF, kWordBytes);
    Store_ECC_Into_Managment_Block(s, kLowCodeAt, tools_calculate_ecc(page, kCodedBytes));

    for (u32 g = 0; g < m_layout.languageStarts.size(); ++g) {
        const u32 start = m_layout.languageStarts[g];
        const u32 y1 = Assign_Dynamic_Region(s, start, 2);
        const u32 y2 = y1 + 2 < m_dev_blocks ? Assign_Dynamic_Region(s, y1 + 2, 2) : m_dev_blocks;
        m_langRegion[s][g][0] = y1;
        m_langRegion[s][g][1] = y2;
        const u32 second = Search_Valid_Block(s, start + kLangSecondRun);
        const u32 entry = kHighEntry + 6 * g;
        Store_Address_Into_Managment_Block(s, entry, y1);
        Store_Address_Into_Managment_Block(s, entry + 1, y2);
        Store_Address_Into_Managment_Block(s, entry + 2, start + kLangSecondRun);
        Store_Address_Into_Managment_Block(s, entry + 3, second);
        Store_Address_Into_Managment_Block(s, entry + 4,
                                           second + 1 < m_dev_blocks ? Search_Valid_Block(s, second + 1) : m_dev_blocks);
        Store_Address_Into_Managment_Block(s, entry + 5, start + kLanguageBlocks);
    }
    std::memset(page + kHighCodeAt, 0xFF, kWordBytes);
    Store_ECC_Into_Managment_Block(s, kHighCodeAt, tools_calculate_ecc(page + kHighEntriesAt, kCodedBytes));

    // The list of bad blocks wraps after 200 entries and must end inside the page.
    const u32 room = (m_pageBytes - kBadEntriesAt) / kWordBytes;
    const u32 fit = room < kBadEntriesMax ? room : kBadEntriesMax;
    if (m_bad_blk_listed[s] > fit) return false;
    for (u32 j = 0; j < m_bad_blk_listed[s]; ++j)
        Store_Address_Into_Managment_Block(s, kBadEntry + j, m_bad_blk_table_p[s][j].badBlk);
    return true;
}

// ---- Power-up -------------------------------------------------------------------------------------

bool BBMgr_Lirabelko2Core::Fail(u32 s, const char* text) {
    m_mapped = static_cast<u16>(m_mapped & ~(1u << s));
    return vendor::SocketFail(m_api_p, s, text);
}

bool BBMgr_Lirabelko2Core::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    // A failed or absent socket is neither placed nor written.
    m_mapped = ActiveDUTMaskGet();
    char text[120];
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(m_mapped & (1u << s))) continue;
        if (!ManagementBlockBuild(s)) {
            std::snprintf(text, sizeof text, "Lirabelko2: %u bad blocks on Skt%u, the management block lists at most %u",
                          m_bad_blk_listed[s], SocketNumChange(s + 1),
                          (m_pageBytes - kBadEntriesAt) / kWordBytes < kBadEntriesMax
                              ? (m_pageBytes - kBadEntriesAt) / kWordBytes
                              : kBadEntriesMax);
            noSocketLeft = Fail(s, text) || noSocketLeft;
            continue;
        }
        // Built as the target's byte stream; a 16-bit bus carries each byte pair the other way.
        if (m_dev_word_size == 2) BBMgr_SwapEndian(m_mgmtPage[s], m_pageBytes, nullptr, 16);
        PlacementCheck(s, noSocketLeft);
    }
    AddressesRewrite(noSocketLeft);
    return noSocketLeft;
}

bool BBMgr_Lirabelko2Core::PlacementCheck(u32 s, bool& noSocketLeft) {
    const u32 n = NumBlocksProgGet();
    std::vector<u32> owner(m_dev_blocks, kNoBlock);
    char text[120];
    for (u32 log = 0; log < n; ++log) {
        if (!m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, log)) continue;
        const u32 p = LayoutTranslate(s, log);
        text[0] = '\0';
        if (p == kNoBlock)
            std::snprintf(text, sizeof text, "Lirabelko2: image block %u has no place on Skt%u", log, SocketNumChange(s + 1));
        else if (owner[p] != kNoBlock)
            std::snprintf(text, sizeof text, "Lirabelko2: image blocks %u and %u both land on block %u on Skt%u", owner[p],
                          log, p, SocketNumChange(s + 1));
        else {
            for (u32 k = 0; k < m_bad_blk_listed[s] && !text[0]; ++k)
                if (m_bad_blk_table_p[s][k].badBlk == p)
                    std::snprintf(text, sizeof text, "Lirabelko2: image block %u lands on bad block %u on Skt%u", log, p,
                                  SocketNumChange(s + 1));
        }
        if (text[0]) {
            noSocketLeft = Fail(s, text) || noSocketLeft;
            return false;
        }
        owner[p] = log;
    }
    return true;
}

bool BBMgr_Lirabelko2Core::CopyFind(u32 blk, const COPY_GROUP*& group, u32& u) const {
    for (const COPY_GROUP& g : m_layout.copies)
        for (u32 k = 0; k < g.blocks.size(); ++k)
            if (g.blocks[k] == blk) {
                group = &g;
                u = k;
                return true;
            }
    return false;
}

void BBMgr_Lirabelko2Core::AddressesRewrite(bool& noSocketLeft) {
    const u32 m = MainBlockBytes();
    const bool wide = m_dev_word_size == 2;
    char text[160];
    for (const REWRITE& rw : m_layout.rewrites) {
        const COPY_GROUP *sg = nullptr, *pg = nullptr;
        u32 su = 0, pu = 0;
        if (!CopyFind(rw.source, sg, su) || !CopyFind(rw.partner, pg, pu)) continue;
        const u32 sn = static_cast<u32>(sg->blocks.size()), pn = static_cast<u32>(pg->blocks.size());
        const u8* image = Slot(sg->base + su);
        for (u32 o = 0; o + kWordBytes <= BlockBytes(); o += kWordBytes) {
            const u32 v = vendor::StreamBe32Load(image + o, wide);
            if (v == 0xFFFFFFFFu) continue;
            const u32 b = v / m;
            if (b >= m_dev_blocks) {
                std::snprintf(text, sizeof text,
                              "Lirabelko2: the address 0x%08X at byte %u of image block %u lies past the device", v, o,
                              rw.source);
                m_api_p->ErrorThrow(ERR_ALGO_JOB, 330, m_file, text);
            }
            for (u32 t = 0; t < kSockets; ++t) {
                if (!(m_mapped & (1u << t))) continue;
                const u32 p = rw.region == kNoRegion ? LayoutTranslate(t, b) : m_regionStart[t][rw.region] + rw.offset;
                if (p == b) continue;
                if (p >= m_dev_blocks) {
                    std::snprintf(text, sizeof text,
                                  "Lirabelko2: the address 0x%08X in image block %u names block %u, which has no place "
                                  "on Skt%u",
                                  v, rw.source, b, SocketNumChange(t + 1));
                    noSocketLeft = Fail(t, text) || noSocketLeft;
                    continue;
                }
                const u32 moved = p * m + v % m;
                vendor::StreamBe32Store(Slot(sg->base + sn * (t + 1) + su) + o, moved, wide);
                u8 word[kWordBytes];
                Be32Store(word, moved);
                vendor::StreamBe32Store(Slot(pg->base + pn * (t + 1) + pu) + o, tools_calculate_ecc(word, kWordBytes),
                                        wide);
            }
        }
    }
}

// ---- Page data ------------------------------------------------------------------------------------

void BBMgr_Lirabelko2Core::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const COPY_GROUP* g = nullptr;
    u32 u = 0;
    const bool mgmt = page == 0 && (blk == kMgmtBlock0 || blk == kMgmtBlock1);
    if (!mgmt && !CopyFind(blk, g, u)) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 372, m_file, nullptr);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(m_mapped & (1u << s)))
            data[s] = nullptr;
        else if (mgmt)
            data[s] = m_mgmtPage[s];
        else
            data[s] = Slot(g->base + static_cast<u32>(g->blocks.size()) * (s + 1) + u) +
                      static_cast<size_t>(page) * m_pageBytes;
    }
}
