// "Monahans BBM": the relocation-table engine with the controller's 6-byte sector ECC in the
// table page's spare when "Spare area" is set.
#pragma once
#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

class BBMgr_Monahans : public BBMgr_MonahansCore {
public:
    using BBMgr_MonahansCore::BBMgr_MonahansCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Monahans() override;

protected:
    const POOL_NAMES& Names() const override;
    void ReserveSettingsRead() override;
    void TableSpareSet(u8* page) override;
};
