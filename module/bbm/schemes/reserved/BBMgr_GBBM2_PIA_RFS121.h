// "Samsung GBBM2.2 For PIA File": the GBBM v2.2 engine without the EPIA sector: partitions read
// until the first missing key, Start and Length given in bytes when "Partition Table Format
// start size" says so, one-sector maps, control pages on the heap, the LPCB header naming LPCB#1,
// and the 4-byte PIA sector code in the spare of large control pages.
#pragma once
#include "bbm/schemes/reserved/BBMgr_GBBM22_KLRImageFormat.h"

class BBMgr_GBBM2_PIA_RFS121 : public BBMgr_GBBM22_KLRImageFormat {
public:
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    explicit BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& p);

protected:
    // The partition probe; the records count partition 1 and every partition with a Start and a
    // Length, never more than were read.
    void InitializePartInfo() override;
    void ControlPagesPlace() override;
    void EpiaRead() override {}
    void LargePageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    void PartitionRecordsPrepare() override;
};
