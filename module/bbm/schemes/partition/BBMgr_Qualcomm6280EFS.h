// "Qualcomm MSM6280 EFS style": "Qualcomm MSM6100 EFS style" without the start-block check; a
// socket with more bad blocks than the padding holds is failed.
#pragma once
#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Qualcomm6280EFS() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    const EFS_CHECKS& EfsChecks() const override;
};
