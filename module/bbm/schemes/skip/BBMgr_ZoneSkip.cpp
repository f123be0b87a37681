#include "bbm/schemes/skip/BBMgr_ZoneSkip.h"

#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFFu;
}  // namespace

BBMgr_ZoneSkip::BBMgr_ZoneSkip(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                               u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                               u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset, u32 leadBlocks,
                               u32 zoneBadMax, const char* file)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_file(file),
      m_zones(devBlocks / kZoneBlocks),
      m_lead_blocks(leadBlocks),
      m_zone_bad_max(zoneBadMax),
      m_live_mask(0) {}

void BBMgr_ZoneSkip::Initialize() {
    if (m_zones == 0)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 25, m_file,
                            "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
}

u32 BBMgr_ZoneSkip::ZonesGet() const { return m_zones + (m_dev_blocks % kZoneBlocks ? 1 : 0); }

u32 BBMgr_ZoneSkip::ZoneImageBlocksGet(u32 z) const {
    const u32 lead = z == 0 ? m_lead_blocks : 0;
    if (z < m_zones) return kZoneImageBlocks + lead;
    // The partial last zone keeps a full reserve at its top, like every other zone.
    const u32 blocks = m_dev_blocks - m_zones * kZoneBlocks;
    return blocks > kZoneReserve ? blocks - kZoneReserve : 0;
}

u32 BBMgr_ZoneSkip::NumBlocksProgGet() {
    u64 room = 0;
    for (u32 z = 0; z < ZonesGet(); ++z) room += ZoneImageBlocksGet(z);
    return m_image_blocks < room ? m_image_blocks : static_cast<u32>(room);
}

u32 BBMgr_ZoneSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ZoneSkip::Place(u32 logBlk, u32* zone, u32* start) const {
    if (logBlk < m_lead_blocks) {
        *zone = 0;
        *start = logBlk;
        return;
    }
    const u32 r = logBlk - m_lead_blocks;
    *zone = r / kZoneImageBlocks;
    *start = *zone * kZoneBlocks + r % kZoneImageBlocks + (*zone == 0 ? m_lead_blocks : 0);
}

void BBMgr_ZoneSkip::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    u32 zone = 0, start = 0;
    Place(logBlk, &zone, &start);
    // Only bad blocks from the zone's first block on push the block.
    BlockNumTranslate_Skip(start, phys, zone * kZoneBlocks);
    const u64 zoneEnd = static_cast<u64>(zone + 1) * kZoneBlocks;
    const u64 end = zoneEnd < m_dev_blocks ? zoneEnd : m_dev_blocks;
    for (u32 i = 0; i < kSockets; ++i)
        if (!(m_live_mask & (1u << i)) || phys[i] >= end) phys[i] = kNoBlock;
}

bool BBMgr_ZoneSkip::BadBlocksReadNotify() {
    bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    // A socket the base check failed has left the job and is not reported a second time.
    u16 live = noSocketLeft ? 0 : static_cast<u16>(ActiveDUTMaskGet() & 0xF);
    for (u32 i = 0; i < kSockets && !noSocketLeft; ++i) {
        if (!(live & (1u << i))) continue;
        for (u32 z = 0; z < ZonesGet(); ++z) {
            const u32 lo = z * kZoneBlocks;
            const u32 hi = z + 1 < ZonesGet() ? lo + kZoneBlocks - 1 : m_dev_blocks - 1;
            const u32 n = BadBlkListCount(m_bad_blk_table_p[i], m_bad_blk_listed[i], lo, hi);
            if (n <= m_zone_bad_max) continue;
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in DUT%d (Zone %d: %d blks)", static_cast<int>(i + 1),
                          static_cast<int>(z), static_cast<int>(n));
            m_api_p->EvtLogPost(text);
            live = static_cast<u16>(live & ~(1u << i));
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
            break;
        }
    }
    m_live_mask = noSocketLeft ? 0 : live;
    if (noSocketLeft) return true;
    noSocketLeft = UnplacedSocketsFail("its zone's end");
    m_live_mask = noSocketLeft ? 0 : static_cast<u16>(m_live_mask & ActiveDUTMaskGet());
    return noSocketLeft;
}
