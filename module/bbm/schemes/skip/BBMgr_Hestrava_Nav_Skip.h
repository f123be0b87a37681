// "Hestrava Navigation large blocks": "Skip Bad Blocks" with a fixed 64-entry mark table (the
// mark in spare byte 5); 8-bit devices only.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Hestrava_Nav_Skip : public BBMgr_SkipMarkTable {
public:
    using BBMgr_SkipMarkTable::BBMgr_SkipMarkTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    ~BBMgr_Hestrava_Nav_Skip() override;
};
