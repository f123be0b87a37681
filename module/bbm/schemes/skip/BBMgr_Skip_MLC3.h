// "Skip bad blocks MLC3": "Skip Bad Blocks" that, in a program pass, leaves every page whose
// image data (main and spare) is all 0xFF erased.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_MLC3 : public BBMgr_SkipPages {
public:
    using BBMgr_SkipPages::BBMgr_SkipPages;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_MLC3() override;

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8* pageData) override;
};
