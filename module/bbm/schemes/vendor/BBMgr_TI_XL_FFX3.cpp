#include "bbm/schemes/vendor/BBMgr_TI_XL_FFX3.h"

#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_TI_XL_FFX3";
using vendor::kNoBlock;

const char kKeyImg1Start[] = "TI Parition: 1st Image Start Block";
const char kKeyImg2Start[] = "TI Partition: 2nd Image Start Block";
const char kKeyFsStart[] = "TI Partition: FS Image Start Block";
const char kKeyImg1Size[] = "TI Partition: 1st Image Code Size (blocks)";
const char kKeyImg2Size[] = "TI Partition: 2nd Image Code Size (blocks)";
}  // namespace

BB_SCHEME_REGISTRATION("TI X-Loader and FFX3.0", 0x8D, kFile, BBMgr_TI_XL_FFX3::Construct)

BadBlockMgr* BBMgr_TI_XL_FFX3::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_TI_XL_FFX3>(p); }

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() { dbgprintf("BBMgr_TI_XL_FFX3: dtor\n"); }

const BBMgrDatalightCore::DATALIGHT_FORM& BBMgr_TI_XL_FFX3::Form() const {
    static const DATALIGHT_FORM form = {kFile, false, false, MAP_WALK_FROM_TOP};
    return form;
}

void BBMgr_TI_XL_FFX3::AreaSettingsRead() {
    m_img1_start = 0;
    m_img2_start = 53;
    m_fs_start = 165;
    m_img1_blks = 52;
    m_img2_blks = 56;
    m_api_p->SFValueGet(kKeyImg1Start, &m_img1_start);
    m_api_p->SFValueGet(kKeyImg2Start, &m_img2_start);
    m_api_p->SFValueGet(kKeyFsStart, &m_fs_start);
    m_api_p->SFValueGet(kKeyImg1Size, &m_img1_blks);
    m_api_p->SFValueGet(kKeyImg2Size, &m_img2_blks);
    char text[96];
    std::snprintf(text, sizeof text, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img1_start),
                  static_cast<int>(m_img1_blks));
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img2_start),
                  static_cast<int>(m_img2_blks));
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start));
    m_api_p->EvtLogPost(text);
    if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 60, kFile, "Image 1 followed by 2 then File System");
    // An image larger than its range would run into the next one.
    if (m_img1_blks > m_img2_start - m_img1_start)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 64, kFile,
                            "TI Partition: 1st Image Code Size (blocks) runs past the 2nd image's start block");
    if (m_img2_blks > m_fs_start - m_img2_start)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 67, kFile,
                            "TI Partition: 2nd Image Code Size (blocks) runs past the FS image's start block");
    m_img1_pad = m_img2_start - m_img1_start - m_img1_blks;
    m_img2_pad = m_fs_start - m_img2_start - m_img2_blks;
    for (u32 b = m_img1_start + m_img1_blks; b < m_img2_start; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    for (u32 b = m_img2_start + m_img2_blks; b < m_fs_start; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
}

void BBMgr_TI_XL_FFX3::AreaLayoutCheck() {
    // The boot area ends where the file-system area begins, at the latest where the map pages
    // stand.
    if (m_fs_start > m_bmp_log_blk)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 80, kFile,
                            "TI Partition: FS Image Start Block lies past the file-system area's map pages");
    for (HostArray<u32>& map : m_xl_map_p) map.Make(m_api_p, m_fs_start, 0xFF, 83, kFile);
}

bool BBMgr_TI_XL_FFX3::BootAreaPlace(u16 live) {
    bool noSocketLeft = false;
    u16 placed = 0;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(live & (1u << i))) continue;
        const BadBlkTable* list = m_bad_blk_table_p[i];
        const u32 listed = m_bad_blk_listed[i];
        // Each region counts the bad blocks of its own range: a bad block at a range's first
        // block is that range's, so no image runs into the next.
        const u32 b0 = m_img1_start ? BadBlkListCount(list, listed, 0, m_img1_start - 1) : 0;
        const u32 b1 = BadBlkListCount(list, listed, m_img1_start, m_img2_start - 1);
        const u32 b2 = BadBlkListCount(list, listed, m_img2_start, m_fs_start - 1);
        const int socket = static_cast<int>(SocketNumChange(i + 1));
        char text[140];
        if (b0 > 0) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks before Image 1 on the device need:%d blocks of padding on DUT%d "
                          "\n",
                          0, socket);
        } else if (b1 > m_img1_pad) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                          static_cast<int>(m_img1_pad), socket);
        } else if (b2 > m_img2_pad) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                          static_cast<int>(m_img2_pad), socket);
        } else {
            placed = static_cast<u16>(placed | (1u << i));
            continue;
        }
        if (vendor::SocketFail(m_api_p, i, text)) noSocketLeft = true;
    }
    if (!noSocketLeft) MapBlocks(placed);
    return noSocketLeft;
}

void BBMgr_TI_XL_FFX3::MapBlocks(u16 placed) {
    for (u32 i = 0; i < kSockets; ++i) {
        HostArray<u32>& map = m_xl_map_p[i];
        map.Fill(0xFF);
        if (!(placed & (1u << i))) continue;
        const BadBlkTable* list = m_bad_blk_table_p[i];
        const u32 listed = m_bad_blk_listed[i];
        // Logical blocks [first, first + count) on the good blocks from `first` up, below `end`.
        auto place = [&](u32 first, u32 count, u32 end) {
            u32 p = first;
            for (u32 k = 0; k < count; ++k) {
                while (p < end && BadBlkListHolds(list, listed, p)) ++p;
                map[first + k] = p < end ? p++ : kNoBlock;
            }
        };
        place(0, m_img1_start, m_img1_start);
        place(m_img1_start, m_img1_blks, m_img2_start);
        place(m_img2_start, m_img2_blks, m_fs_start);
    }
}

bool BBMgr_TI_XL_FFX3::BootBlockTranslate(u32 logBlk, u32 phys[4]) {
    if (logBlk >= m_fs_start) return false;
    for (u32 i = 0; i < kSockets; ++i)
        phys[i] = SocketMapped(i) && logBlk < m_xl_map_p[i].size() ? m_xl_map_p[i][logBlk] : kNoBlock;
    return true;
}

void BBMgr_TI_XL_FFX3::MapHeaderFields(u32& userBlocks, u16& blockField, u16& reserveField) {
    // The target sizes its reserve from the file-system area alone.
    const u32 area = m_dev_blocks - m_fs_start;
    const u32 reserve = static_cast<u32>(static_cast<u64>(area) * 3 / 128);
    userBlocks = ParityWord(area - reserve, 31);
    blockField = ParityHalf(static_cast<u16>(m_mainarea_sz_words * m_pages_per_blk));
    reserveField = ParityHalf(static_cast<u16>(reserve));
}

u32 BBMgr_TI_XL_FFX3::ReplacementEntry(u32 bad) { return ParityWord(bad - m_fs_start, 31); }
