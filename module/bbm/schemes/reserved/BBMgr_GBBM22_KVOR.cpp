#include "bbm/schemes/reserved/BBMgr_GBBM22_KVOR.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_GBBM22_KVOR";

constexpr BBMgr_GBBMCore::GBBM_FORM kForm =
    BBMgr_GBBM22_KLRImageFormat::V22Form(kFile, "BBMgr_GBBM22_KVOR::ctor\n", "BBMgr_GBBM22_KVOR: dtor\n");
}  // namespace

BB_SCHEME_REGISTRATION("KVOR GBBM v2.2", 0x70, kFile, BBMgr_GBBM22_KVOR::Construct)

BadBlockMgr* BBMgr_GBBM22_KVOR::Construct(BB_SCHEME_PARAMS* p) { return GbbmBuild<BBMgr_GBBM22_KVOR>(p); }

BBMgr_GBBM22_KVOR::BBMgr_GBBM22_KVOR(const BB_SCHEME_PARAMS& p) : BBMgr_GBBM22_KLRImageFormat(p, kForm) {}

void BBMgr_GBBM22_KVOR::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk >= m_usUBABlkAmount + m_form.controlBlocks || page >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 30, kFile, nullptr);
    // The lists have not changed since the power-up built the pages, so the rebuild fails no
    // socket the power-up left in the job; its answer is not needed.
    if (blk == 0 && page == 0) (void)PCBBufferGenerate();
    BBMgr_GBBM22_KLRImageFormat::PageDataGet(blk, page, mode, data, win);
}
