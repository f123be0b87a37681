// Shared ground of the two schemes whose partition count is a setting: "QMP Max Partitions"
// partitions read from "QMP Partition n Start/End/Length" with n from 0, and "QMP Data Offset"
// (a whole number of blocks, in page words) telling where their data begin in the image. The
// keys' Start and End are physical blocks; partition n's data are image blocks Start + off ..
// Start + off + Length - 1 (off: the offset in blocks), placed on the partition's good blocks
// from Start on. A 64-entry mark table with an extra entry at "BB Mark position".
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_CountedPartitionCore : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;

protected:
    void PartitionsRead() override;
    void BlocksSelect() override;
    void MarkTableBuild() override;
    // The 16-bit table entry of the extra mark at "BB Mark position" p.
    virtual u32 WideMarkEntry(u32 p) const = 0;

    u32 m_data_offset_blocks = 0;
};
