// "Ambrelsin Mode4 style": the image one block up from the first good block, and a bad-block
// table page "NAND128MMODE4" in every page of that first good block.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_MODE4 : public BBMgr_Block0Table {
public:
    using BBMgr_Block0Table::BBMgr_Block0Table;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MODE4() override;

protected:
    const TABLE_LAYOUT& TableLayout() const override;
};
