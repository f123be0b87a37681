// "XSR with UVO solution": a boot-loader area of blocks 0 to 7, whose boot code (the first B
// blocks of the image) skips bad blocks, a user area from block 8 whose bad blocks are replaced
// from the RBA, and six control blocks per socket (two reserved blocks, UPCB#1 and UPCB#2 from
// the bottom of the RBA, LPCB#1 and LPCB#2 from the top), with the partition page "XSRPARTI"
// in LPCB#1 and the XSR sector code in the spare of large control pages.
//
// Control blocks are logical blocks N to N + 5 (N = I - A) for the host's selection, the
// translation and the page data alike; with the RBA at the device's end they are logical blocks
// R to R + 5 as well.
#pragma once
#include "bbm/schemes/reserved/BBMgr_GBBMCore.h"

class BBMgr_UVO_XSR : public BBMgr_GBBMCore {
public:
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    static const char* const m_spec_func_boot_blocks;  // "BootCode SizeBlock"
    static constexpr u32 kBootAreaBlocks = 8;

    explicit BBMgr_UVO_XSR(const BB_SCHEME_PARAMS& p);
    void Initialize() override;
    // Blocks 0 to 7 skip the socket's bad blocks (block 0 aside); one the skip pushes past the
    // boot-loader area has no block there and is left out.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    // The framework's checks, the boot-loader area's room, then the control pages.
    bool BadBlocksReadNotify() override;

    u32 BootLoaderBlocksGet() const { return m_dwBootLoaderBlks; }

protected:
    void PartitionRecordsPrepare() override;
    void ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;

private:
    u32 m_dwBootLoaderBlks = 0;  // B
};
