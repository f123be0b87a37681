// "Monahans with InternalECC V2": the Monahans relocation table for a device whose on-chip ECC
// is in use only from block "OMAP ECC Block Cnt" on; the blocks below carry the controller's
// 6-byte code, so the table page in block 0 gets it while block 0 lies in that range.
#pragma once
#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

class BBMgr_Monahans_InternalECC_V2 : public BBMgr_MonahansCore {
public:
    using BBMgr_MonahansCore::BBMgr_MonahansCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    u8 QueryExpOnChipECCState(int blk) override;
    ~BBMgr_Monahans_InternalECC_V2() override;

protected:
    const POOL_NAMES& Names() const override;
    void ReserveSettingsRead() override;
    void TableSpareSet(u8* page) override;

    u32 m_omap_ecc_blks = 1;
};
