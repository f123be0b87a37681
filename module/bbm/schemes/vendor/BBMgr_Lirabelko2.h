// "Lirabelko2" 0x33: the first fixed layout. Seven two-block regions and a three-block region
// from block 65, skipped areas up to 64, 448, 512 and B - 1 (B = device blocks - 1524), three
// language regions of 398 blocks from B and a tail area of the last 330 blocks; the addresses in
// the language regions' first blocks and in block 79 are rewritten per socket.
#pragma once
#include "bbm/schemes/vendor/BBMgr_Lirabelko2Core.h"

class BBMgr_Lirabelko2 : public BBMgr_Lirabelko2Core {
public:
    BBMgr_Lirabelko2(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                     u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                     u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Lirabelko2() override = default;

protected:
    void LayoutBuild(LAYOUT& layout) override;
};
