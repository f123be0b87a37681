// "Boot Rom": the Monahans relocation table with its reserve taken from the "RBA area"
// settings, handed out downward from the area's end or upward from its start, and the table
// page always protected by the boot ROM's 30-byte BCH parity at spare 32 to 61.
#pragma once
#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"

class BBMgr_BootRom : public BBMgr_MonahansCore {
public:
    using BBMgr_MonahansCore::BBMgr_MonahansCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_BootRom() override;

protected:
    const POOL_NAMES& Names() const override;
    void ReserveSettingsRead() override;
    void TableSpareSet(u8* page) override;
    bool TableGeometryFits() const override;
    void SocketNotice(u32 i) override;
    void TableWordSizeRefuse() override;
};
