// "Marvell File System": the QMP partitions; the blocks after the data of a used partition 16
// stay as the host selected them and nothing is committed; the fixed 9-entry mark table,
// always handed out.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_Marvell : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Marvell() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
