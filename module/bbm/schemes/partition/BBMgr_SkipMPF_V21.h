// "Skip with Partition V21 style": "Skip with Partition style" with one special range of blocks
// ("SWP: Special Range Start Block" .. "SWP: Special Range End Block", an even count) laid out
// in pairs: inside a partition that holds the whole range, image blocks of the range go onto
// pairs of good blocks, a pair with a bad block passed over whole. A partition whose pairs run
// out of room fails its socket like any block that cannot be placed.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_SkipMPF_V21 : public BBMgr_PartitionCore<BBMgr_Skip> {
public:
    using BBMgr_PartitionCore<BBMgr_Skip>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_SkipMPF_V21() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    void PartitionsRead() override;
    void PartitionPlace(u32 i, u32 j, u32* map) override;

    u32 m_range_first = 509;
    u32 m_range_last = 3708;
};
