// "Skip with Required Good Blocks": "Skip Bad Blocks" for large-page devices; the area the two
// "Required good block area" keys name must be good.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_RGB : public BBMgr_SkipGoodArea {
public:
    using BBMgr_SkipGoodArea::BBMgr_SkipGoodArea;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    ~BBMgr_Skip_RGB() override;

protected:
    const GOOD_AREA_NAMES& GoodAreaNames() const override;
};
