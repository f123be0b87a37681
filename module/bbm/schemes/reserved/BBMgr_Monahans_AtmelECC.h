// "Monahans with AtmelECC": the Monahans relocation table for a controller that keeps a pair
// of 3-byte codes per 512 bytes; "ECC Byte Swap Enable" keeps the code bytes in order on a
// 16-bit device.
#pragma once
#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

class BBMgr_Monahans_AtmelECC : public BBMgr_MonahansCore {
public:
    using BBMgr_MonahansCore::BBMgr_MonahansCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Monahans_AtmelECC() override;

protected:
    const POOL_NAMES& Names() const override;
    void ReserveSettingsRead() override;
    void TableSpareSet(u8* page) override;

    u8 m_ecc_byte_swap = 0;
};
