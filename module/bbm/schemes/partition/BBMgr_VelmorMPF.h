// "Velmor Multiple Partition style": the QMP partitions with the standard 64-entry mark table,
// whatever the page size.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_VelmorMPF : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_VelmorMPF() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
