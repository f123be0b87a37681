#include "bbm/schemes/bbt/BBMgr_NFC_GMPF_LinBBT.h"

#include <cstdio>

#include "bbm/schemes/bbt/LinuxMtdBbt.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_NFC_GMPF_LinBBT";
const PARTITION_TRAITS kTraits = {kFile,
                                  kReserveTextDut,
                                  kQmpKeys,
                                  PARTITION_SELECT_DATA_ONLY,
                                  PARTITION_TABLE_NFC_64,
                                  PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Multi-Partition w NFC an BBT", 0xA0, kFile, BBMgr_NFC_GMPF_LinBBT::Construct)

BadBlockMgr* BBMgr_NFC_GMPF_LinBBT::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_NFC_GMPF_LinBBT>(p); }

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
    dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
    for (u32 s = 0; s < kSockets; ++s) {
        if (m_table_page_p[s]) m_api_p->MemFree(m_table_page_p[s]);
        m_table_page_p[s] = nullptr;
    }
}

const PARTITION_TRAITS& BBMgr_NFC_GMPF_LinBBT::Traits() const { return kTraits; }

bool BBMgr_NFC_GMPF_LinBBT::FillBadBlocksWithZeros() { return true; }

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    // The table's signature and code sit at fixed bytes of the page.
    if (m_page_sz_bytes < kBbtPageBytes) {
        char text[120];
        std::snprintf(text, sizeof text, "Pages of %u bytes cannot hold the bad block table (%u bytes)", m_page_sz_bytes,
                      kBbtPageBytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 40, kFile, text);
    }
    BBMgr_PartitionCore::Initialize();
    u32 top = 0;
    for (u32 j = 0; j < m_parts.size(); ++j)
        if (m_parts[j].used) top = j;
    m_table_start = m_parts[top].start;
    if (m_table_start == m_parts[0].start) m_table_start = m_dev_blocks;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!m_table_page_p[s]) m_table_page_p[s] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_table_page_p[s]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 57, kFile, "No Enough memory allocated\n");
    }
}

bool BBMgr_NFC_GMPF_LinBBT::SocketChecks(u32 i) {
    if (m_table_start >= m_dev_blocks) return true;
    for (u32 b : SortedBad(i)) {
        if (!BbtStateClashes(b, m_page_sz_bytes)) continue;
        char text[120];
        std::snprintf(text, sizeof text, "Bad block %u on DUT%u cannot be recorded in the bad block table \n", b,
                      SocketNumChange(i + 1));
        SocketFail(i, text);
        return false;
    }
    return true;
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    if (BBMgr_PartitionCore::BadBlocksReadNotify()) return true;
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    for (u32 s = 0; s < kSockets; ++s) {
        u8* page = m_table_page_p[s];
        LinuxMtdBbtPageBuild(page, m_page_sz_bytes, m_dev_word_size, m_bad_blk_table_p[s], m_bad_blk_listed[s], false);
        dbgprintf("\n ECC for Socket# %u: ", SocketNumChange(s + 1));
        for (u32 k = kBbtCodeOffset; k < kBbtPageBytes; ++k) dbgprintf("%02X ", page[k]);
        dbgprintf("\n");
    }
    return false;
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logBlk, u32 phys[4], u32) { BlockNumTranslate(logBlk, phys); }

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 120, kFile, nullptr);
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk < m_table_start || page != 0) return;
    dbgprintf("\n Location of BBT is Block# %u; page %u\n", blk, page);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) data[s] = m_table_page_p[s];
}
