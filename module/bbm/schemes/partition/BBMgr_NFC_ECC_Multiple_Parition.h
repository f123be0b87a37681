// "NFC MPF": "Generic Multiple Partition" for a NAND flash controller target: a 64-entry mark
// table of its own, always handed out, and the initially bad blocks filled with zeros at the
// first program call.
#pragma once
#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    bool FillBadBlocksWithZeros() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
