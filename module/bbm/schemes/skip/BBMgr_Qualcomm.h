// "Qualcomm MSM6100 style": behaves as "Skip Bad Blocks"; the base of the partition, EFS,
// NFC-table and MTK scheme families.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
