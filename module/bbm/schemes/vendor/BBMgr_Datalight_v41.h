// "Datalight FlashFX Pro 4.1": the Pro 3.0 map pages with the driver's 3-byte code of the main
// area's 512-byte units, stored twice in the spare, and a block-status byte. Offsets count
// bytes of the target's stream, as the event log states them.
#pragma once
#include "bbm/schemes/vendor/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                       FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                       u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void Initialize() override;
    ~BBMgrDatalight_v41() override;

    u16 Ecc1PosGet() const { return m_ecc1_pos; }
    u16 Ecc2PosGet() const { return m_ecc2_pos; }
    u16 BlockStatusPosGet() const { return m_blk_status_pos; }

protected:
    void MapPageStreamSet(u8* stream) override;

    u16 m_ecc1_pos = 12;
    u16 m_ecc2_pos = 8;
    u16 m_blk_status_pos = 7;
    u8 m_hw_ecc = 0;
    u8 m_header_ecc = 1;
};
