// Shared ground of the Qualcomm MSM EFS schemes: a boot/code partition on the first good blocks
// of the device and an embedded file-system partition on the good blocks from a fixed device
// block on ("EFS: Boot/Code Partition Size", "EFS: Device Start block"); the device blocks
// between them are the boot partition's padding for its bad blocks. In the image the file
// system starts at "EFS: Image Start block"; the image blocks between the boot partition and
// that start are a gap that is not programmed.
//
// A socket whose file-system data would run past the device is failed like any block that
// cannot be placed. The schemes differ in their per-socket checks (EfsChecks) and in what the
// gap does (the mapped count of the boot region).
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_EfsPartitionCore : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    // The skip scheme's count: the image, at most the device less its reserve of bad blocks.
    u32 NumBlocksProgGet() override;

    u32 m_ImageFsStart = 1023;
    u32 m_DevFsStart = 1023;
    u32 m_Padding = 0;
    u32 m_BootSize = 900;

    struct EFS_CHECKS {
        bool startBlock;     // the device's file-system start block must be good
        bool reservedArray;  // the bad blocks may not outnumber the padding
        bool gapMapped;      // gap image blocks go on after the boot partition, below the FS start
    };

protected:
    virtual const EFS_CHECKS& EfsChecks() const = 0;

    void PartitionsRead() override;
    void PartitionsCheck() override {}
    void BlocksSelect() override;
    bool SocketChecks(u32 i) override;
    bool PartitionFits(u32, u32) override { return true; }
    void PartitionPlace(u32 i, u32 j, u32* map) override;
};
