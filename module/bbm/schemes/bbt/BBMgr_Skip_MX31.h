// "Skip_MX31": the i.MX31 boot-table scheme. The boot area is the first eight pages of image
// block D - 4, in pages of four 528-byte controller sectors (512 data and 16 spare bytes); the
// first twelve sectors of each socket's copy get the controller's Hamming parity anew. Every
// block below D - B - 4 is selected for programming, the blocks from there up to D - 5 are
// not, the four boot blocks are.
//
// "Bad Block Marker Offset" = 1 moves the mark to spare word 48 of a 2048-word main area.
#pragma once
#include "bbm/schemes/bbt/BBMgr_BootTableSkip.h"

class BBMgr_Skip_MX31 : public BBMgr_BootTableSkip {
public:
    BBMgr_Skip_MX31(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                    FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                    u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Skip_MX31() override;

protected:
    const BOOT_AREA_FORM& Form() const override;
    void GeometryCheck() override;
    void BlocksSelect() override;
    void SignatureMissing() override;
    void AreaFinish(u8* area) override;
};
