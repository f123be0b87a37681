// Shared ground of the i.MX boot-table schemes: the target boots from the device's last four
// good blocks, each holding the same boot area, whose HLW boot table (HlwBootTable.h) names
// further blocks by number. The boot area is taken once from image block D - 4 (D the device's
// block count) into area 0 of the host's work space; at every power-up each socket in the job
// gets its own copy (areas 1 to 4) with the table's block numbers turned into that socket's
// physical blocks and the controller's parity recomputed, and every page of the boot area of
// each top block is served from that copy.
//
// Image blocks below D - B (B the allowed bad blocks) are placed by skipping from block 0, the
// top four on the top four good blocks (BBMgr_TopBlocksSkip). Record block numbers come from the
// image: a used record naming a block outside the device is refused before it indexes a map.
#pragma once
#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"

class BBMgr_BootTableSkip : public BBMgr_TopBlocksSkip {
public:
    using BBMgr_TopBlocksSkip::BBMgr_TopBlocksSkip;
    static constexpr u32 kBootBlocks = 4;

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    struct BOOT_AREA_FORM {
        const char* file;    // reporting source file
        u32 areaPages;       // pages of the boot area
        u32 recordShift;     // how far records past table offset 512 are moved
    };

protected:
    virtual const BOOT_AREA_FORM& Form() const = 0;
    // The scheme's geometry test, right after the base Initialize.
    virtual void GeometryCheck() = 0;
    // The scheme's program selection, committed.
    virtual void BlocksSelect() = 0;
    // The image's boot area lacks the signature; does not return.
    virtual void SignatureMissing() = 0;
    // The scheme's own fields and the controller's parity in socket s's copy.
    virtual void AreaFinish(u8* area) = 0;
    // After the records are read at Initialize.
    virtual void RecordsRead() {}

    u32 AreaBytes() const { return Form().areaPages * m_page_sz_bytes; }
    u8* Area(u32 k) { return m_ws_p + static_cast<size_t>(k) * AreaBytes(); }

    u8* m_ws_p = nullptr;
    u32 m_record_flag[16] = {};
    u32 m_record_block[16] = {};
};
