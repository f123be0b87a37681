// "Skip with Partition style" under ID 0x95: up to 16 SMP partitions, each partition's reserve
// and every block outside the partitions deselected, no mark table.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_SkipMPF_No_OMAP : public BBMgr_PartitionCore<BBMgr_Skip> {
public:
    using BBMgr_PartitionCore<BBMgr_Skip>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_SkipMPF_No_OMAP() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
