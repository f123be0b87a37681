// "Monahans with InternalECC": the Monahans relocation table for a device that computes its
// ECC itself: the table page's code groups are left erased for it, and every block reports
// the on-chip ECC in use on all sockets.
#pragma once
#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

class BBMgr_Monahans_InternalECC : public BBMgr_MonahansCore {
public:
    using BBMgr_MonahansCore::BBMgr_MonahansCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    u8 QueryExpOnChipECCState(int blk) override;
    ~BBMgr_Monahans_InternalECC() override;

protected:
    const POOL_NAMES& Names() const override;
    void ReserveSettingsRead() override;
    void TableSpareSet(u8* page) override;
};
