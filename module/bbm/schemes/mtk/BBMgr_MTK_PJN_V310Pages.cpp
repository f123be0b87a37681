// The pages handed to the NAND algorithm: every page in the device's sector layout, and the
// pages that carry a socket's placement rebuilt for that socket with a fresh BCH code in every
// sector. Numbers in pages are 32-bit little-endian values of the target's stream; word n is
// the one at main-area byte 4n.
#include <algorithm>
#include <cstring>

#include "bbm/codes/PjnBch.h"
#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V310.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_PJN_V310";

// The re-mark page: this text from byte 0 and the good-block indicator 0x1234 at device bytes
// 512-513 (the first FDM bytes of sector 0), in the page as programmed.
const char kRemarkPattern[] = "REMAKRED BLOCK";
constexpr u32 kIndicatorByte = 512;
constexpr u16 kRemarkIndicator = 0x1234;

// Page numbers of image 0's first block that carry the code area's tables.
constexpr u32 kCbrPage = 0;
constexpr u32 kListPage = 2;
constexpr u32 kSpacePage = 3;
constexpr u32 kLayoutPage = 1;  // of boot region 0's first block

// Space page: three words per code image after the first (first, last and end block), twenty
// of them in two runs around the U-Image and B-Image ranges, and a sum of all words before it.
constexpr u32 kSpaceEntries = 20;
constexpr u32 kSpaceFirstRun = 10;
constexpr u32 kSpaceUImage = 32;
constexpr u32 kSpaceBImage = 34;
constexpr u32 kSpaceSumWord = 67;
constexpr u32 kNone = 0xFFFFFFFFu;

u32 SpaceEntryWord(u32 j) { return j < kSpaceFirstRun ? 2 + 3 * j : 6 + 3 * j; }
}  // namespace

void BBMgr_MTK_PJN_V310::RemarkPageMake() {
    m_remarkPage.Make(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile);
    m_erasedPage.Make(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile);
    u8* p = m_remarkPage.get();
    for (u32 k = 0; k < sizeof kRemarkPattern; ++k) m_stream.Set8(p, k, static_cast<u8>(kRemarkPattern[k]));
    m_stream.Le16Set(p, kIndicatorByte, kRemarkIndicator);
}

void BBMgr_MTK_PJN_V310::ConvertFormat(const u8* page, u8* sectors) const {
    const u32 n = m_mainarea_sz_bytes / kSectorMainBytes;
    for (u32 k = 0; k < n; ++k) {
        std::memcpy(sectors + kSectorBytes * k, page + kSectorMainBytes * k, kSectorMainBytes);
        std::memcpy(sectors + kSectorBytes * k + kSectorMainBytes, page + m_mainarea_sz_bytes + kSectorSpareBytes * k,
                    kSectorSpareBytes);
    }
}

void BBMgr_MTK_PJN_V310::SectorEccMake(u8* sectors) const {
    // The code covers the sectors as the controller sees them: in stream order.
    m_stream.Reorder(sectors, m_page_sz_bytes);
    for (u32 k = 0; k < m_page_sz_bytes / kSectorBytes; ++k) make_ecc_512_4bit_v31(sectors + kSectorBytes * k);
    m_stream.Reorder(sectors, m_page_sz_bytes);
}

const BBMgr_MTK_PJN_V310::FsRegion* BBMgr_MTK_PJN_V310::MapRegionFind(u32 blk) const {
    for (const FsRegion& g : m_regions)
        if (blk >= g.MapFirst() && blk - g.MapFirst() < g.mapBlocks) return &g;
    return nullptr;
}

// ---- The rebuilt pages ------------------------------------------------------------------------

void BBMgr_MTK_PJN_V310::BootLayoutPageMake(const Socket& s) {
    u8* p = m_pageCopy.get();
    // With a single boot region there is no later region to point at: the image's word stays.
    if (m_bootRecords.size() > 1) m_stream.Le32Set(p, 12, s.layoutPage);
    m_stream.Le32Set(p, 16, s.bootEnd);
    for (u32 k = 1; k < m_bootRecords.size(); ++k) {
        m_stream.Le32Set(p, 20 * k + 8, s.bootArea[k].first);
        m_stream.Le32Set(p, 20 * k + 12, s.bootArea[k].end);
    }
}

void BBMgr_MTK_PJN_V310::CbrPageMake(const Socket& s) { m_stream.Le32Set(m_pageCopy.get(), 0x40, s.codeBase); }

void BBMgr_MTK_PJN_V310::ListPageMake(const Socket& s) {
    u8* p = m_pageCopy.get();
    m_stream.Le32Set(p, 0x14, s.codeBase - 1);
    m_stream.Le32Set(p, 0x18, s.codeBase);
    m_stream.Le32Set(p, 0x1C, s.image0End);
    const u32 n = m_codeImageCnt - (IsBImage(m_codeImageCnt - 1) ? 1 : 0);
    for (u32 k = 1; k < n; ++k) {
        if (IsUImage(k)) continue;
        m_stream.Le32Set(p, 0x20 + 16 * k + 4, s.codeArea[k].first);
        m_stream.Le32Set(p, 0x20 + 16 * k + 8, s.codeArea[k].end);
    }
}

void BBMgr_MTK_PJN_V310::SpacePageMake(const Socket& s) {
    u8* p = m_pageCopy.get();
    const u32 ppb = m_pages_per_blk;
    for (u32 j = 0; j < kSpaceEntries; ++j) {
        const u32 k = j + 1;
        if (k >= m_codeImageCnt || IsUImage(k) || IsBImage(k)) continue;
        const u32 first = s.codeArea[k].first / ppb;
        const u32 last = s.codeArea[k].last / ppb;
        const u32 word = SpaceEntryWord(j);
        m_stream.Le32Set(p, 4 * word, first);
        m_stream.Le32Set(p, 4 * (word + 1), last);
        m_stream.Le32Set(p, 4 * (word + 2), m_images[k].reserve ? first + m_images[k].reserve - 1 : last);
    }
    auto range = [&](u32 word, bool present, u32 k) {
        m_stream.Le32Set(p, 4 * word, present ? s.codeArea[k].first / ppb : kNone);
        m_stream.Le32Set(p, 4 * (word + 1), present ? s.codeArea[k].last / ppb : kNone);
    };
    range(kSpaceUImage, m_uImageIdx >= 0, m_uImageIdx >= 0 ? static_cast<u32>(m_uImageIdx) : 0);
    range(kSpaceBImage, IsBImage(m_codeImageCnt - 1), m_codeImageCnt - 1);
    u32 sum = 0;
    for (u32 w = 0; w < kSpaceSumWord; ++w) sum += m_stream.Le32Get(p, 4 * w);
    m_stream.Le32Set(p, 4 * kSpaceSumWord, sum);
}

bool BBMgr_MTK_PJN_V310::MapTablePageMake(const Socket& s, const tImage& rec, u32 page) {
    const bool keepPage0 = (rec.attribute & kAttrKeepPage0) != 0;
    if (keepPage0 && page == 0) return false;
    const u32 perPage = m_mainarea_sz_bytes / 4;
    const u64 first = u64{perPage} * (page - (keepPage0 ? 1 : 0));
    if (first >= rec.count) return false;
    const u32 end = static_cast<u32>(std::min<u64>(first + perPage, rec.count));
    // Entry e is the position of the image's block after its first one: the last entry names
    // the block that follows the image.
    for (u32 e = static_cast<u32>(first); e < end; ++e)
        m_stream.Le32Set(m_pageCopy.get(), 4 * (e - static_cast<u32>(first)), s.posIndex[rec.start + 1 + e]);
    return true;
}

bool BBMgr_MTK_PJN_V310::PageRebuild(u32 i, u32 blk, u32 page, const u8* image, const FsRegion* region) {
    const Socket& s = m_socket[i];
    u8* p = m_pageCopy.get();
    if (region) {
        const HostArray<u8>& buf = s.regionBuf[static_cast<size_t>(region - m_regions.data())];
        const size_t at = (static_cast<size_t>(blk - region->MapFirst()) * m_pages_per_blk + page) * m_page_sz_bytes;
        std::memcpy(p, buf.get() + at, m_page_sz_bytes);
        return true;
    }
    const BootRecord& boot0 = m_bootRecords[0];
    if (boot0.count && blk == boot0.start) {
        if (page != kLayoutPage) return false;
        std::memcpy(p, image, m_page_sz_bytes);
        BootLayoutPageMake(s);
        return true;
    }
    if (m_codeImageCnt && m_images[0].count && blk == m_images[0].start) {
        if (page != kCbrPage && page != kListPage && page != kSpacePage) return false;
        std::memcpy(p, image, m_page_sz_bytes);
        if (page == kCbrPage)
            CbrPageMake(s);
        else if (page == kListPage)
            ListPageMake(s);
        else
            SpacePageMake(s);
        return true;
    }
    for (u32 k = 1; k < m_codeImageCnt; ++k) {
        const tImage& r = m_images[k];
        if (r.start != blk || !r.count || !(r.attribute & (kAttrMapTable | kAttrFirstLast))) continue;
        std::memcpy(p, image, m_page_sz_bytes);
        return MapTablePageMake(s, r, page);
    }
    return false;
}

void BBMgr_MTK_PJN_V310::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk == 0) {
        u8* p = page == 0 ? m_remarkPage.get() : m_erasedPage.get();
        for (u32 i = 0; i < kSockets; ++i) data[i] = p;
        mode = DATA_MODE_IMAGE;
        return;
    }
    const u8* image = data[0];
    const u16 active = ActiveDUTMaskGet();

    // A socket serves this page from its region buffer when one of the region's data blocks
    // went to a replacement there.
    const FsRegion* region = nullptr;
    bool regionSought = false;
    bool rebuilt[4] = {false, false, false, false};
    bool any = false;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(active & (1u << i))) continue;
        const Socket& s = m_socket[i];
        const u32 len = blk < s.dataLen.size() ? s.dataLen[blk] : 0;
        const bool fromRegion = page < (len + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
        if (fromRegion && !regionSought) {
            regionSought = true;
            region = MapRegionFind(blk);
            if (!region) m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "Algo logic error!.\n");
            if (page == 0)
                dbgprintf("PageDataGet disk %d region %d\n", static_cast<int>(region->image),
                          static_cast<int>(region->index));
        }
        if (!PageRebuild(i, blk, page, image, fromRegion ? region : nullptr)) continue;
        u8* sectors = m_socket[i].sectorBuf.get();
        ConvertFormat(m_pageCopy.get(), sectors);
        SectorEccMake(sectors);
        rebuilt[i] = any = true;
    }
    if (!any) {
        u8* sectors = m_socket[0].sectorBuf.get();
        ConvertFormat(image, sectors);
        for (u32 i = 0; i < kSockets; ++i) data[i] = sectors;
        mode = DATA_MODE_IMAGE;
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) {
        data[i] = nullptr;
        if (!(active & (1u << i))) continue;
        u8* sectors = m_socket[i].sectorBuf.get();
        // The image's own spare bytes go to the device as they came, without a new code.
        if (!rebuilt[i]) ConvertFormat(image, sectors);
        data[i] = sectors;
    }
}
