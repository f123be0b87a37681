// "TI X-Loader and FFX3.0": two X-Loader boot images, each laid into its own block range with
// bad blocks skipped and the range's last blocks as padding, in front of a FlashFX Pro 3.0
// file-system area. The file-system area is laid one to one, its bad blocks replaced from the
// top M blocks of the device (M the device record's limit), and described by map pages in the
// Pro 3.0 format with the target's own header fields and map entries.
//
// Logical layout, with S1 < S2 < F from the partition keys:
//   0 .. S1-1          good blocks from block 0 up, below S1
//   S1 .. S1+Z1-1      boot image 1 on good blocks from S1 up, below S2
//   S2 .. S2+Z2-1      boot image 2 on good blocks from S2 up, below F
//   the rest below F   padding: not programmed, on no block
//   F .. I-M-1         the file-system area; I-M and I-M+1 the map pages
#pragma once
#include "bbm/HostArray.h"
#include "bbm/schemes/vendor/BBMgr_DatalightCore.h"

class BBMgr_TI_XL_FFX3 : public BBMgrDatalightCore {
public:
    using BBMgrDatalightCore::BBMgrDatalightCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_TI_XL_FFX3() override;

protected:
    const DATALIGHT_FORM& Form() const override;
    void AreaSettingsRead() override;
    void AreaLayoutCheck() override;
    bool BootAreaPlace(u16 live) override;
    bool BootBlockTranslate(u32 logBlk, u32 phys[4]) override;
    void MapHeaderFields(u32& userBlocks, u16& blockField, u16& reserveField) override;
    u32 ReplacementEntry(u32 bad) override;

private:
    // The boot-image maps of the sockets placed.
    void MapBlocks(u16 placed);

    u32 m_img1_pad = 0;
    u32 m_img2_pad = 0;
    u32 m_img1_start = 0;
    u32 m_img2_start = 53;
    u32 m_img1_blks = 52;
    u32 m_img2_blks = 56;
    // Per socket: the physical block of each logical block below F (0xFFFFFFFF: none).
    HostArray<u32> m_xl_map_p[4];
};
