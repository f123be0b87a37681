// "Generic Multiple Partition": the sixteen QMP partitions with a simpler selection: every
// block deselected, then exactly the data of the used partitions selected, each partition's
// start and data end tested against the device; nothing is committed. A fixed 9-entry mark
// table, handed out only on main areas of at most 512 bus words (never on this device).
//
// What a derived scheme may rely on: after Initialize all 48 keys are read into m_parts, every
// device block has program flag 0 except each used partition's Start .. Start + Length - 1,
// which have flag 1 (not committed), the four maps are allocated and the table is built;
// BadBlocksReadNotify answers as the core does; the maps hold the placement after it.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_GenericMPF : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_GenericMPF() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
