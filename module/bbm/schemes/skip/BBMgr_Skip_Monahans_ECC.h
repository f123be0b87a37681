// "Skip With Monahans ECC": "Skip Bad Blocks" under its own name and ID; it computes no ECC.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_Monahans_ECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_Monahans_ECC() override;
};
