// "Qualcomm Multiple Partition style" under ID 0xD9: the QMP partitions with a mark table of
// 16, 64 or 224 entries for main areas of 512, 2048 or 4096 bytes (64 for any other).
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_Skip_MPF_OMAP : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_MPF_OMAP() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
