// "Skip bad blocks MLC2": "Skip Bad Blocks" that leaves pages 4 to 9, 126 and 127 of image block
// 0 erased (MLC2, MLC4 and MLC5 are one scheme under three names and IDs).
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_MLC2 : public BBMgr_SkipPages {
public:
    using BBMgr_SkipPages::BBMgr_SkipPages;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_MLC2() override;

    // Whether a page of image block 0 is left erased by MLC2, MLC4 and MLC5.
    static bool Mlc2PageLeftOut(u32 blk, u32 page);

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8* pageData) override;
};
