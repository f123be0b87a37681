// "Qualcomm MSM6100 EFS style": the EFS layout with the gap unmapped; a socket whose device
// file-system start block is bad is failed.
#pragma once
#include "bbm/schemes/partition/BBMgr_EfsPartitionCore.h"

class BBMgr_QualcommEFS : public BBMgr_EfsPartitionCore {
public:
    using BBMgr_EfsPartitionCore::BBMgr_EfsPartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QualcommEFS() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    const EFS_CHECKS& EfsChecks() const override;
};
