// "FlashFX Pro 3.0 with MarvelECC": the Pro 3.0 map pages for a target behind the Marvell
// Monahans controller: the map is walked from the top down, and the map pages carry the
// controller's 6-byte code of each 512-byte unit at spare 40 + 6u.
#pragma once
#include "bbm/schemes/vendor/BBMgr_DatalightCore.h"

class BBMgrDatalight_v3MVECC : public BBMgrDatalightCore {
public:
    using BBMgrDatalightCore::BBMgrDatalightCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgrDatalight_v3MVECC() override;

protected:
    const DATALIGHT_FORM& Form() const override;
    void AreaLayoutCheck() override;
    void MapPageDeviceSet(u8* page) override;
};
