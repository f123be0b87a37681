#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "byteorder.h"
#include "ose.h"

namespace {
// The schemes for large-page devices need this many spare words.
constexpr u32 kLargePageSpareWords = 64;
// Reports of a bad block inside a required-good area carry this address: the block's page
// field with the column of the second half of a 2048-byte main area.
constexpr u32 kAreaReportPageShift = 12;
constexpr u32 kAreaReportColumn = 2048;
// Block-0 table page: text, a zero byte, two 0xFF bytes, then the count field.
constexpr u32 kTableTextBytes = 13;
constexpr u32 kTableCountOffset = 16;
// List entries of the block-0 tables hold block numbers in 16 bits.
constexpr u64 kTableBlockLimit = 0x10000;
}  // namespace

void SkipGeometryRefuse(FlashProgAPI* api, u16 line, const char* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    JobRefuseV(api, line, file, format, args);
    va_end(args);
}

void SkipLargePageRequire(FlashProgAPI* api, u32 spareWords, u16 line, const char* file) {
    if (spareWords != kLargePageSpareWords)
        api->ErrorThrow(ERR_ALGO_JOB, line, file, "Only Large page devices supportted by this BBM now");
}

// ---- BBMgr_SkipMarkTable --------------------------------------------------------------------

bool BBMgr_SkipMarkTable::HasSpecialBBmark() { return m_bbmark_table_p != nullptr; }

u16* BBMgr_SkipMarkTable::GetSpecialBBmark() { return m_bbmark_table_p; }

BBMgr_SkipMarkTable::~BBMgr_SkipMarkTable() {
    if (m_bbmark_table_p) m_api_p->MemFree(m_bbmark_table_p);
    m_bbmark_table_p = nullptr;
}

// ---- BBMgr_SkipGoodArea ---------------------------------------------------------------------

void BBMgr_SkipGoodArea::GoodAreaInitializeStart(u16 line) {
    dbgprintf("BBMgr_DravikMP::Initialize ()\n");
    BadBlockMgr::Initialize();
    SkipLargePageRequire(m_api_p, m_spare_size, line, GoodAreaNames().file);
}

bool BBMgr_SkipGoodArea::HasSpecialBBmark() { return false; }

int BBMgr_SkipGoodArea::ReportBadBlock(u16 socketMask, u32 blk) {
    const GOOD_AREA_NAMES& names = GoodAreaNames();
    if (!m_initialized) m_api_p->ErrorThrow(ERR_ASSERT, 62, names.file, "not intialized");
    const u64 end = static_cast<u64>(m_good_area_first) + m_good_area_count;
    int result = 0;
    for (u32 i = 0; i < kSockets; ++i) {
        const u16 bit = static_cast<u16>(1u << i);
        if (!(socketMask & bit)) continue;
        // A socket that has left the job (failed here for an earlier block) takes no further
        // part: one failure report per socket, and no list for the power-up's checks to fail
        // it again.
        if (!(ActiveDUTMaskGet() & bit)) {
            ++m_bad_blk_found[i];
            continue;
        }
        if (blk < m_good_area_first || blk >= end) {
            BadBlockMgr::ReportBadBlock(bit, blk);
            continue;
        }
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%u found within the block#%u~#%u is not allowed\n",
                  names.className, blk, m_good_area_first, static_cast<u32>(end - 1));
        ++m_bad_blk_found[i];
        m_bad_blk_listed[i] = 0;
        const u32 address = (blk << kAreaReportPageShift) + kAreaReportColumn;
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(bit), address, 0) == 0) result = 1;
    }
    return result;
}

// ---- BBMgr_Block0Table ----------------------------------------------------------------------

const char* const BBMgr_Block0Table::m_spec_func_offset = "device blocks offset";

void BBMgr_Block0Table::Initialize() {
    const TABLE_LAYOUT& layout = TableLayout();
    BadBlockMgr::Initialize();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_table_page_p[i]) m_table_page_p[i] = new (std::nothrow) u8[m_page_sz_bytes];
        if (!m_table_page_p[i])
            m_api_p->ErrorThrow(ERR_ASSERT, 99, layout.file, "assert failed: m_table_page_p[i]!=NULL");
    }
    u32 offset = 0;
    m_api_p->SFValueGet(m_spec_func_offset, &offset);

    // The table must hold every list a socket can keep (the check caps it at the maximum),
    // with its count and block numbers in their fields; the offset must leave the image room.
    const u64 tableBytes = layout.listStart + 2 * static_cast<u64>(m_blk_bad_max);
    if (tableBytes > m_page_sz_bytes || static_cast<u64>(m_blk_bad_max) + 1 >= (1ull << (8 * layout.countBytes)) ||
        m_dev_blocks > kTableBlockLimit)
        SkipGeometryRefuse(m_api_p, 109, layout.file,
                           "Bad-block table of %u bad blocks does not fit a %u-byte page of a %u-block device",
                           m_blk_bad_max, m_page_sz_bytes, m_dev_blocks);
    if (static_cast<u64>(offset) + m_blk_bad_max >= m_dev_blocks)
        SkipGeometryRefuse(m_api_p, 113, layout.file,
                           "'%s' = %u leaves no room for the image on a %u-block device with %u bad blocks allowed",
                           m_spec_func_offset, offset, m_dev_blocks, m_blk_bad_max);
    m_blocks_offset = offset;
}

u32 BBMgr_Block0Table::NumBlocksReadGet() {
    // The reserve is only the allowed number of bad blocks, though the image is shifted up by
    // offset + 1 blocks: on a socket with that many bad blocks below it the last image block
    // lies one block past the device end, and the socket is failed when the job programs it.
    const u64 used = static_cast<u64>(m_blocks_offset) + m_blk_bad_max;
    const u32 room = used < m_dev_blocks ? static_cast<u32>(m_dev_blocks - used) : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_Block0Table::NumBlocksProgGet() { return NumBlocksReadGet() + (m_blocks_offset == 0 ? 1 : 0); }

void BBMgr_Block0Table::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    if (m_blocks_offset == 0 && logBlk == NumBlocksProgGet() - 1)
        BBMgr_Skip::BlockNumTranslate(0, phys);
    else
        BBMgr_Skip::BlockNumTranslate(logBlk + m_blocks_offset + 1, phys);
}

void BBMgr_Block0Table::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const u32 blocks = NumBlocksProgGet();
    if (blk >= blocks || page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 139, TableLayout().file, nullptr);
    if (m_blocks_offset == 0 && blk == blocks - 1) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 i = 0; i < kSockets; ++i) data[i] = m_table_page_p[i];
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
}

bool BBMgr_Block0Table::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() || UnplacedSocketsFail()) return true;
    for (u32 i = 0; i < kSockets; ++i) TablePageBuild(i);
    return false;
}

void BBMgr_Block0Table::TablePageBuild(u32 i) {
    const TABLE_LAYOUT& layout = TableLayout();
    u8* page = m_table_page_p[i];
    if (!page) return;
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page, layout.text, kTableTextBytes);
    page[kTableTextBytes] = 0x00;
    const u32 count = m_bad_blk_listed[i] + 1;
    for (u32 b = 0; b < layout.countBytes; ++b) page[kTableCountOffset + b] = static_cast<u8>(count >> (8 * b));
    for (u32 z = kTableCountOffset + layout.countBytes; z < layout.listStart; ++z) page[z] = 0x00;
    for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
        Le16Store(page + layout.listStart + 2 * k, static_cast<u16>(m_bad_blk_table_p[i][k].badBlk));
}

BBMgr_Block0Table::~BBMgr_Block0Table() {
    for (u32 i = 0; i < kSockets; ++i) {
        delete[] m_table_page_p[i];
        m_table_page_p[i] = nullptr;
    }
}

// ---- BBMgr_SkipTablePage -------------------------------------------------------------------

void BBMgr_SkipTablePage::TablePagesAllocate(u16 line, const char* file, const char* failText) {
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_table_page_p[i]) m_table_page_p[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_table_page_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, line, file, failText);
    }
}

void BBMgr_SkipTablePage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const u32 table = TablePageIndex();
    if (blk != 0 || page != table || table >= m_pages_per_blk) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    TablePagesRefresh();
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) data[i] = m_table_page_p[i];
}

BBMgr_SkipTablePage::~BBMgr_SkipTablePage() {
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_table_page_p[i]) m_api_p->MemFree(m_table_page_p[i]);
        m_table_page_p[i] = nullptr;
    }
}

// ---- BBMgr_SkipPages ------------------------------------------------------------------------

void BBMgr_SkipPages::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (!PageLeftOut(blk, page, data[0])) return;
    for (u32 i = 0; i < kSockets; ++i) data[i] = nullptr;
}

bool BBMgr_SkipPages::PageListed(u32 page, const u32* pages, u32 count) {
    for (u32 k = 0; k < count; ++k)
        if (pages[k] == page) return true;
    return false;
}
