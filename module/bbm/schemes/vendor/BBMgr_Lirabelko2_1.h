// "Lirabelko2" 0x41: the second fixed layout. A one-block region at 65, seven two-block and two
// four-block regions after it, skipped areas up to 64, 384, 448 and the first language region,
// and four or five language regions ("Lirabelko2 - language cnt") that end at the device's last
// block; the addresses in the language regions' first blocks and in blocks 80 and 84 are
// rewritten per socket.
#pragma once
#include "bbm/schemes/vendor/BBMgr_Lirabelko2Core.h"

class BBMgr_Lirabelko2_1 : public BBMgr_Lirabelko2Core {
public:
    BBMgr_Lirabelko2_1(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                       u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                       u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_Lirabelko2_1() override = default;

    u32 LanguageCountGet() const { return m_languageCnt; }

protected:
    void LayoutBuild(LAYOUT& layout) override;

private:
    u32 m_languageCnt = 0;
};
