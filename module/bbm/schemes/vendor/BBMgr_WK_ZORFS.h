// ZORFS map sectors ("MTK_MTD_MP" 0xD6): a reserve of R + 2 blocks at the top of the device.
// Each bad block below the reserve is replaced by a reserve block taken from the top down; the
// two lowest good reserve blocks take a 512-byte map sector (a primary and a copy) that tells,
// for every reserve block, which bad block it replaces, which blocks hold the map and which are
// bad. The image's two logical blocks below its last R blocks stand for the two map blocks.
// The sector is the target's byte stream: on a 16-bit bus each byte pair is exchanged.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_WK_ZORFS : public BadBlockMgr {
public:
    BBMgr_WK_ZORFS(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                   FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                   u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_WK_ZORFS() override;

    static constexpr u32 kSectorBytes = 512;
    static constexpr u32 kMapEntries = 120;

    u32 MapLogBlk1Get() const { return m_Map_LogBlk_1; }
    u32 MapLogBlk2Get() const { return m_Map_LogBlk_2; }
    u32 ReserveStartGet() const { return m_dwReserveStart; }

private:
    // Takes the image blocks that would lie in the reserve out of the job; refuses an image
    // whose blocks there hold data.
    void ReserveDeselect();
    // The primary map sector of socket i, then its copy.
    void MapSectorsBuild(u32 i);

    u32 m_Map_LogBlk_1 = 0;
    u32 m_Map_LogBlk_2 = 0;
    u32 m_dwReserveStart = 0;
    u32 m_Map_PhyBlk_1[4] = {0, 0, 0, 0};
    u32 m_Map_PhyBlk_2[4] = {0, 0, 0, 0};
    u8* m_mapSector_p[4];
    u8* m_mapSectorCopy_p[4];
    u16 m_mapped = 0;  // sockets whose maps were built at the last power-up
};
