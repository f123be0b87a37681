// "Velmor Multiple Partition V2 style": "Velmor Multiple Partition style" with a valid-page count
// for partitions 5 and up ("QMP Partition n validpagecnt", read for the leading used partitions
// from 5 on): in the last data block of such a partition the pages past the count are not
// programmed (the page at the count itself still is). Read is not changed by the rule.
#pragma once
#include <vector>

#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_VelmorMPF_V2 : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgr_VelmorMPF_V2() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    void PartitionsRead() override;

    u32 m_leading_used = 0;          // used partitions from partition 1 up to the first unused one
    std::vector<u32> m_valid_pages;  // per partition index; read from index 4 up to m_leading_used - 1
};
