// "Skip Bad Blocks for MLC": "Skip Bad Blocks" that leaves pages 2 to 5, 126 and 127 of image
// block 0 erased.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_MLC : public BBMgr_SkipPages {
public:
    using BBMgr_SkipPages::BBMgr_SkipPages;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_MLC() override;

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8* pageData) override;
};
