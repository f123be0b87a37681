// "Monahans_FX41_MIX": one device in three parts. The first M blocks are the Monahans
// relocation-table scheme's (which sees the whole device), the last R blocks its relocation
// pool, and the blocks between are a device of their own for the FlashFX Pro 4.1 scheme, whose
// block b is the device's block M + b. Both are built through the registry, in the aligned
// object buffer after this one, and the seam's calls are forwarded to them. Page 0 of the last
// two programmed blocks (the FlashFX map pages) carries a marker in its first spare bytes.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) override;
    int ReportBadBlock(u16 socketMask, u32 blk) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    u8 QueryExpOnChipECCState(int blk) override;
    ~BBMgr_Monahans_FX41_MIX() override;

    u32 MonahansBlocksGet() const { return m_monahans_blks; }
    u32 ReservedBlocksGet() const { return m_reserved_blks; }
    BadBlockMgr* MonahansGet() const { return m_monahans_p; }
    BadBlockMgr* FlashFXGet() const { return m_fx41_p; }

    // Builds the registered scheme with unique ID id from the record.
    BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

private:
    // The first of the two map-page blocks.
    u32 MapBlockGet();

    BadBlockMgr* m_monahans_p = nullptr;
    BadBlockMgr* m_fx41_p = nullptr;
    u32 m_monahans_blks = 6;
    u32 m_reserved_blks = 5;
    // Sockets still in the job once all three checks have run.
    u16 m_live = 0;
};
