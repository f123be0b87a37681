// "Skip with Partition style" under ID 0x78, for a TI OMAP boot area: up to 16 SMP partitions,
// of which partition 1 is the boot partition. Every block of it but its last is selected and
// receives a copy of image block 0 (the boot ROM tries each in turn), its reserve being that last
// block, whatever "SMP Partition 1 Length" says. The other partitions are laid out as usual; no
// mark table.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_SkipMPF_OMAP : public BBMgr_PartitionCore<BBMgr_Skip> {
public:
    using BBMgr_PartitionCore<BBMgr_Skip>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgr_SkipMPF_OMAP() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    void PartitionsCheck() override;
    void BlocksSelect() override;

    u8* m_work_space_p = nullptr;  // the host's work space, holding image block 0
};
