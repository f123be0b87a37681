#include "bbm/schemes/skip/BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_HCC_EFFS";
constexpr u32 kCrcPoly = 0x84088000u;
// Table page layout (bytes).
constexpr u32 kMainBytes = 2048;
constexpr u32 kCrcAt = 4;
constexpr u32 kCountAt = 8;
constexpr u32 kListAt = 10;
constexpr u32 kCodeAt = 2052;
constexpr u32 kSignature2At = 2056;
constexpr u32 kLayoutEnd = 2060;
const u8 kSignature1[4] = {0x42, 0x23, 0x1A, 0xBB};
const u8 kSignature2[4] = {0x53, 0x74, 0x98, 0x78};
constexpr u64 kTableBlockLimit = 0x10000;  // count and entries are 16 bits
}  // namespace

BB_SCHEME_REGISTRATION("Skip HCC EFFS", 0xA6, kFile, BBMgr_Skip_HCC_EFFS::Construct)

BadBlockMgr* BBMgr_Skip_HCC_EFFS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_HCC_EFFS>(p); }

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() { dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n"); }

u32 BBMgr_Skip_HCC_EFFS::CRC32Helper(u32 reg, u8 byte) {
    for (u32 b = 0; b < 8; ++b) {
        const u32 bit = (byte >> b) & 1u;
        reg = ((reg ^ bit) & 1u) ? (reg >> 1) ^ kCrcPoly : reg >> 1;
    }
    return reg;
}

u32 BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(const u8* data, u32 len) {
    u32 reg = 1;
    for (u32 k = 0; k < len; ++k) reg = CRC32Helper(reg, data[k]);
    return reg;
}

u32 BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(const u8* data, u32 len) {
    u32 acc = 0;
    for (u32 k = 0; k < len; ++k)
        for (u32 b = 0; b < 8; ++b)
            if ((data[k] >> b) & 1u) acc ^= 65535u * (8 * k + b + 1);
    return acc;
}

void BBMgr_Skip_HCC_EFFS::Initialize() {
    BadBlockMgr::Initialize();
    // The offsets are fixed for a 2048-byte main area and a page of at least 2060 bytes, and
    // the list must fit the main area whatever a socket keeps.
    if (m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes < kLayoutEnd ||
        kListAt + 2 * static_cast<u64>(m_blk_bad_max) > kMainBytes || m_dev_blocks > kTableBlockLimit)
        SkipGeometryRefuse(m_api_p, 59, kFile,
                           "Skip HCC EFFS needs a 2048-byte main area in a page of 2060 bytes or more and room "
                           "for %u bad blocks (page %u+%u bytes, %u blocks)",
                           m_blk_bad_max, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_blocks);
    TablePagesAllocate(63, kFile, "Allocation of EFFS table page Failed.");
}

u32 BBMgr_Skip_HCC_EFFS::TablePageIndex() const { return m_pages_per_blk - 1; }

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    for (u32 i = 0; i < kSockets; ++i) TablePageBuild(i);
    return noSocketLeft;
}

void BBMgr_Skip_HCC_EFFS::TablePageBuild(u32 i) {
    u8* page = m_table_page_p[i];
    if (!page) return;
    const u32 c = m_bad_blk_listed[i] < m_blk_bad_max ? m_bad_blk_listed[i] : m_blk_bad_max;
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page, kSignature1, sizeof kSignature1);
    Le16Store(page + kCountAt, static_cast<u16>(c));
    for (u32 k = 0; k < c; ++k) Le16Store(page + kListAt + 2 * k, static_cast<u16>(m_bad_blk_table_p[i][k].badBlk));
    Le32Store(page + kCrcAt, CalculateECC_Page63_CRC32(page + kCountAt, kMainBytes - kCountAt));
    Le32Store(page + kCodeAt, CalculateECC_SpareArea(page, kMainBytes));
    std::memcpy(page + kSignature2At, kSignature2, sizeof kSignature2);
}
