#include "bbm/schemes/vendor/BBMgr_Datalight_v41_OMAP.h"

#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Datalight_v41_OMAP";
constexpr u32 kClearedByte = 3;
constexpr u8 kAllSockets = 0x0F;
}  // namespace

BB_SCHEME_REGISTRATION("FlashFX Pro 4.1 with OMAP", 0xD4, kFile, BBMgrDatalight_v41_OMAP::Construct)

BadBlockMgr* BBMgrDatalight_v41_OMAP::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrDatalight_v41_OMAP>(p); }

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                                 u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                                 u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                                                 u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgrDatalight_v3(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                        dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

void BBMgrDatalight_v41_OMAP::Initialize() {
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_ecc_pos = 2;
    m_omap_ecc_blk_cnt = 4;
    u32 v = 0;
    if (m_api_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_omap_ecc_blk_cnt = v;
    char text[128];
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        // The target's codes of every 512-byte unit must fit behind the position.
        const s64 limit = static_cast<s64>(m_spare_sz_bytes) - static_cast<s64>(m_mainarea_sz_bytes / 512) * 3;
        if (static_cast<s64>(v) < limit) {
            m_ecc_pos = static_cast<u16>(v);
        } else {
            std::snprintf(text, sizeof text, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(v), static_cast<int>(limit - 1));
            m_api_p->EvtLogPost(text);
        }
    }
    std::snprintf(text, sizeof text, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_pos);
    m_api_p->EvtLogPost(text);
}

u8 BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int blk) {
    return blk < static_cast<int>(m_omap_ecc_blk_cnt) ? 0 : kAllSockets;
}

void BBMgrDatalight_v41_OMAP::MapPageStreamSet(u8* stream) {
    if (m_spare_sz_bytes > kClearedByte) stream[m_mainarea_sz_bytes + kClearedByte] = 0x00;
}
