// "Multiple Parition Skip for MLC": "Velmor Multiple Partition style" that, in a program-only
// job, leaves out every image page that is all 0xFF, spare area included, so that MLC pages
// the image leaves erased are never programmed. Program-and-verify and verify jobs hand out
// every page.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_SkipMPF_MLC : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgr_SkipMPF_MLC() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
};
