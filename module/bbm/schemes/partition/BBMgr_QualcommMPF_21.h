// "Qualcomm Multiple Partition v2.1": the counted partitions with their data offset in the
// image; on a 16-bit bus the extra mark entry is "BB Mark position" / 2.
#pragma once
#include "bbm/schemes/partition/BBMgr_CountedPartitionCore.h"

class BBMgr_QualcommMPF_21 : public BBMgr_CountedPartitionCore {
public:
    using BBMgr_CountedPartitionCore::BBMgr_CountedPartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QualcommMPF_21() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    u32 WideMarkEntry(u32 p) const override { return p / 2; }
};
