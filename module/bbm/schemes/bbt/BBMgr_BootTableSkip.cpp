#include "bbm/schemes/bbt/BBMgr_BootTableSkip.h"

#include <cstdio>
#include <cstring>

#include "bbm/schemes/bbt/HlwBootTable.h"
#include "byteorder.h"

namespace {
constexpr u32 kAreas = 5;  // the image's boot area, then one copy per socket
const char kWorkSpaceText[] = "Work Space not large enough, check Database !!!";
}  // namespace

void BBMgr_BootTableSkip::Initialize() {
    const BOOT_AREA_FORM& form = Form();
    BadBlockMgr::Initialize();
    GeometryCheck();
    // Field 52 names image block D - B - 4, and the reserve lies below the boot blocks.
    if (static_cast<u64>(m_blk_bad_max) + 2 * kBootBlocks >= m_dev_blocks) {
        char text[120];
        std::snprintf(text, sizeof text, "A device of %u blocks with %u bad blocks allowed has no room for the boot blocks",
                      m_dev_blocks, m_blk_bad_max);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 40, form.file, text);
    }
    MapsAllocate(45, form.file);
    BlocksSelect();

    u8* ws = nullptr;
    const u32 wsBytes = m_api_p->WorkSpaceGet(&ws);
    if (!ws || wsBytes / kAreas < AreaBytes()) m_api_p->ErrorThrow(ERR_WORKSPACE_SIZE, 52, form.file, kWorkSpaceText);
    m_ws_p = ws;
    const u64 offset = static_cast<u64>(m_page_sz_bytes) * m_pages_per_blk * (m_dev_blocks - kBootBlocks);
    u8* dest = m_ws_p;
    if (offset > 0xFFFFFFFFu || m_api_p->ImageBufGet(static_cast<u32>(offset), &dest, AreaBytes()) < AreaBytes()) {
        char text[120];
        std::snprintf(text, sizeof text, "The image does not hold the boot area (pages 0 to %u of image block %u)",
                      form.areaPages - 1, m_dev_blocks - kBootBlocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 59, form.file, text);
    }
    if (!HlwSignatureAt(m_ws_p)) SignatureMissing();
    for (u32 n = 0; n < kHlwRecords; ++n) {
        const u32 t = HlwRecordOffset(n, form.recordShift);
        m_record_flag[n] = Le32Load(m_ws_p + t + kHlwRecordFlag);
        m_record_block[n] = Le32Load(m_ws_p + t + kHlwRecordBlock);
        if (m_record_flag[n] == kHlwRecordUnused || m_record_block[n] < m_dev_blocks) continue;
        char text[120];
        std::snprintf(text, sizeof text, "HLW boot table record %u names block %u, outside the device (%u blocks)", n,
                      m_record_block[n], m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 70, form.file, text);
    }
    RecordsRead();
}

void BBMgr_BootTableSkip::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (!m_ws_p) return;
    for (u32 k = 1; k < kAreas; ++k) std::memcpy(Area(k), Area(0), AreaBytes());
}

bool BBMgr_BootTableSkip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapsBuild(m_dev_blocks - m_blk_bad_max, kBootBlocks);
    if (MapsUnplacedFail()) return true;
    // Field 52 names the block the skip gives image block D - B - 4, whether or not the image
    // block is programmed there.
    u32 named[4];
    BlockNumTranslate_Skip(m_dev_blocks - m_blk_bad_max - kBootBlocks, named, 0);
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(m_live & ActiveDUTMaskGet() & (1u << s))) continue;
        u8* area = Area(s + 1);
        Le32Store(area + kHlwBlockField, named[s]);
        Le32Store(area + kHlwCountField, m_bad_blk_listed[s]);
        for (u32 n = 0; n < kHlwRecords; ++n)
            if (m_record_flag[n] != kHlwRecordUnused)
                Le32Store(area + HlwRecordOffset(n, Form().recordShift) + kHlwRecordBlock, MapAt(s, m_record_block[n]));
        AreaFinish(area);
    }
    return false;
}

void BBMgr_BootTableSkip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk < m_dev_blocks - kBootBlocks || page >= Form().areaPages || !m_ws_p) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) data[s] = Area(s + 1) + static_cast<size_t>(page) * m_page_sz_bytes;
}
