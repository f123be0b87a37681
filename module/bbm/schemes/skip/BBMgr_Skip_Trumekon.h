// "Skip_Trumekon": "Skip Bad Blocks" for large-page devices whose blocks 0 to 9 must be good.
// The algorithm also marks the initially bad blocks at the first program call of a job when
// this scheme (ID 0x58) is chosen.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_Trumekon : public BBMgr_SkipGoodArea {
public:
    using BBMgr_SkipGoodArea::BBMgr_SkipGoodArea;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    ~BBMgr_Skip_Trumekon() override;

protected:
    const GOOD_AREA_NAMES& GoodAreaNames() const override;
};
