// "OKT File System for SDKQ4C": "Skip Bad Blocks" with a fixed 9-entry mark table; blocks 0 and
// 1 (the file system's MBBS and IFBS blocks) must be good.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_OKT_SDKQ4C : public BBMgr_SkipMarkTable {
public:
    using BBMgr_SkipMarkTable::BBMgr_SkipMarkTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_OKT_SDKQ4C() override;
};
