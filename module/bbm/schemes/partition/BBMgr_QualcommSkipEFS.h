// "Qualcomm MSM EFS Skip": the EFS layout without the start-block check, the gap image blocks
// placed on the good blocks after the boot partition while they lie below the file system (the
// others unmapped and kept out of the erase).
#pragma once
#include "bbm/schemes/partition/BBMgr_EfsPartitionCore.h"

class BBMgr_QualcommSkipEFS : public BBMgr_EfsPartitionCore {
public:
    using BBMgr_EfsPartitionCore::BBMgr_EfsPartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QualcommSkipEFS() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    const EFS_CHECKS& EfsChecks() const override;
};
