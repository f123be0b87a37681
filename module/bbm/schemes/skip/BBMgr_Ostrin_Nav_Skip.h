// "Ostrin Navigation Skip": "Skip Bad Blocks" under its own name and ID.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_Ostrin_Nav_Skip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Ostrin_Nav_Skip() override;
};
