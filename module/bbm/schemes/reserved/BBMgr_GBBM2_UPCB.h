// "Samsung GBBM2_UPCB": GBBM2 whose large control pages lie over the image's own pages of the
// control blocks, so the image supplies what the control sectors leave free; UPCB#2 repeats the
// UPCB#1 header and map, naming UPCB#1. The page under the LPCB header may come from the image's
// last block instead ("LPCB location in image file" 1). The scheme selects no host blocks: the
// control blocks are written when the host selects them.
#pragma once
#include <vector>

#include "bbm/schemes/reserved/BBMgr_GBBM2.h"

class BBMgr_GBBM2_UPCB : public BBMgr_GBBM2 {
public:
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    static const char* const m_spec_func_lpcb_location;  // "LPCB location in image file"

    explicit BBMgr_GBBM2_UPCB(const BB_SCHEME_PARAMS& p);
    void Initialize() override;
    // A read of the LPCB taken from the image's last block lands on that block's page in the
    // window; where the window does not hold it the page is not read (no other place keeps it).
    void PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) override;
    // The image page (blk, page) of any image block: from the window when it lies there, else
    // fetched from the host. A page the host cannot give whole is error 40.
    virtual void PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win);

    u32 LPCBLocationGet() const { return m_LPCB_Location; }

protected:
    void ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;

private:
    // Offset of an image page, or false when it lies past the image or the block.
    bool ImageOffsetGet(u32 blk, u32 page, u64* offset) const;

    u32 m_LPCB_Location = 0;
    std::vector<u8> m_extra_page;  // an image page fetched from the host
};
