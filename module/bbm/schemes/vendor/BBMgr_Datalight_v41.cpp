#include "bbm/schemes/vendor/BBMgr_Datalight_v41.h"

#include <cstdio>

#include "bbm/codes/DatalightEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Datalight_v41";
constexpr u32 kUnitBytes = 512;
constexpr u32 kCodeBytes = 3;
constexpr u8 kBlockStatus = 0x0F;
}  // namespace

BB_SCHEME_REGISTRATION("Datalight FlashFX Pro 4.1", 0xD2, kFile, BBMgrDatalight_v41::Construct)

BadBlockMgr* BBMgrDatalight_v41::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrDatalight_v41>(p); }

BBMgrDatalight_v41::BBMgrDatalight_v41(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                       u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                       u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                       u32 devAvailSize, u32 bbMarkOffset)
    : BBMgrDatalight_v3(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                        dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::Initialize() {
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_ecc1_pos = 12;
    m_ecc2_pos = 8;
    u32 v = 0;
    // A copy must end inside the spare; a position past that is passed over.
    if (m_api_p->SFValueGet("ECC1 store from", &v) && static_cast<u64>(v) + kCodeBytes <= m_spare_sz_bytes)
        m_ecc1_pos = static_cast<u16>(v);
    if (m_api_p->SFValueGet("ECC2 store from", &v) && static_cast<u64>(v) + kCodeBytes <= m_spare_sz_bytes)
        m_ecc2_pos = static_cast<u16>(v);
    m_blk_status_pos = static_cast<u16>(m_ecc2_pos - 1);
    if (m_api_p->SFValueGet("Block Status Position", &v)) m_blk_status_pos = static_cast<u16>(v);
    char text[128];
    std::snprintf(text, sizeof text, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.\n",
                  m_ecc1_pos, m_ecc2_pos);
    m_api_p->EvtLogPost(text);
    if (m_blk_status_pos < m_spare_sz_bytes) {
        std::snprintf(text, sizeof text,
                      "Block Status is stored at #%dth byte of spare area, 0 based. will be updated\n",
                      m_blk_status_pos);
        m_api_p->EvtLogPost(text);
    }
    if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) m_hw_ecc = 1;
    if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_header_ecc = 0;
}

void BBMgrDatalight_v41::MapPageStreamSet(u8* stream) {
    if (m_hw_ecc != 0 || m_header_ecc != 1) return;
    u8* spare = stream + m_mainarea_sz_bytes;
    if (m_blk_status_pos < m_spare_sz_bytes) spare[m_blk_status_pos] = kBlockStatus;
    // The copies lie side by side: a unit is coded only while both fit between them, and
    // never past the main area.
    const u32 distance = m_ecc1_pos > m_ecc2_pos ? m_ecc1_pos - m_ecc2_pos : m_ecc2_pos - m_ecc1_pos;
    const u32 units = m_mainarea_sz_bytes / kUnitBytes;
    for (u32 k = 0; k < units && kCodeBytes * k + kCodeBytes <= distance; ++k) {
        u8 code[kCodeBytes];
        DclEccBytes(DclEccGenerate(stream + kUnitBytes * k, kUnitBytes), code);
        for (u32 at : {m_ecc1_pos + kCodeBytes * k, m_ecc2_pos + kCodeBytes * k})
            if (at + kCodeBytes <= m_spare_sz_bytes)
                for (u32 j = 0; j < kCodeBytes; ++j) spare[at + j] = code[j];
    }
}
