// The zone family: the device is split into zones of 1024 physical blocks, each holding 1000
// image blocks and a reserve of 24 at its top, and bad blocks are skipped only inside a zone, so
// a bad block never moves an image block of another zone. A device whose block count is not a
// multiple of 1024 ends with a partial zone that keeps the same reserve and limit.
//
// Bad blocks never let a zone's last image blocks spill onto the next zone: a block pushed past
// its zone's end is left out on that socket, and the socket fails when the job programs that
// block; a scheme may also limit the bad blocks of every zone. Failed sockets are left out of
// every translation.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_ZoneSkip : public BadBlockMgr {
public:
    static constexpr u32 kZoneBlocks = 1024;
    static constexpr u32 kZoneImageBlocks = 1000;
    static constexpr u32 kZoneReserve = kZoneBlocks - kZoneImageBlocks;
    static constexpr u32 kNoZoneLimit = 0xFFFFFFFFu;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

protected:
    // leadBlocks: image blocks zone 0 holds below its 1000 (block 0 kept apart); zoneBadMax: the
    // bad blocks a zone may hold before its socket fails (kNoZoneLimit: no limit); file: the
    // scheme's name in reports.
    BBMgr_ZoneSkip(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                   FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                   u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset, u32 leadBlocks, u32 zoneBadMax,
                   const char* file);
    ~BBMgr_ZoneSkip() override = default;

    const char* m_file;

private:
    // Zones that hold blocks: the full ones and a partial last one.
    u32 ZonesGet() const;
    // Image blocks zone z holds.
    u32 ZoneImageBlocksGet(u32 z) const;
    // The zone of an image block and its physical position before skipping.
    void Place(u32 logBlk, u32* zone, u32* start) const;

    u32 m_zones;  // full zones
    u32 m_lead_blocks;
    u32 m_zone_bad_max;
    u16 m_live_mask;  // sockets that passed the last bad-block check
};
