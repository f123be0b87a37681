// "Infinion Multiple Partitions style": the QMP partitions read from the "IMP Partition n
// Start/End/Length" keys, with a fixed 55-entry mark table handed out only on main areas of more
// than 512 bus words.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_InfinionMPF : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_InfinionMPF() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
