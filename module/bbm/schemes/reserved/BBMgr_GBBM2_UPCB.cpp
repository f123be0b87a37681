/*
 * Lays the control headers over image pages, so that bytes the headers do not cover reach the
 * device from the image. Initialize reuses the base's SettingsRead, then fixes which image block
 * lies under the LPCB header; PageDataGetRead and ControlPageDataGet both follow that choice and
 * must be changed together. ImageOffsetGet turns a block and page into a byte offset for either
 * path. Fetches from the host share the one buffer m_extra_page, so a pointer into it holds its
 * page only until the next fetch.
 */
#include "bbm/schemes/reserved/BBMgr_GBBM2_UPCB.h"

#include <cstdio>

#include "byteorder.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_GBBM2_UPCB";

// Read and verify-read cover the control blocks; a 512-word 16-bit page gets the spare values.
constexpr BBMgr_GBBMCore::GBBM_FORM kForm =
    BBMgr_GBBM2::Gbbm2Form(kFile, "BBMgr_GBBM2_UPCB: dtor\n", true, BBMgr_GBBMCore::SMALL16_AS_8BIT);

constexpr u32 kLocationNextBlock = 0;
constexpr u32 kLocationLastBlock = 1;
}  // namespace

BB_SCHEME_REGISTRATION("Samsung GBBM2_UPCB", 0x1C, kFile, BBMgr_GBBM2_UPCB::Construct)

const char* const BBMgr_GBBM2_UPCB::m_spec_func_lpcb_location = "LPCB location in image file";

BadBlockMgr* BBMgr_GBBM2_UPCB::Construct(BB_SCHEME_PARAMS* p) { return GbbmBuild<BBMgr_GBBM2_UPCB>(p); }

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(const BB_SCHEME_PARAMS& p) : BBMgr_GBBM2(p, kForm) {}

void BBMgr_GBBM2_UPCB::Initialize() {
    SettingsRead();
    u32 location = 0;
    SFValueGetPrivate(m_spec_func_lpcb_location, &location, 48, kFile);
    char line[64];
    if (location == 0)
        std::snprintf(line, sizeof line, "m_LPCB_Location=0, Next block after UPCB#2");
    else if (location == 1)
        std::snprintf(line, sizeof line, "m_LPCB_Location=1, Last block of device image");
    else if (location == 2)
        std::snprintf(line, sizeof line, "m_LPCB_Location=2, Last block of device image (DLL handle)");
    else
        std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(location));
    m_api_p->EvtLogPost(line);
    // 2 and above run as 0: the image's block after UPCB#2.
    m_LPCB_Location = location == kLocationLastBlock ? kLocationLastBlock : kLocationNextBlock;
    LayoutCheck(kUBARBAChecksGBBM);
    m_extra_page.assign(m_page_sz_bytes, 0xFF);
    // No block flag is set before this commit, in contrast to the core's ControlBlocksSelect.
    m_api_p->BlockFlagCommit();
}

// With 64 pages of 2112 bytes, block 2 page 3 lies at (2 * 64 + 3) * 2112 = 276672. The 64-bit
// product keeps large images from wrapping, and the page test stops page 64 of block 2 from
// passing as page 0 of block 3. The offset is written even when the answer is false.
bool BBMgr_GBBM2_UPCB::ImageOffsetGet(u32 blk, u32 page, u64* offset) const {
    *offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    const u64 imageBytes = static_cast<u64>(m_image_blocks) * m_pages_per_blk * m_page_sz_bytes;
    return *offset < imageBytes && page < m_pages_per_blk;
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    mode = DATA_MODE_IMAGE;
    u64 offset = 0;
    if (!ImageOffsetGet(blk, page, &offset)) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 90, kFile, nullptr);
    u8* p = WindowBytesAt(win, offset, m_page_sz_bytes);
    if (!p) {
        // ImageBufGet takes a 32-bit offset, so a larger one is refused before the cast can cut
        // it. The pointer goes in by address, and the sockets get whatever it points to after the
        // call.
        p = m_extra_page.data();
        // A short copy would leave another page's bytes in the buffer.
        if (offset > 0xFFFFFFFFu ||
            m_api_p->ImageBufGet(static_cast<u32>(offset), &p, m_page_sz_bytes) != m_page_sz_bytes)
            m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 97, kFile, nullptr);
    }
    for (u32 s = 0; s < kSockets; ++s) data[s] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) {
    if (m_LPCB_Location == kLocationLastBlock && blk == m_usUBABlkAmount + kLPCB) {
        u64 offset = 0;
        // The image must reach as far as the device's last block, or the offset test fails and the
        // read ends in an error.
        if (!ImageOffsetGet(m_dev_blocks - 1, page, &offset)) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 106, kFile, nullptr);
        buf = WindowBytesAt(win, offset, m_page_sz_bytes);
        return;
    }
    BBMgr_GBBM2::PageDataGetRead(blk, page, buf, win);
}

void BBMgr_GBBM2_UPCB::ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (m_geometry == GEOM_512_8 || m_geometry == GEOM_512_16) {
        BBMgr_GBBM2::ControlPageDataGet(k, page, mode, data, win);
        return;
    }
    if (page >= 2) {
        AnswerImage(mode, data, m_erased.data());
        return;
    }
    const bool lpcb = k == kLPCB;
    if (page == 1) {
        const u32 map = lpcb ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP;
        AnswerAssembled(mode, data, [&](u32 s, u8* dst) {
            const gbbm::SECTOR_SOURCE a = Sector(map, s);
            const gbbm::SECTOR_SOURCE b = MapHead(map, s);
            gbbm::LargePageAssemble(dst, nullptr, &a, &b);
        });
        return;
    }
    // Page 0: the header over the image's page 0 of this block (the LPCB's may come from the
    // image's last block).
    u8* base[4];
    DATA_MODE_E baseMode;
    if (lpcb && m_LPCB_Location == kLocationLastBlock)
        PageDataGetExtra(m_dev_blocks - 1, 0, baseMode, base, win);
    else
        BadBlockMgr::PageDataGet(m_usUBABlkAmount + k, 0, baseMode, base, win);
    const u32 header = lpcb ? gbbm::KIND_LPCB_HEADER : gbbm::KIND_UPCB_HEADER;
    const bool swapped = Swapped();
    AnswerAssembled(mode, data, [&](u32 s, u8* dst) {
        const gbbm::SECTOR_SOURCE a = Sector(header, s);
        // A null second source keeps sectors 2 and 3 of base[0], the same image page for each
        // socket.
        gbbm::LargePageAssemble(dst, base[0], &a, nullptr);
        // The built UPCB header names UPCB#2 and also serves UPCB#1, so the block number is
        // changed in the assembled copy, not in the control page.
        if (k != kUPCB2) return;
        // UPCB#2 names UPCB#1, in the byte order of the header around it.
        for (u32 c = 0; c < 2; ++c) {
            u8* field = dst + c * gbbm::kSectorBytes + gbbm::kHeaderBlockOffset;
            // For UPCB#1 at block 1004 (0x03EC) the bytes are EC 03, or 03 EC once swapped.
            Le16Store(field, static_cast<u16>(FirstUPCBGet(s)));
            if (swapped) gbbm::PageSwap(field, 2);
        }
    });
}
