// "Datalight FlashFX Pro 3.0": the block-map engine with a reserve of D x 24 / 1024 blocks, the
// bad blocks of the area entered first and the map pages in the highest two free blocks. The
// 4.1 and OMAP forms build on it.
#pragma once
#include "bbm/schemes/vendor/BBMgr_DatalightCore.h"

class BBMgrDatalight_v3 : public BBMgrDatalightCore {
public:
    using BBMgrDatalightCore::BBMgrDatalightCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgrDatalight_v3() override;

protected:
    const DATALIGHT_FORM& Form() const override;
};
