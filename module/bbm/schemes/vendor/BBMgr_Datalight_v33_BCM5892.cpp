#include "bbm/schemes/vendor/BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/NandSwEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Datalight_v33_BCM5892";
constexpr u32 kUnitBytes = 512;
constexpr u32 kSmallMain = 512;
constexpr u32 kLargeMain = 2048;
const u8 kTag[4] = {0x42, 0x64, 0xD9, 0x12};
constexpr u8 kTagMark = 0x0F;
}  // namespace

BB_SCHEME_REGISTRATION("FlashFX Pro 3.3 with BCM5892", 0xD0, kFile, BBMgrDatalight_v33_BCM5892::Construct)

BadBlockMgr* BBMgrDatalight_v33_BCM5892::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgrDatalight_v33_BCM5892>(p);
}

BBMgrDatalight_v33_BCM5892::BBMgrDatalight_v33_BCM5892(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                                       u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                                       u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                                                       u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgrDatalight_v33(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                         dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
}

BBMgrDatalight_v33_BCM5892::~BBMgrDatalight_v33_BCM5892() { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

void BBMgrDatalight_v33_BCM5892::Initialize() {
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    // The tag area and, from the default position on, the codes must lie in the spare.
    const bool small = m_mainarea_sz_bytes == kSmallMain;
    const u32 units = m_mainarea_sz_bytes / kUnitBytes;
    m_ecc_pos = small ? 8 : 32;
    if ((!small && m_mainarea_sz_bytes != kLargeMain) || m_spare_sz_bytes < m_ecc_pos + 3 * units + 2)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 46, kFile, "Page size note supported yet!\n");
    // The tag sits where the algorithm reads a bad-block mark: the image-mark check would refuse
    // the header page, the power-down scan would take the header block as bad.
    u32 v = 0;
    if (!(m_api_p->SFValueGet("Check BB Marker In DataFile", &v) && v == 0))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 52, kFile,
                            "FlashFX Pro 3.3 with BCM5892 writes its page tag over the bad-block mark of the header "
                            "block: set 'Check BB Marker In DataFile' to 0");
    // The main area's codes and the tag area's two bytes must end inside the spare.
    const u32 last = m_spare_sz_bytes - 3 * units - 2;
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        if (v <= last) {
            m_ecc_pos = static_cast<u16>(v);
        } else {
            char line[96];
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(v), static_cast<int>(last));
            m_api_p->EvtLogPost(line);
        }
    }
    char line[80];
    std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n",
                  static_cast<int>(m_ecc_pos));
    m_api_p->EvtLogPost(line);
}

void BBMgrDatalight_v33_BCM5892::SpareTagAndEccSet(u8* page) {
    u8* spare = page + m_mainarea_sz_bytes;
    const bool small = m_mainarea_sz_bytes == kSmallMain;
    const u32 units = m_mainarea_sz_bytes / kUnitBytes;
    if (small) {
        std::memcpy(spare, kTag, sizeof kTag);
        spare[4] = kTagMark;
    } else {
        spare[1] = kTagMark;
        std::memcpy(spare + 2, kTag, sizeof kTag);
    }
    for (u32 u = 0; u < units; ++u) {
        const u32 w = ~NANDCalcSwEcc(page + kUnitBytes * u, kUnitBytes);
        for (u32 k = 0; k < 3; ++k) spare[m_ecc_pos + 3 * u + k] = static_cast<u8>(w >> (8 * k));
    }
    u8 work[kUnitBytes];
    std::memset(work, 0xFF, sizeof work);
    std::memcpy(work, spare, small ? 8 : 32);
    const u32 v = ~NANDCalcSwEcc(work, kUnitBytes);
    spare[m_ecc_pos + 3 * units] = static_cast<u8>(v);
    spare[m_ecc_pos + 3 * units + 1] = static_cast<u8>(((v >> 12) & 0x0F) | ((v >> 16) & 0x0F) << 4);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, win);
    if (!HeaderPage(blk, page)) return;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!data[i]) continue;
        BBMgr_SwapEndian(data[i], m_page_sz_bytes, nullptr, 0);
        SpareTagAndEccSet(data[i]);
        BBMgr_SwapEndian(data[i], m_page_sz_bytes, nullptr, 0);
    }
}
