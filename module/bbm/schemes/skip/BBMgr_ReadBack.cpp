#include "bbm/schemes/skip/BBMgr_ReadBack.h"

#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_ReadBack";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
const char kBanner[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";  // 58
// The mark descriptor holds the spare area's words and an end marker, in a little more room.
constexpr u32 kMarkTableExtraBytes = 20;

void Post(FlashProgAPI* api, const char* format, u32 a, u32 b = 0, u32 c = 0) __attribute__((format(printf, 2, 0)));
void Post(FlashProgAPI* api, const char* format, u32 a, u32 b, u32 c) {
    char line[160];
    std::snprintf(line, sizeof line, format, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
    api->EvtLogPost(line);
}
}  // namespace

BB_SCHEME_REGISTRATION("BBM_ReadBack", 0x8C, kFile, BBMgr_ReadBack::Construct)

BBMgr_ReadBack::BBMgr_ReadBack(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                               u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                               u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_read_bad(false),
      m_move(false),
      m_first_chip_blk(0),
      m_read_blks(0),
      m_no_special_mark(true),
      m_mark_table_p(nullptr),
      m_live_mask(0) {}

BadBlockMgr* BBMgr_ReadBack::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_ReadBack>(p); }

BBMgr_ReadBack::~BBMgr_ReadBack() {
    dbgprintf("BBMgr_ReadBack: dtor\n");
    if (m_mark_table_p) m_api_p->MemFree(m_mark_table_p);
    m_mark_table_p = nullptr;
}

void BBMgr_ReadBack::Initialize() {
    m_api_p->EvtLogPost("BBMgr_ReadBack::Initialize()\n");
    char line[64];
    std::snprintf(line, sizeof line, "\n%s\n", kBanner);
    m_api_p->EvtLogPost(line);
    m_api_p->EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    m_api_p->EvtLogPost("If you machine get dead while read or verify, Please ask Quorvane Algo Engineer\n");
    m_api_p->EvtLogPost(
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    m_api_p->EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
    std::snprintf(line, sizeof line, "%s\n\n", kBanner);
    m_api_p->EvtLogPost(line);
    // A block bad on any socket is left out on all of them, so a program job would pass sockets
    // that never received that image block: programming is refused, reading and verifying kept.
    if (m_api_p->JobTypeGet() == JOB_TYPE_PROGRAM)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 61, kFile, "This BBM can only be used for 'Load Master' or 'Read Job'");

    BadBlockMgr::Initialize();
    const u32 devBlocks = m_dev_blocks;
    const u32 imageBlocks = m_image_blocks;
    m_read_bad = false;
    m_move = false;
    m_first_chip_blk = 0;
    m_read_blks = devBlocks < imageBlocks ? devBlocks : imageBlocks;
    m_no_special_mark = true;

    u32 v = 0;
    if (m_api_p->SFValueGet("BBM RB: Read Bad Blocks", &v)) m_read_bad = v != 0;
    if (m_api_p->SFValueGet("BBM RB: Move Read Blocks", &v)) m_move = v != 0;
    if (m_api_p->SFValueGet("BBM RB: Read Chip Blocks From", &v))
        m_first_chip_blk = v < (m_move ? devBlocks : m_read_blks) ? v : 0;
    const u32 first = m_first_chip_blk;
    u32 total = 0;
    const bool totalSet = m_api_p->SFValueGet("BBM RB: Total Read Blocks", &total) != 0;
    // An absent or unusable count reads the rest: of the image in place, of the device when moved.
    if (!m_move) {
        const bool fits = totalSet && total != 0 && static_cast<u64>(total) + first <= m_read_blks;
        m_read_blks = fits ? total : m_read_blks - first;
    } else {
        const bool fits =
            totalSet && total != 0 && total <= imageBlocks && static_cast<u64>(total) + first <= devBlocks;
        m_read_blks = fits ? total : devBlocks - first;
    }
    if (m_read_blks > imageBlocks) m_read_blks = imageBlocks;

    u32 style = 0;
    if (m_api_p->SFValueGet("BBM RB: BB Mark Style", &style) && style != 0) {
        u32 location = 0;
        if (!m_api_p->SFValueGet("BBM RB: BB Mark Location", &location))
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 91, kFile, "'BBM RB: BB Mark Location' missed");
        if (location >= m_spare_size)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 93, kFile, "'BBM RB: BB Mark Location' has bad value");
        MarkTableBuild(style, location);
    }

    m_api_p->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    m_api_p->EvtLogPost("This BBM will work as below information: \n");
    if (m_read_bad) {
        m_api_p->EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
        m_api_p->EvtLogPost("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        m_api_p->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    const u32 last = first + m_read_blks - 1;
    Post(m_api_p,
         "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
         first, last);
    if (m_move)
        Post(m_api_p, "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
             first, last, m_read_blks - 1);
    else
        Post(m_api_p, "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first,
             last);
    m_api_p->EvtLogPost(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
}

void BBMgr_ReadBack::MarkTableBuild(u32 style, u32 location) {
    // The descriptor's size depends only on the geometry: a second Initialize reuses it.
    if (!m_mark_table_p) m_mark_table_p = static_cast<u16*>(m_api_p->MemAlloc(m_spare_size * 2 + kMarkTableExtraBytes));
    // Without host memory there is no descriptor, and the detection keeps its own marks.
    if (!m_mark_table_p) return;
    for (u32 e = 0; e < location; ++e) m_mark_table_p[e] = BBMARK_NONE;
    m_mark_table_p[location] = static_cast<u16>(style);
    for (u32 e = location + 1; e <= m_spare_size; ++e) m_mark_table_p[e] = BBMARK_END;
    m_no_special_mark = false;
    Post(m_api_p, "BB mark located at #%dth of spare area, style is 0x%X\n", location, style);
}

u32 BBMgr_ReadBack::NumBlocksProgGet() {
    if (m_move) return m_read_blks;
    return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
}

u32 BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ReadBack::ChipBlockBad(u32 i, u32 chipBlk) const {
    return BadBlkListHolds(m_bad_blk_table_p[i], m_bad_blk_listed[i], chipBlk);
}

void BBMgr_ReadBack::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    const u32 chip = ChipBlockGet(logBlk);
    for (u32 i = 0; i < kSockets; ++i) {
        phys[i] = chip;
        if (!(m_live_mask & (1u << i))) {
            phys[i] = kNoBlock;
        } else if (!m_read_bad && ChipBlockBad(i, chip)) {
            // Left out: no erase or blank check through this scheme may reach another block for it.
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", static_cast<int>(i),
                      static_cast<int>(logBlk));
            phys[i] = kNoBlock;
        }
    }
}

void BBMgr_ReadBack::PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) {
    buf = nullptr;
    const bool inWindow = m_move ? blk < m_read_blks : blk >= m_first_chip_blk && blk - m_first_chip_blk < m_read_blks;
    if (!inWindow) {
        if (page == 0)
            dbgprintf(m_move ? "PageDataGetRead Block #%d over range B\n" : "PageDataGetRead Block #%d over range A\n",
                      static_cast<int>(blk));
        return;
    }
    // The page's place in the window; error 40 unless it lies wholly inside it.
    BadBlockMgr::PageDataGetRead(blk, page, buf, win);
    if (m_read_bad) return;
    const u32 chip = ChipBlockGet(blk);
    for (u32 i = 0; i < kSockets; ++i) {
        if (!ChipBlockBad(i, chip)) continue;
        if (page == 0)
            dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", static_cast<int>(i), static_cast<int>(blk));
        buf = nullptr;
        return;
    }
}

void BBMgr_ReadBack::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    mode = DATA_MODE_IMAGE;
    u8* buf = nullptr;
    PageDataGetRead(blk, page, buf, win);
    for (u32 i = 0; i < kSockets; ++i) data[i] = buf;
}

bool BBMgr_ReadBack::BadBlocksReadNotify() {
    // No limit is checked and no socket failed; only the sockets of the job are noted.
    m_live_mask = static_cast<u16>(ActiveDUTMaskGet() & 0xF);
    return false;
}

bool BBMgr_ReadBack::HasSpecialBBmark() { return !m_no_special_mark && m_mark_table_p; }

u16* BBMgr_ReadBack::GetSpecialBBmark() { return m_no_special_mark ? nullptr : m_mark_table_p; }
