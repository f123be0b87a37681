#include "bbm/schemes/skip/BBMgr_BootAreaReplace.h"

#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Searched in order for the device's main-area words and pages per block.
const BBMgr_BootAreaReplace::BOOT_AREA_GEOMETRY findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

BBMgr_BootAreaReplace::BBMgr_BootAreaReplace(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                             u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                             u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                             u32 devAvailSize, u32 bbMarkOffset, bool bootAreaOnly,
                                             const char* failFormat, const char* file)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_boot_blocks(0),
      m_reserved_blocks(0),
      m_allowed_bad(0),
      m_file(file),
      m_boot_area_only(bootAreaOnly),
      m_fail_format(failFormat) {
    const BOOT_AREA_GEOMETRY* row = nullptr;
    for (const BOOT_AREA_GEOMETRY& g : findNumBootBlocks)
        if (g.mainWords == m_page_size && g.pagesPerBlock == m_pages_per_blk) {
            row = &g;
            break;
        }
    // A device smaller than its boot area has no place for the reserve the maps point into.
    if (!row || row->bootBlocks > m_dev_blocks)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 39, m_file, "Device with these parameters is not found in table");
    m_boot_blocks = row->bootBlocks;
    m_reserved_blocks = row->reservedBlocks;
    m_allowed_bad = m_reserved_blocks;
    for (u32 i = 0; i < kSockets; ++i) m_map[i].assign(m_boot_blocks, kNoBlock);
}

void BBMgr_BootAreaReplace::Initialize() {
    BadBlockMgr::Initialize();
    for (u32 b = m_boot_blocks - m_reserved_blocks; b < m_dev_blocks; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
}

u32 BBMgr_BootAreaReplace::NumBlocksProgGet() {
    const u32 data = m_boot_blocks - m_reserved_blocks;
    return m_image_blocks < data ? m_image_blocks : data;
}

u32 BBMgr_BootAreaReplace::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_BootAreaReplace::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) phys[i] = logBlk < m_boot_blocks ? m_map[i][logBlk] : kNoBlock;
}

void BBMgr_BootAreaReplace::MapClear(u32 i) { m_map[i].assign(m_boot_blocks, kNoBlock); }

void BBMgr_BootAreaReplace::MapBuild(u32 i) {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 listed = m_bad_blk_listed[i];
    const u32 reserveFirst = m_boot_blocks - m_reserved_blocks;
    std::vector<u32>& map = m_map[i];
    for (u32 j = 0; j < m_boot_blocks; ++j) map[j] = j;
    for (u32 j = 0; j < reserveFirst; ++j) {
        if (!BadBlkListHolds(list, listed, j)) continue;
        // The (k+1)-th bad block of the data part takes the (k+1)-th good block below B.
        const u32 k = j == 0 ? 0 : BadBlkListCount(list, listed, 0, j - 1);
        u32 good = 0;
        u32 g = kNoBlock;
        for (u32 b = m_boot_blocks; b-- > reserveFirst;) {
            if (BadBlkListHolds(list, listed, b)) continue;
            if (good++ == k) {
                g = b;
                break;
            }
        }
        map[j] = g;
    }
}

bool BBMgr_BootAreaReplace::BadBlocksReadNotify() {
    bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    // A socket the base check failed has left the job: it is neither reported again nor mapped.
    const u16 live = noSocketLeft ? 0 : ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        MapClear(i);
        if (!(live & (1u << i))) continue;
        const u32 listed = m_bad_blk_listed[i];
        const u32 n = m_boot_area_only ? BadBlkListCount(m_bad_blk_table_p[i], listed, 0, m_boot_blocks - 1) : listed;
        if (n <= m_allowed_bad) {
            MapBuild(i);
            continue;
        }
        char text[96];
        std::snprintf(text, sizeof text, m_fail_format, static_cast<int>(SocketNumChange(i + 1)), static_cast<int>(n));
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
    }
    // An allowance above the reserve can leave bad blocks without a replacement.
    if (!noSocketLeft && UnplacedSocketsFail("the reserved area")) noSocketLeft = true;
    const u16 stillIn = noSocketLeft ? 0 : ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i)
        if (!(stillIn & (1u << i))) MapClear(i);
    return noSocketLeft;
}
