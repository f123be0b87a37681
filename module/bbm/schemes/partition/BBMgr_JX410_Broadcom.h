// "BroadCom XOR Remapping": the QMP partitions for a target whose processor sees the flash
// through a 512 MiB window in which device addresses are XOR-ed with 0x1FC00000 and shifted by a
// start offset that depends on the flash size. Image and keys are in window blocks: a partition
// that starts inside the window is walked in window numbering (the sockets' bad blocks converted
// to window blocks) and each placed window block converted back to its device block; one that
// starts above the window is walked in device numbering. Its bad blocks are counted in the same
// numbering it is walked in. No mark table.
#pragma once
#include <vector>

#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_JX410_Broadcom : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_JX410_Broadcom() override;

    u32 StartOffsetGet() const { return m_dwStartOffset; }
    u32 WindowBlocksGet() const;
    u64 DeviceToWindow(u64 b) const;
    u64 WindowToDevice(u64 m) const;

protected:
    const PARTITION_TRAITS& Traits() const override;
    void PartitionsRead() override;
    bool SocketChecks(u32 i) override;
    u32 PartitionBadCount(u32 i, u32 j) override;
    void PartitionPlace(u32 i, u32 j, u32* map) override;

private:
    u64 BlockBytes() const;
    bool InWindow(u32 j) const { return m_parts[j].start < WindowBlocksGet(); }

    u32 m_dwStartOffset = 0;
    std::vector<u32> m_window[4];  // each socket's bad blocks as window blocks, ascending
};
