// "Ambrelsin Mode5 style": the image one block up from the first good block, and a bad-block
// table page "NAND002GMODE5" in every page of that first good block.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_MODE5 : public BBMgr_Block0Table {
public:
    using BBMgr_Block0Table::BBMgr_Block0Table;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    ~BBMgr_MODE5() override;

protected:
    const TABLE_LAYOUT& TableLayout() const override;
};
