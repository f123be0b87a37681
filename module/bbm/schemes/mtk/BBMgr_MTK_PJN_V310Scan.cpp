// Bad-block detection by page check. A device this scheme programmed carries its data in
// sector layout, so its factory-mark words hold data, and its re-mark block's indicator reads
// 0x1234: a plain mark scan would call both bad. The scheme therefore reads, per block, pages
// 0 and 1 against the erased state (which gives the indicator word, device bytes 512-513 of
// page 0, and whether anything is written), and near the device's top also page 0's indicator
// against 0x1234; then it judges each socket by what its own device shows:
//
// - A device with a re-mark block (the topmost block that does not read bad reads 0x1234) was
//   programmed before: a block is bad when its indicator is not 0xFFFF, or when no job ever
//   wrote its mark pages' main areas but something sits in their spare areas - a factory mark
//   on a block the earlier job left alone, which the indicator alone would pass.
// - Any other device is judged as it came from the factory: a block is bad when a spare word
//   of a mark page is not erased, wherever the factory put its mark.
//
// So one fresh device in a load neither fails nor degrades the others' scan, and a factory
// mark is never lost because a page check passed.
#include <algorithm>
#include <cstdio>

#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V310.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_PJN_V310";

constexpr u16 GOOD_BI[2] = {0xFFFF, 0x1234};
constexpr u32 BI_OFFSET[2] = {0x200, 0x200};
// Queries 0 and 1 compare pages 0 and 1 with the erased state, query 2 page 0's indicator
// with 0x1234. The re-mark block is the top block that is not bad, so it lies among the top
// blkBadMax + 1 blocks of a device the scheme can use: only those need the third read.
constexpr int kErasedQueries = 2;
constexpr int kRemarkQuery = 2;
constexpr u8 kSocketBits = 0x0F;
}  // namespace

int BBMgr_MTK_PJN_V310::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_MTK_PJN_V310::BB_MarkGetNumPages(int blk) {
    const bool nearTop = blk >= 0 && static_cast<u64>(blk) + m_blk_bad_max + 1 >= m_dev_blocks;
    return nearTop ? kErasedQueries + 1 : kErasedQueries;
}

int BBMgr_MTK_PJN_V310::BB_MarkQueryPage(int q, int, int& page, u16* data, u16* mask) {
    const bool erasedCompare = q != kRemarkQuery;
    page = erasedCompare ? q : 0;
    const u16 value = GOOD_BI[erasedCompare ? 0 : 1];
    const u32 w = BI_OFFSET[erasedCompare ? 0 : 1] / m_dev_word_size;
    if (m_dev_word_size == 2) {
        for (u32 k = 0; k < m_page_sz_words; ++k) {
            data[k] = 0xFFFF;
            mask[k] = erasedCompare ? 0x0000 : 0xFFFF;
        }
        data[w] = value;
        mask[w] = 0;
    } else if (m_dev_word_size == 1) {
        for (u32 k = 0; k < m_page_sz_words; ++k) {
            data[k] = 0x00FF;
            mask[k] = erasedCompare ? 0xFF00 : 0xFFFF;
        }
        data[w] = value & 0xFFu;
        data[w + 1] = value >> 8;
        mask[w] = mask[w + 1] = 0xFF00;
    } else {
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "Unsupported data width");
    }
    return 0;
}

u16 BBMgr_MTK_PJN_V310::BB_MarkAnalyzePageResult(int q, int blk, u16* result) {
    if (blk < 0 || static_cast<u32>(blk) >= m_dev_blocks || m_bbInfoFF.empty())
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "Parament Error");
    const u32 b = static_cast<u32>(blk);
    const bool erasedCompare = q != kRemarkQuery;
    const u32 w = BI_OFFSET[erasedCompare ? 0 : 1] / m_dev_word_size;
    u16 r = 0;
    if (m_dev_word_size == 2)
        r = result[w];
    else if (m_dev_word_size == 1)
        // Both indicator bytes must differ for the block to count as not reading the value.
        r = static_cast<u16>(result[w] & result[w + 1]);
    else
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "Unsupported data width");
    u8 mainWritten = 0;
    u8 spareWritten = 0;
    if (erasedCompare) {
        for (u32 k = 0; k < m_page_size; ++k) mainWritten |= static_cast<u8>(result[k]);
        for (u32 k = m_page_size; k < m_page_sz_words; ++k) spareWritten |= static_cast<u8>(result[k]);
    }
    switch (q) {
    case 0:
        m_bbInfoFF[b] = static_cast<u8>(r);
        // Until the 0x1234 query says otherwise (a block may go without it, or its read may
        // fail), the block does not read it.
        m_bbInfo1234[b] = kSocketBits;
        m_bbInfoMain[b] = mainWritten & kSocketBits;
        m_bbInfoSpare[b] = spareWritten & kSocketBits;
        return r;
    case kRemarkQuery: m_bbInfo1234[b] = static_cast<u8>(r); return r;
    default:
        m_bbInfoMain[b] = static_cast<u8>(m_bbInfoMain[b] | (mainWritten & kSocketBits));
        m_bbInfoSpare[b] = static_cast<u8>(m_bbInfoSpare[b] | (spareWritten & kSocketBits));
        return 0;
    }
}

int BBMgr_MTK_PJN_V310::BB_GetBadBlockInfo(u8* bbInfo) {
    if (m_bbInfoFF.empty()) return 0;
    m_scanLeftNoSocket = false;
    std::fill_n(bbInfo, m_dev_blocks, 0);
    for (u32 i = 0; i < kSockets; ++i) {
        const u32 host = SocketNumChange(i + 1);
        if (m_api_p->SktActiveChk(static_cast<u16>(host)) != 1) {
            dbgprintf("Socket %d is not active !\n", static_cast<int>(host));
            continue;
        }
        const u8 bit = static_cast<u8>(1u << i);
        auto readsFF = [&](u32 b) { return !(m_bbInfoFF[b] & bit); };
        auto reads1234 = [&](u32 b) { return !(m_bbInfo1234[b] & bit); };
        // Mark pages no job wrote, with something in their spare areas.
        auto factoryMarked = [&](u32 b) { return !(m_bbInfoMain[b] & bit) && (m_bbInfoSpare[b] & bit); };

        u32 remark = m_dev_blocks;
        bool judged = false;
        for (u32 b = m_dev_blocks; b-- > 0;) {
            if (factoryMarked(b) || (!readsFF(b) && !reads1234(b))) continue;
            if (!readsFF(b)) remark = b;
            judged = true;
            break;
        }
        if (!judged) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "BBMgr_MTK_PJN_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
                          static_cast<int>(host));
            m_api_p->EvtLogPost(text);
            // A device this scheme can read neither way fails alone.
            if (m_api_p->SktFailReport(AlgorithmTypes::BAD_BLOCK_CHECK, bit, 0, 1) == 0) m_scanLeftNoSocket = true;
            continue;
        }
        const bool programmed = remark < m_dev_blocks;
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            const bool bad = programmed ? b != remark && (!readsFF(b) || factoryMarked(b)) : (m_bbInfoSpare[b] & bit) != 0;
            if (bad) bbInfo[b] = static_cast<u8>(bbInfo[b] | bit);
        }
    }
    return 1;
}
