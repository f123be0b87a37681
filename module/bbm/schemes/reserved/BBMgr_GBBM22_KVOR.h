// "KVOR GBBM v2.2": the GBBM v2.2 engine that builds its control pages again whenever logical
// block 0, page 0 is asked for, so every pass over the image starts from freshly built pages.
#pragma once
#include "bbm/schemes/reserved/BBMgr_GBBM22_KLRImageFormat.h"

class BBMgr_GBBM22_KVOR : public BBMgr_GBBM22_KLRImageFormat {
public:
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    explicit BBMgr_GBBM22_KVOR(const BB_SCHEME_PARAMS& p);
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
};
