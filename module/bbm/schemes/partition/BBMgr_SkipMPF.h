// "Skip with Partition style": up to 28 partitions from the SMP keys, given in pages ("SMP
// Partition Number", "SMP Partition n Start/End/Length"): a partition runs from the block of its
// Start page to the block of its End page and holds its Length rounded up to whole blocks.
// Each partition's reserve and every block outside the partitions are deselected, with one
// commit; the standard 64-entry mark table.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_SkipMPF : public BBMgr_PartitionCore<BBMgr_Skip> {
public:
    using BBMgr_PartitionCore<BBMgr_Skip>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_SkipMPF() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
