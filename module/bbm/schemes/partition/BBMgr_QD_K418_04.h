// "Quendrix K418 0.4": the counted partitions of "Qualcomm Multiple Partition v2.1", except that
// partition 0 is laid out one to one (no reserve: a bad block there has no physical block, and
// a socket that would have to leave out a block the job programs is failed), a socket whose
// block 7 is bad is failed, and on a 16-bit bus the extra mark entry is "BB Mark position".
#pragma once
#include "bbm/schemes/partition/BBMgr_CountedPartitionCore.h"

class BBMgr_QD_K418_04 : public BBMgr_CountedPartitionCore {
public:
    using BBMgr_CountedPartitionCore::BBMgr_CountedPartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QD_K418_04() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    u32 WideMarkEntry(u32 p) const override { return p; }
    bool PartitionFits(u32 i, u32 j) override;
    void PartitionPlace(u32 i, u32 j, u32* map) override;
};
