#include "bbm/schemes/bbt/BBMgr_Skip_MX31.h"

#include <cstdio>

#include "bbm/codes/ImxSpareEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MX31";
const BBMgr_BootTableSkip::BOOT_AREA_FORM kForm = {kFile, 8, 16};
constexpr u32 kLargePageMarkOffset = 48;
// The controller's page: four sectors of 512 data and 16 spare bytes.
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorData = 512;
constexpr u32 kSectorsPerPage = 4;
constexpr u32 kParitySectors = 12;
}  // namespace

BB_SCHEME_REGISTRATION("Skip_MX31", 0x86, kFile, BBMgr_Skip_MX31::Construct)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                 u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                                 u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_BootTableSkip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                          dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    LargePageMarkOffsetRead(kLargePageMarkOffset, 176, kFile);
}

BadBlockMgr* BBMgr_Skip_MX31::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MX31>(p); }

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

const BBMgr_BootTableSkip::BOOT_AREA_FORM& BBMgr_Skip_MX31::Form() const { return kForm; }

void BBMgr_Skip_MX31::GeometryCheck() {
    // The boot table's records and the rebuilt parity follow the controller's sectors.
    if (m_page_sz_bytes == kSectorsPerPage * kSectorBytes && m_pages_per_blk >= kForm.areaPages) return;
    char text[120];
    std::snprintf(text, sizeof text, "Skip_MX31 needs pages of 2048 + 64 bytes and 8 pages a block, not %u + %u bytes and %u",
                  m_mainarea_sz_bytes, m_spare_sz_bytes, m_pages_per_blk);
    m_api_p->ErrorThrow(ERR_ALGO_JOB, 95, kFile, text);
}

void BBMgr_Skip_MX31::BlocksSelect() {
    const u32 reserve = m_dev_blocks - m_blk_bad_max - kBootBlocks;
    for (u32 i = 0; i < m_dev_blocks; ++i)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, i, i < reserve || i >= m_dev_blocks - kBootBlocks);
    m_api_p->BlockFlagCommit();
}

void BBMgr_Skip_MX31::SignatureMissing() { m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 436, kFile, nullptr); }

void BBMgr_Skip_MX31::AreaFinish(u8* area) {
    for (u32 s = 0; s < kParitySectors; ++s) {
        u8* sector = area + s * kSectorBytes;
        ImxSpareEccSet(sector, sector + kSectorData);
    }
}
