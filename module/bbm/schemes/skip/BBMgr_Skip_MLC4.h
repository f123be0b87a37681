// "Skip bad blocks MLC4": "Skip Bad Blocks" that leaves pages 4 to 9, 126 and 127 of image block
// 0 erased (MLC2, MLC4 and MLC5 are one scheme under three names and IDs).
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_MLC4 : public BBMgr_SkipPages {
public:
    using BBMgr_SkipPages::BBMgr_SkipPages;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_MLC4() override;

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8* pageData) override;
};
