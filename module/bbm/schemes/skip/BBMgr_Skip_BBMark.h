// "Skip with Specail Bad Block Mark": "Skip Bad Blocks" with a 32-entry special bad-block-mark
// table built from "Bad Block Marker Offset" (mandatory) and "Bad Block Mark Masks".
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_BBMark : public BBMgr_SkipMarkTable {
public:
    using BBMgr_SkipMarkTable::BBMgr_SkipMarkTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    ~BBMgr_Skip_BBMark() override;
};
