#include "bbm/schemes/vendor/BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/SharedEcc.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_SamMS";
using vendor::kNoBlock;

constexpr u32 kEccSpareAt = 8;  // the table page's code, spare bytes 8 to 10
constexpr u32 kEccBytes = 3;
constexpr u32 kEccSectorBytes = 512;
constexpr u32 kWordLimit = 0x10000;  // the table's words hold block numbers in 16 bits
}  // namespace

BB_SCHEME_REGISTRATION("Samsung Windows CE style", 0x10, kFile, BBMgr_SamMS::Construct)

BadBlockMgr* BBMgr_SamMS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_SamMS>(p, kMarkOffset); }

BBMgr_SamMS::BBMgr_SamMS(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                         u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                         u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_spare_bytes(m_spare_size * m_dev_word_size) {}

BBMgr_SamMS::~BBMgr_SamMS() {
    dbgprintf("BBMgr_SamMS: dtor\n");
    for (u32 i = 0; i < kSockets; ++i)
        if (m_bbfi_p[i]) m_api_p->MemFree(m_bbfi_p[i]);
    if (m_first_page_p) m_api_p->MemFree(m_first_page_p);
    if (m_next_page_p) m_api_p->MemFree(m_next_page_p);
    if (m_spare_copy_p) m_api_p->MemFree(m_spare_copy_p);
}

u32 BBMgr_SamMS::NumBlocksProgGet() {
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SamMS::Initialize() {
    // The table's words fill the main areas of a 16-bit device; the table block must hold a word
    // for every block, in 16 bits, and each full table page its code over 512 bytes.
    const u64 words = static_cast<u64>(m_pages_per_blk - (m_pages_per_blk ? 1 : 0)) * m_page_size;
    if (m_dev_word_size != 2 || words < static_cast<u64>(m_dev_blocks) + 1 || m_dev_blocks > kWordLimit ||
        m_mainarea_sz_bytes < kEccSectorBytes || m_spare_bytes < kEccSpareAt + kEccBytes ||
        m_dev_blocks < static_cast<u64>(m_blk_bad_max) + 3) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Samsung Windows CE style: the remap table needs a 16-bit bus, a word per block in one block "
                      "and a 512-byte main area; the device has %u-bit words, %u blocks (%u bad allowed), %u words "
                      "a page, %u pages",
                      m_data_width, m_dev_blocks, m_blk_bad_max, m_page_size, m_pages_per_blk);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 58, kFile, text);
    }
    const u32 b = m_page_sz_bytes;
    if (!m_first_page_p) m_first_page_p = static_cast<u8*>(m_api_p->MemAlloc(b));
    if (!m_next_page_p) m_next_page_p = static_cast<u8*>(m_api_p->MemAlloc(b));
    if (!m_spare_copy_p) m_spare_copy_p = static_cast<u8*>(m_api_p->MemAlloc(m_spare_bytes));
    if (!m_first_page_p || !m_next_page_p || !m_spare_copy_p)
        m_api_p->ErrorThrow(ERR_ASSERT, 67, kFile, "assert failed: page buffers");
    // An image without a first page leaves it erased.
    std::memset(m_first_page_p, 0xFF, b);
    m_api_p->ImageBufGet(0, &m_first_page_p, b);
    std::memcpy(m_spare_copy_p, m_first_page_p + m_mainarea_sz_bytes, m_spare_bytes);
    m_bbfi_size = (m_pages_per_blk - 1) * b;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_bbfi_p[i]) m_bbfi_p[i] = static_cast<u8*>(m_api_p->MemAlloc(m_bbfi_size));
        if (!m_bbfi_p[i]) m_api_p->ErrorThrow(ERR_ASSERT, 77, kFile, "assert failed: m_bbfi_p[i]");
    }
    BadBlockMgr::Initialize();
}

// ---- The remap table --------------------------------------------------------------------------

u8* BBMgr_SamMS::GetPointerToBlockInBBFI(u8* table, u32 block) {
    const u32 w = block + 1;
    return table + static_cast<size_t>(w / m_page_size) * m_page_sz_bytes + 2 * (w % m_page_size);
}

void BBMgr_SamMS::WordPut(u8* table, u32 word, u16 value) {
    // Little-endian words of the target's stream: on the 16-bit bus each word is one bus word.
    Be16Store(table + static_cast<size_t>(word / m_page_size) * m_page_sz_bytes + 2 * (word % m_page_size), value);
}

u16 BBMgr_SamMS::WordGet(const u8* table, u32 word) const {
    return Be16Load(table + static_cast<size_t>(word / m_page_size) * m_page_sz_bytes + 2 * (word % m_page_size));
}

void BBMgr_SamMS::TablePageClose(u8* table, u32 k) {
    u8* page = table + static_cast<size_t>(k) * m_page_sz_bytes;
    u8* spare = page + m_mainarea_sz_bytes;
    std::memcpy(spare, m_spare_copy_p, m_spare_bytes);
    // The code covers the first 512 bytes as the target reads them, and goes to spare bytes 8 to
    // 10 of its stream: each byte pair of the page the other way round.
    u8 stream[kEccSectorBytes];
    for (u32 j = 0; j < kEccSectorBytes; ++j) stream[j] = page[j ^ 1u];
    make_ecc_512(stream);
    for (u32 j = 0; j < kEccBytes; ++j) spare[(kEccSpareAt + j) ^ 1u] = ecc_gen[j];
}

bool BBMgr_SamMS::TableBuild(u32 i) {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    auto bad = [&](u32 blk) {
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
            if (list[k].badBlk == blk) return true;
        return false;
    };
    const u32 n = m_dev_blocks, r = m_blk_bad_max;
    u8* table = m_bbfi_p[i];
    std::memset(table, 0xFF, m_bbfi_size);
    m_bbfi_blk[i] = 0;
    m_bbfi_bad_cnt[i] = 0;
    u32 count = 0;
    // The table block: the top good block, each bad one passed over counted.
    u32 t = n - 1;
    while (t > n - 2 - r && bad(t)) {
        ++count;
        --t;
    }
    m_bbfi_blk[i] = t;
    if (count >= r) return false;
    // Replacements run down from below the table block; a bad candidate is passed over, counted.
    u16 c = static_cast<u16>(t - 1);
    for (u32 b = 0; b < n; ++b) {
        if (bad(b)) {
            ++count;
            while (bad(c) && count <= r) {
                --c;
                ++count;
            }
            WordPut(table, b + 1, c);
            --c;
        } else {
            WordPut(table, b + 1, 0xFFFF);
        }
        if ((b + 2) % m_page_size == 0) TablePageClose(table, (b + 1) / m_page_size);
    }
    if (count >= r) return false;
    WordPut(table, 0, static_cast<u16>(count));
    m_bbfi_bad_cnt[i] = count;
    // The count is known only now: the first table page's code must cover it.
    if (m_dev_blocks + 1 >= m_page_size) TablePageClose(table, 0);
    return true;
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    // A failed or absent socket gets no table and is left out of every block.
    m_mapped = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(m_mapped & (1u << i))) continue;
        if (TableBuild(i)) continue;
        m_mapped = static_cast<u16>(m_mapped & ~(1u << i));
        char text[64];
        std::snprintf(text, sizeof text, "Number of bad blocks exceeds maximum on dut%u", SocketNumChange(i + 1));
        if (vendor::SocketFail(m_api_p, i, text)) noSocketLeft = true;
    }
    return noSocketLeft;
}

void BBMgr_SamMS::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) {
        phys[i] = kNoBlock;
        if (!(m_mapped & (1u << i)) || logBlk >= m_dev_blocks) continue;
        if (logBlk == TableLogBlk()) {
            phys[i] = m_bbfi_blk[i];
            continue;
        }
        const u16 w = WordGet(m_bbfi_p[i], logBlk + 1);
        phys[i] = w == 0xFFFF ? logBlk : w;
    }
}

void BBMgr_SamMS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const u32 last = m_pages_per_blk - 1;
    if (blk == TableLogBlk()) {
        // A page past the table block would read past the table buffer.
        if (page > last) m_api_p->ErrorThrow(ERR_ALGO_JOB, 183, kFile, "Bad pBFFI");
        mode = DATA_MODE_PER_SOCKET;
        for (u32 i = 0; i < kSockets; ++i) {
            if (!(m_mapped & (1u << i)))
                data[i] = nullptr;
            else
                data[i] = page == 0 ? m_first_page_p : m_bbfi_p[i] + static_cast<size_t>(page - 1) * m_page_sz_bytes;
        }
        return;
    }
    if (page < last) {
        BadBlockMgr::PageDataGet(blk, page + 1, mode, data, win);
        return;
    }
    // The block's last page is the next block's first image page; at the end of the window (or
    // of the image) the host is asked for it, and a block the image does not have reads erased.
    if (blk + 1 == win.startBlk + win.numBlks || blk + 1 >= NumBlocksProgGet()) {
        std::memset(m_next_page_p, 0xFF, m_page_sz_bytes);
        m_api_p->ImageBufGet((blk + 1) * m_pages_per_blk * m_page_sz_bytes, &m_next_page_p, m_page_sz_bytes);
        mode = DATA_MODE_IMAGE;
        for (u32 i = 0; i < kSockets; ++i) data[i] = m_next_page_p;
        return;
    }
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, data, win);
}
