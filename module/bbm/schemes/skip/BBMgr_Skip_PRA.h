// "Skip Bad Blocks within PrivateArea": "Skip Bad Blocks" for large-page devices, the image
// capped at "Blocks of Private Area" blocks.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_PRA : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    ~BBMgr_Skip_PRA() override;

private:
    u32 m_private_blocks = 0;
};
