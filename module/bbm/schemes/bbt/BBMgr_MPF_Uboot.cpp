#include "bbm/schemes/bbt/BBMgr_MPF_Uboot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/codes/ReedSolomon9.h"
#include "bbm/schemes/bbt/LinuxMtdBbt.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MPF_Uboot";
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kSectors = 4;
constexpr u32 kSectorData = 512;
constexpr u32 kSliceBytes = 16;
constexpr u32 kSliceData = 7;  // slice bytes the code covers
constexpr u32 kTableBlocks = 2;
constexpr u32 kTableAreaBlocks = 4;  // the last four blocks must be good
// The page check: these page bytes of page 0 carry the marks.
constexpr u32 kMarkAt[3] = {512, 517, 2048};
constexpr int kTypeMain = 1;
constexpr int kTypeMirror = 2;
const u8 kHeads[2][8] = {{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0x00}, {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0x00}};
}  // namespace

BB_SCHEME_REGISTRATION("Multiple Partition Uboot", 0xB8, kFile, BBMgr_MPF_Uboot::Construct)

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                 u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                                 u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_GenericMPF(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                       dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    try {
        m_blank.assign(m_page_sz_bytes, 0xFF);
        for (std::vector<u8>& t : m_table) t.assign(m_page_sz_bytes, 0xFF);
        m_check_data.assign(m_page_sz_bytes, 0x00FF);
        m_check_mask.assign(m_page_sz_bytes, 0x00FF);
        m_info.assign(m_dev_blocks, 0);
    } catch (const std::bad_alloc&) {
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 95, kFile, "Not Enough Available memory.");
    }
    // The mark places are compared in the low byte alone: the upper data lines of an 8-bit bus
    // carry nothing (they read as the bus floats), as the algorithm's own mark compare has it.
    for (u32 at : kMarkAt)
        if (at < m_check_mask.size()) m_check_mask[at] = 0xFF00;
}

BadBlockMgr* BBMgr_MPF_Uboot::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MPF_Uboot>(p); }

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() { dbgprintf("BBMgr_MPF_Uboot: dtor\n"); }

void BBMgr_MPF_Uboot::Initialize() {
    // The rearranged sectors and the page check's positions are those of this page.
    if (m_dev_word_size != 1 || m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        char text[160];
        std::snprintf(text, sizeof text, "Multiple Partition Uboot needs an 8-bit bus and pages of 2048 + 64 bytes, not a "
                      "%u-bit bus and %u + %u bytes", m_data_width, m_mainarea_sz_bytes, m_spare_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 120, kFile, text);
    }
    BBMgr_GenericMPF::Initialize();
    if (m_mainarea_sz_bytes < m_dev_blocks / 4)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 125, kFile, "Bad block manager does not support creating tables larger than 1 page.");
    for (u32 b = m_dev_blocks - kTableBlocks; b < m_dev_blocks; ++b) {
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
        m_api_p->BlockFlagCommit();
    }
}

bool BBMgr_MPF_Uboot::SocketChecks(u32 i) {
    for (u32 b : SortedBad(i)) {
        if (b + kTableAreaBlocks < m_dev_blocks) continue;
        char text[96];
        std::snprintf(text, sizeof text, "Device failed due to bad block in table area: skt:%u blkNum:%u", i, b);
        m_api_p->EvtLogPost(text);
        m_live = static_cast<u16>(m_live & ~(1u << i));
        if (m_api_p->SktFailReport(AlgorithmTypes::BAD_BLOCK_CHECK, static_cast<u8>(1u << i), 0, 0) == 0)
            m_no_socket_left = true;
        return false;
    }
    return true;
}

void BBMgr_MPF_Uboot::PartitionPlace(u32 i, u32 j, u32* map) {
    // Nothing of a partition goes on the table blocks.
    BB_PARTITION p = m_parts[j];
    if (p.end + kTableBlocks >= m_dev_blocks) p.end = m_dev_blocks - kTableBlocks - 1;
    if (p.end >= p.start) PlaceSkipping(map, p, SortedBad(i));
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    BBMgr_GenericMPF::BlockNumTranslate(logBlk, phys);
    if (logBlk + kTableBlocks < m_dev_blocks || logBlk >= m_dev_blocks) return;
    for (u32 s = 0; s < kSockets; ++s) phys[s] = m_live & (1u << s) ? logBlk : kNoBlock;
}

void BBMgr_MPF_Uboot::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk + kTableBlocks < m_dev_blocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (page != 0) {
        GetBlankPage(mode, data);
        return;
    }
    GetBBTable(static_cast<int>(m_dev_blocks - blk), mode, data);
    for (u32 s = 0; s < kSockets; ++s) InsertECCInPage(data[s]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_IMAGE;
    data[0] = m_blank.data();
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        GenerateBBTable(type, m_table[s].data(), m_bad_blk_table_p[s], static_cast<int>(m_bad_blk_listed[s]));
        data[s] = m_table[s].data();
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, u8* buf, const BadBlkTable* list, int count) {
    std::memset(buf, 0xFF, m_page_sz_bytes);
    if (type == kTypeMain || type == kTypeMirror) std::memcpy(buf + m_mainarea_sz_bytes, kHeads[type - 1], 8);
    for (int e = 0; list && e < count; ++e)
        if (list[e].badBlk / 4 < m_mainarea_sz_bytes) BbtStateBad(buf, list[e].badBlk);
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page) {
    for (u32 i = 0; i < m_mainarea_sz_bytes / kSectorData; ++i) {
        u8 sub[kRs9MessageBytes];
        u8 spare16[kSliceBytes];
        PopulateSubPageBuffer(static_cast<int>(i), page, sub);
        calc_ecc(sub, spare16);
        CopyECCToPageBuffer(static_cast<int>(i), page, spare16);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int sector, const u8* page, u8* sub) {
    std::memcpy(sub, page + sector * kSectorData, kSectorData);
    std::memcpy(sub + kSectorData, page + m_mainarea_sz_bytes + sector * kSliceBytes, kSliceData);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int sector, u8* page, const u8* spare16) {
    u8* slice = page + m_mainarea_sz_bytes + sector * kSliceBytes;
    std::memcpy(slice + kSliceData, spare16 + kSliceData, kSliceBytes - kSliceData);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page) {
    std::vector<u8> main(page, page + m_mainarea_sz_bytes);
    std::vector<u8> spare(page + m_mainarea_sz_bytes, page + m_page_sz_bytes);
    for (u32 s = 0; s < kSectors; ++s) {
        std::memcpy(page + s * (kSectorData + kSliceBytes), main.data() + s * kSectorData, kSectorData);
        std::memcpy(page + s * (kSectorData + kSliceBytes) + kSectorData, spare.data() + s * kSliceBytes, kSliceBytes);
    }
}

int BBMgr_MPF_Uboot::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
    std::fill(m_info.begin(), m_info.end(), 0);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkGetNumPages(int) { return 1; }

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int i, int, int& page, u16* data, u16* mask) {
    page = i;
    std::copy(m_check_data.begin(), m_check_data.end(), data);
    std::copy(m_check_mask.begin(), m_check_mask.end(), mask);
    return 1;
}

u16 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int blk, u16* result) {
    // Bad only where all three places carry a mark: the table's own signature lies on byte 512
    // and sector 3's data on byte 2048, so one place alone would take a block this scheme
    // programmed for bad at the next scan, the power-down re-scan included.
    u16 v = 0xFFFF;
    for (u32 at : kMarkAt) v = static_cast<u16>(v & result[at]);
    if (v && blk >= 0 && static_cast<u32>(blk) < m_info.size()) m_info[static_cast<u32>(blk)] = static_cast<u8>(v);
    return 0;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* bbInfo) {
    if (!bbInfo) return 0;
    std::copy(m_info.begin(), m_info.end(), bbInfo);
    return 1;
}
