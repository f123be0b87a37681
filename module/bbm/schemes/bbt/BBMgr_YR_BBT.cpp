#include "bbm/schemes/bbt/BBMgr_YR_BBT.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/TableHamming.h"
#include "bbm/schemes/bbt/LinuxMtdBbt.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_YR_BBT";
constexpr u32 kMainWords = 2048;
constexpr u32 kMarkOffset = 48;
constexpr u32 kTableBlocks = 2;
constexpr u32 kHeaderZeroBytes = 64;
constexpr u32 kCodesPerPage = 8;
enum WsPageIndex : u32 { kH0 = 0, kT0 = 1, kH1 = 2, kT1 = 3 };
}  // namespace

BB_SCHEME_REGISTRATION("Skip_YR_BBT", 0xE3, kFile, BBMgr_YR_BBT::Construct)

BBMgr_YR_BBT::BBMgr_YR_BBT(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                           u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                           u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_TopBlocksSkip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                          dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    // Each code covers 256 bytes at steps of 256: a byte-wide main area of 2048 bytes, whose
    // spare area holds the sixteen code bytes and the mark word.
    if (m_page_size != kMainWords || m_dev_word_size != 1 || m_spare_size <= kMarkOffset)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 171, kFile, "Not supported NAND GEOMETRY ");
    m_bb_mark_offset = kMarkOffset;
}

BadBlockMgr* BBMgr_YR_BBT::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_YR_BBT>(p); }

BBMgr_YR_BBT::~BBMgr_YR_BBT() { dbgprintf("BBMgr_YR_BBT: dtor\n"); }

void BBMgr_YR_BBT::Initialize() {
    BadBlockMgr::Initialize();
    // Two bits a block must cover the device within one main area.
    if (m_dev_blocks > 4 * m_mainarea_sz_bytes || m_blk_bad_max + kTableBlocks >= m_dev_blocks) {
        char text[120];
        std::snprintf(text, sizeof text, "Skip_YR_BBT: a table page of %u bytes cannot hold %u blocks", m_mainarea_sz_bytes,
                      m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 400, kFile, text);
    }
    MapsAllocate(405, kFile);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_dev_blocks - 1, true);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_dev_blocks - 2, true);
    for (u32 b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks - kTableBlocks; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();
    u8* ws = nullptr;
    const u32 bytes = m_api_p->WorkSpaceGet(&ws);
    if (!ws || bytes / 16 < m_page_sz_bytes)
        m_api_p->ErrorThrow(ERR_WORKSPACE_SIZE, 413, kFile, "Work Space not large enough, check Database !!!");
    m_ws_p = ws;
    PagesClear();
}

void BBMgr_YR_BBT::PagesClear() {
    for (u32 s = 0; s < kSockets; ++s)
        for (u32 k = kH0; k <= kT1; ++k) {
            u8* p = WsPage(s, k);
            std::memset(p, 0xFF, m_page_sz_bytes);
            if (k == kH0 || k == kH1) std::memset(p, 0x00, kHeaderZeroBytes);
        }
}

void BBMgr_YR_BBT::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_ws_p) PagesClear();
}

bool BBMgr_YR_BBT::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapsBuild(m_dev_blocks - m_blk_bad_max, kTableBlocks);
    if (MapsUnplacedFail()) return true;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(m_live & ActiveDUTMaskGet() & (1u << s))) continue;
        for (u32 copy = 0; copy < 2; ++copy) {
            u8* h = WsPage(s, copy == 0 ? kH0 : kH1);
            static const u8 kHead[4] = {0x42, 0x42, 0x54, 0x00};
            std::memcpy(h, kHead, sizeof kHead);
            Le32Store(h + 4, 0);
            Le32Store(h + 8, copy);
            Le32Store(h + 12, 0x200);
            Le32Store(h + 16, m_bad_blk_listed[s]);
            u8* t = WsPage(s, copy == 0 ? kT0 : kT1);
            for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) BbtStateBad(t, m_bad_blk_table_p[s][e].badBlk);
            // The two blocks the copies lie on read 10.
            for (u32 d = 1; d <= kTableBlocks; ++d) {
                const u32 b = MapAt(s, m_dev_blocks - d);
                t[b / 4] = static_cast<u8>((t[b / 4] & ~(3u << (2 * (b % 4)))) | 2u << (2 * (b % 4)));
            }
        }
        for (u32 k = kH0; k <= kT1; ++k) {
            u8* p = WsPage(s, k);
            u16 codes[kCodesPerPage];
            for (u32 m = 0; m < kCodesPerPage; ++m)
                NAND_m_Ecc1Calculate(p + m * (m_mainarea_sz_bytes / kCodesPerPage), &codes[m], kEcc1ChunkBytes);
            for (u32 m = 0; m < kCodesPerPage; ++m) Le16Store(p + m_mainarea_sz_bytes + 2 * m, codes[m]);
        }
    }
    return false;
}

void BBMgr_YR_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk + kTableBlocks < m_dev_blocks || page > 1 || !m_ws_p) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    const u32 k = blk == m_dev_blocks - 1 ? (page == 0 ? kH0 : kT0) : (page == 0 ? kH1 : kT1);
    for (u32 s = 0; s < kSockets; ++s) data[s] = WsPage(s, k);
}
