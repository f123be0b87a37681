// "Qualcomm Multiple Partition style": the reference member of the QMP family. Sixteen
// partitions from the "QMP Partition n Start/End/Length" keys (blocks); every block outside the
// partitions' data is deselected from the last partition down; a table with one entry per
// spare-area byte, coded from the mark settings.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_QualcommMPF : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QualcommMPF() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
