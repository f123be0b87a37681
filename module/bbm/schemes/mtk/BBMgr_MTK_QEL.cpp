#include "bbm/schemes/mtk/BBMgr_MTK_QEL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/codes/HammingParity.h"
#include "bbm/schemes/reserved/UBARBAAreaCheck.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_QEL";
const char kBBTSizeKey[] = "Bad Block Table Size";
const char kBitMaskKey[] = "Bit Mask Table Size";
constexpr u32 kTableBlocks = 2;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Pages of a table block.
constexpr u32 kCursorPage = 0;
constexpr u32 kCursorAt = 12;
constexpr u32 kMaskPage = 3;
constexpr u32 kTableFirstPage = 4;

// The chunk code: 256-byte chunks over the first 2048 bytes, on pages of more than 512 words.
constexpr u32 kChunkBytes = 256;
constexpr u32 kChunks = 8;
constexpr u32 kLargePageWords = 512;
constexpr u32 kCodedBytes = kChunkBytes * kChunks;
constexpr u32 kCodeSpareBytes = 64;
// Block numbers go into 16-bit fields.
constexpr u32 kBlocksMax = 0x10000;
}  // namespace

BB_SCHEME_REGISTRATION("QEL NAND Training", 0x94, kFile, BBMgr_MTK_QEL::Construct)

BadBlockMgr* BBMgr_MTK_QEL::Construct(BB_SCHEME_PARAMS* p) {
    BadBlockMgr* s = SchemeBuild<BBMgr_MTK_QEL>(p);
    dbgprintf("BBMgr_MTK_QEL::ctor\n");
    return s;
}

BBMgr_MTK_QEL::~BBMgr_MTK_QEL() { dbgprintf("BBMgr_MTK_QEL: dtor\n"); }

u32 BBMgr_MTK_QEL::NumBlocksProgGet() { return m_dev_blocks; }
u32 BBMgr_MTK_QEL::NumBlocksReadGet() { return m_dev_blocks; }

u32 BBMgr_MTK_QEL::NumWordsProgPerPageGet(u32 blk, u32) {
    return m_page_size + ((m_prog_spare || blk >= m_usUBABlkAmount) ? m_spare_size : 0);
}

u32 BBMgr_MTK_QEL::NumWordsReadPerPageGet(u32, u32) { return m_page_size + (m_prog_spare == 1 ? m_spare_size : 0); }

void BBMgr_MTK_QEL::NewImageDataNotify() {}

void BBMgr_MTK_QEL::Initialize() {
    SFValueGetPrivate(kBBTSizeKey, &m_usBBTSize, __LINE__, kFile);
    SFValueGetPrivate(kBitMaskKey, &m_usBitMaskSize, __LINE__, kFile);
    dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
    dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));
    // The reserved area is counted down from the device's end: a table size that would reach
    // past the device start must not wrap round into a large area start (nor size the lists).
    const u64 reserved = u64{m_usBBTSize} + kTableBlocks;
    if (reserved > m_dev_blocks) {
        char text[120];
        std::snprintf(text, sizeof text, "%s %u: its %llu reserved blocks exceed the device's %u blocks", kBBTSizeKey,
                      m_usBBTSize, static_cast<unsigned long long>(reserved), m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, text);
    }
    m_usRBABlkAmount = static_cast<u32>(reserved);
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    m_usUBAStartNo = 0;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();

    m_page_bytes_total = (m_page_size + m_spare_size) * m_dev_word_size;
    for (Socket& s : m_socket) {
        s = Socket();
        s.table.assign(m_usBBTSize, 0xFF);
        s.mask.assign(m_usBitMaskSize, 0xFF);
        s.page.assign(m_page_bytes_total, 0xFF);
    }
    const UBARBA_LAYOUT area{m_dev_blocks, m_image_blocks, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount, 0};
    UBARBAAreaCheck(m_api_p, area, kUBARBAChecksRBAAtEnd, __LINE__, kFile);

    char text[160];
    auto refuse = [&](u16 line) { m_api_p->ErrorThrow(ERR_ALGO_JOB, line, kFile, text); };
    // The table blocks' pages come from the image's last two blocks: an image that ends before
    // them would leave the tables unwritten.
    const u32 held = ImageBlocksHeld();
    if (m_image_blocks != m_dev_blocks || held < m_dev_blocks) {
        std::snprintf(text, sizeof text,
                      "QEL NAND Training needs an image of the device's %u blocks: its last two are the table blocks "
                      "(the image holds %u)",
                      m_dev_blocks, std::min(m_image_blocks, held));
        refuse(__LINE__);
    }
    const u32 half = m_mainarea_sz_bytes / 2;
    const u64 tablePages = half ? (u64{m_usBBTSize} + half - 1) / half : 0;
    const bool coded = m_page_size > kLargePageWords;
    if (m_dev_blocks > kBlocksMax || half <= kCursorAt ||
        (coded && (m_mainarea_sz_bytes < kCodedBytes || m_spare_sz_bytes < kCodeSpareBytes))) {
        std::snprintf(text, sizeof text,
                      "QEL NAND Training cannot lay its tables out on %u blocks of %u + %u bytes a page", m_dev_blocks,
                      m_mainarea_sz_bytes, m_spare_sz_bytes);
        refuse(__LINE__);
    }
    if (m_usBitMaskSize > m_mainarea_sz_bytes) {
        std::snprintf(text, sizeof text, "%s %u exceeds the %u main bytes of its page", kBitMaskKey, m_usBitMaskSize,
                      m_mainarea_sz_bytes);
        refuse(__LINE__);
    }
    if (kTableFirstPage + tablePages > m_pages_per_blk) {
        std::snprintf(text, sizeof text, "%s %u needs %llu table pages after page %u, more than a block of %u pages holds",
                      kBBTSizeKey, m_usBBTSize, static_cast<unsigned long long>(tablePages), kMaskPage,
                      m_pages_per_blk);
        refuse(__LINE__);
    }
    m_usUBABlkAmount = UBARBAImageBlocksPlaced(m_api_p, area, __LINE__, kFile);

    for (u32 b = m_usRBAStartNo; b + kTableBlocks < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    for (u32 b = m_dev_blocks - kTableBlocks; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
    m_api_p->BlockFlagCommit();
}

bool BBMgr_MTK_QEL::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return CalculateReplacementBlks();
}

bool BBMgr_MTK_QEL::SocketFail(u32 i, const char* text) {
    m_api_p->EvtLogPost(text);
    return m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0;
}

bool BBMgr_MTK_QEL::CalculateReplacementBlks() {
    const u16 active = ActiveDUTMaskGet();
    bool noSocketLeft = false;
    for (u32 i = 0; i < kSockets; ++i) {
        Socket& s = m_socket[i];
        s.live = false;
        if (!(active & (1u << i))) continue;
        BadBlkTable* list = m_bad_blk_table_p[i];
        const u32 listed = m_bad_blk_listed[i];
        std::sort(list, list + listed, [](const BadBlkTable& a, const BadBlkTable& b) { return a.badBlk < b.badBlk; });
        auto bad = [&](u32 b) {
            for (u32 k = 0; k < listed; ++k)
                if (list[k].badBlk == b) return true;
            return false;
        };
        std::fill(s.mask.begin(), s.mask.end(), 0xFF);

        u32 t = m_dev_blocks;
        for (u32& tb : s.tableBlk) {
            do {
                --t;
            } while (t > 0 && bad(t));
            tb = t;
        }
        // Replacements are handed out upward from R over the good blocks; the table and the
        // mask record each bad block below R.
        char text[100];
        text[0] = '\0';
        u32 cursor = m_usRBAStartNo;
        u32 entries = 0;
        for (u32 k = 0; k < listed; ++k) {
            const u32 b = list[k].badBlk;
            if (b >= m_usRBAStartNo) {
                list[k].replaceBlk = b;
                continue;
            }
            while (cursor < m_dev_blocks && bad(cursor)) ++cursor;
            list[k].replaceBlk = cursor++;
            ++entries;
            if (b / 8 >= m_usBitMaskSize) {
                if (!text[0])
                    std::snprintf(text, sizeof text, "Bad block %u lies past the %u-byte bit mask table on DUT%u \n", b,
                                  m_usBitMaskSize, i + 1);
                continue;
            }
            s.mask[b / 8] = static_cast<u8>(s.mask[b / 8] & ~(1u << (b % 8)));
        }
        s.cursor = cursor;
        // The table holds two bytes an entry; the replacements must stay below both copies.
        if (!text[0] && (cursor - 1 >= s.tableBlk[1] || entries > m_usBBTSize / 2 || s.tableBlk[1] < m_usRBAStartNo))
            std::snprintf(text, sizeof text, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                          static_cast<int>(listed), static_cast<int>(i + 1));
        if (text[0]) {
            if (SocketFail(i, text)) noSocketLeft = true;
            continue;
        }
        std::fill(s.table.begin(), s.table.end(), 0xFF);
        u32 at = 0;
        for (u32 k = 0; k < listed; ++k) {
            if (list[k].badBlk >= m_usRBAStartNo) continue;
            Le16Store(s.table.data() + at, static_cast<u16>(list[k].badBlk));
            at += 2;
        }
        s.live = true;
    }
    return noSocketLeft;
}

u32 BBMgr_MTK_QEL::Replacement(u32 i, u32 p) const {
    for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
        if (m_bad_blk_table_p[i][k].badBlk == p) return m_bad_blk_table_p[i][k].replaceBlk;
    return p;
}

void BBMgr_MTK_QEL::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    if (logBlk >= NumBlocksProgGet()) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    for (u32 i = 0; i < kSockets; ++i) {
        const Socket& s = m_socket[i];
        phys[i] = kNoBlock;
        if (!s.live || !(ActiveDUTMaskGet() & (1u << i))) continue;
        if (logBlk < m_usUBABlkAmount) {
            u32 p = logBlk + m_usUBAStartNo;
            if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
            phys[i] = Replacement(i, p);
        } else if (logBlk == m_dev_blocks - 1) {
            phys[i] = s.tableBlk[0];
        } else if (logBlk == m_dev_blocks - 2) {
            phys[i] = s.tableBlk[1];
        }
    }
}

void BBMgr_MTK_QEL::UpdateECCLargeBlk(u8* page, u8* spare) {
    for (u32 j = 0; j < kChunks; ++j) {
        const Hamming::Sums sums = Hamming::SumsGet(page + kChunkBytes * j, kChunkBytes);
        u8* at = spare + 16 * (j / 2) + 8 + 4 * (j % 2);
        Le16Store(at, static_cast<u16>(Hamming::OddParities(sums) & 0x7FFu));
        Le16Store(at + 2, static_cast<u16>(Hamming::EvenParities(sums, 11)));
    }
}

void BBMgr_MTK_QEL::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    mode = DATA_MODE_IMAGE;
    if (blk >= m_usUBABlkAmount && blk < m_dev_blocks - kTableBlocks) {
        // The reserved area's logical blocks have no place and no data.
        for (u32 i = 0; i < kSockets; ++i) data[i] = nullptr;
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk < m_usUBABlkAmount) return;

    const u32 half = m_mainarea_sz_bytes / 2;
    const u32 tablePage = page >= kTableFirstPage ? page - kTableFirstPage : 0;
    const bool tablePart = page >= kTableFirstPage && u64{tablePage} * half < m_usBBTSize;
    if (page != kCursorPage && page != kMaskPage && !tablePart) return;
    if (page == kMaskPage) dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    if (tablePart) dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));

    const u8* image = data[0];
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        Socket& s = m_socket[i];
        data[i] = nullptr;
        if (!s.live || !(active & (1u << i))) continue;
        u8* p = s.page.data();
        std::memcpy(p, image, m_page_bytes_total);
        m_stream.Reorder(p, m_page_bytes_total);
        if (page == kCursorPage) {
            Le16Store(p + kCursorAt, static_cast<u16>(s.cursor));
        } else if (page == kMaskPage) {
            std::copy(s.mask.begin(), s.mask.end(), p);
        } else {
            const u32 from = tablePage * half;
            const u32 n = std::min(half, m_usBBTSize - from);
            std::copy_n(s.table.begin() + from, n, p);
        }
        if (m_page_size > kLargePageWords) UpdateECCLargeBlk(p, p + m_mainarea_sz_bytes);
        m_stream.Reorder(p, m_page_bytes_total);
        data[i] = p;
    }
    mode = DATA_MODE_PER_SOCKET;
}
