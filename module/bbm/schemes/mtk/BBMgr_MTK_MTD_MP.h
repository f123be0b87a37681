// "MTK_MTD_MP": an image whose partitions lie back to back, without padding, goes into up to 32
// partitions at configured places of the device, for MTK targets with a Linux MTD partition
// table. Partition i starts at the device byte address "Partition <i> Physical Start" and holds
// the image's next "Partition <i> Data Size" bytes (both in main-area bytes, whole blocks); each
// image block goes to its partition's place plus its offset there, skipping the socket's bad
// blocks counted from block 0. Page data comes straight from the image.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    static constexpr u32 kPartitions = 32;
    static constexpr u32 kNotUsed = 0xFFFFFFFFu;

    using BadBlockMgr::BadBlockMgr;
    // Builds the scheme and traces it.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // A block outside every partition in use, or pushed past the device, has no block.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks; then a socket whose bad blocks push a block the job programs past
    // the device is failed.
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_MTD_MP() override;

    bool IsPartitionUsed(u32 i) const { return i < kPartitions && m_phys_start[i] != kNotUsed; }

private:
    // The first partition in use whose data holds image block b, or kPartitions.
    u32 PartitionOf(u32 b) const;

    u32 m_phys_start[kPartitions] = {};
    u32 m_data_start[kPartitions] = {};
    u32 m_data_blocks[kPartitions] = {};
};
