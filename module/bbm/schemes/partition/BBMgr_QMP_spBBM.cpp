#include "bbm/schemes/partition/BBMgr_QMP_spBBM.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QMPwithSpecialBBM";
const char kWidthText[] = "DEVICE WIDTH not supported!\n";
}  // namespace

BB_SCHEME_REGISTRATION("QMP with Special BB Mark", 0xDB, kFile, BBMgr_QMP_spBBM::Construct)

BadBlockMgr* BBMgr_QMP_spBBM::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QMP_spBBM>(p); }

void BBMgr_QMP_spBBM::Trace(const char* text) { dbgprintf("%s", text); }

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM() { Trace("BBMgr_QMP_spBBM Destruct()\n"); }

void BBMgr_QMP_spBBM::Initialize() {
    Trace("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (m_BBTable.empty()) {
        try {
            m_BBTable.assign(m_dev_blocks, 0);
        } catch (const std::bad_alloc&) {
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 60, kFile, "Not Enough Available Memory., NULL == m_BBTable\n");
        }
    }
    // Each value is taken only when it lies inside the page; otherwise the default stays.
    u32 v = 0;
    m_first_page = 0;
    if (m_api_p->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_blk) m_first_page = static_cast<u16>(v);
    m_pages = 2;
    if (m_api_p->SFValueGet("BBM location Pages", &v) && v <= m_pages_per_blk - m_first_page) m_pages = static_cast<u16>(v);
    // The default too must end with the block: a later first page would have the scan read
    // past it, into the next block.
    if (m_pages > m_pages_per_blk - m_first_page) m_pages = static_cast<u16>(m_pages_per_blk - m_first_page);
    m_position = 0;
    if (m_api_p->SFValueGet("BBM location in Main Area", &v) && v < m_page_size) m_position = static_cast<u16>(v);
    m_byte_count = static_cast<u16>(m_dev_word_size);
    if (m_api_p->SFValueGet("BBM bytes in Main Area", &v) && v <= (m_page_size - m_position) * m_dev_word_size)
        m_byte_count = static_cast<u16>(v);

    char line[128];
    m_api_p->EvtLogPost("If use the BBM specified BBM detection, then:\n");
    std::snprintf(line, sizeof line,
                  "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                  m_position, m_byte_count);
    m_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", m_first_page,
                  m_first_page + m_pages - 1);
    m_api_p->EvtLogPost(line);
    m_api_p->EvtLogPost("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
    std::fill(m_BBTable.begin(), m_BBTable.end(), 0);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkGetNumPages(int) { return m_pages; }

void BBMgr_QMP_spBBM::WidthCheck() const {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) m_api_p->ErrorThrow(ERR_ALGO_JOB, 100, kFile, kWidthText);
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int i, int, int& page, u16* data, u16* mask) {
    WidthCheck();
    page = i + m_first_page;
    // Nothing compared but the marked bytes, in the spare area neither.
    for (u32 w = 0; w < m_page_sz_words; ++w) {
        data[w] = 0xFFFF;
        mask[w] = 0xFFFF;
    }
    if (m_dev_word_size == 1) {
        for (u32 k = 0; k < m_byte_count; ++k) mask[m_position + k] = 0xFF00;
        return 1;
    }
    for (u32 k = 0; k < m_byte_count; k += 2) mask[m_position + k / 2] = k + 1 < m_byte_count ? 0x0000 : 0xFF00;
    return 1;
}

u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int blk, u16* result) {
    WidthCheck();
    u16 acc = 0;
    const u32 step = m_dev_word_size == 1 ? 1 : 2;
    for (u32 k = 0; k < m_byte_count; k += step) acc = static_cast<u16>(acc | result[m_position + k / step]);
    acc &= 0x0F;
    if (blk >= 0 && static_cast<u32>(blk) < m_BBTable.size()) m_BBTable[static_cast<u32>(blk)] |= static_cast<u8>(acc);
    return acc;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* bbInfo) {
    std::copy(m_BBTable.begin(), m_BBTable.end(), bbInfo);
    return 1;
}
