#include "bbm/schemes/mtk/BBMgr_MTK6516.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK6516";
const char kMarkPosKey[] = "BB: mark position";
const char kCheckMarkKey[] = "Check BB Marker In DataFile";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
// "BB: mark position" 0x0FFFFFFF stands for this position.
constexpr u32 kMarkPosPreset = 0x0FFFFFFF;
constexpr u32 kMarkPosPresetValue = 24;
// Pages of the table block counted from its end that carry the marker.
constexpr u32 kMarkPagesFromEnd[] = {4, 2};
constexpr u32 kMarkPagesFromStart[] = {0, 1};
}  // namespace

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

BB_SCHEME_REGISTRATION("MTK Android Nand Writer 6516", 0xEE, kFile, BBMgr_MTK6516::Construct)

BadBlockMgr* BBMgr_MTK6516::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MTK6516>(p); }

BBMgr_MTK6516::~BBMgr_MTK6516() { dbgprintf("BBMgr_MTK6516: dtor\n"); }

u32 BBMgr_MTK6516::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet() + 1; }
u32 BBMgr_MTK6516::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MTK6516::SwapBuff(u8* buf, u32 n) {
    for (u32 k = 0; k < n; k += 2) std::swap(buf[k], buf[k + 1]);
}

void BBMgr_MTK6516::Initialize() {
    BadBlockMgr::Initialize();
    u32 pos = 0;
    if (!m_api_p->SFValueGet(kMarkPosKey, &pos)) pos = 0;
    m_mark_pos = pos == kMarkPosPreset ? kMarkPosPresetValue : pos;
    char text[160];
    auto refuse = [&](u16 line) { m_api_p->ErrorThrow(ERR_ALGO_JOB, line, kFile, text); };
    if (u64{m_mark_pos} * 2 >= m_spare_sz_bytes) {
        std::snprintf(text, sizeof text, "%s %u lies past the spare area's %u 16-bit words", kMarkPosKey, pos,
                      m_spare_sz_bytes / 2);
        refuse(__LINE__);
    }
    if (m_mainarea_sz_bytes < sizeof MARK + 1 || m_pages_per_blk < kMarkPagesFromEnd[0]) {
        std::snprintf(text, sizeof text, "MTK Android Nand Writer 6516 cannot lay its table block out on %u pages of %u "
                                         "main bytes", m_pages_per_blk, m_mainarea_sz_bytes);
        refuse(__LINE__);
    }
    // The marker pages mark the table block bad on purpose: the image check and the power-down
    // scan would take the mark for a fault of the image or the device.
    u32 check = 1;
    if (!(m_api_p->SFValueGet(kCheckMarkKey, &check) && check == 0)) {
        std::snprintf(text, sizeof text,
                      "MTK Android Nand Writer 6516 marks its table block bad on purpose: set \"%s\" to 0",
                      kCheckMarkKey);
        refuse(__LINE__);
    }
    m_table_blk = NumBlocksProgGet() - 1;
    // Blocks past the image are never handed over, so the table block must be one of its blocks.
    const u32 held = ImageBlocksHeld();
    if (m_table_blk >= held) {
        std::snprintf(text, sizeof text,
                      "MTK Android Nand Writer 6516 needs an image of more than %u blocks: its table block is image "
                      "block %u (the image holds %u)",
                      m_table_blk, m_table_blk, held);
        refuse(__LINE__);
    }

    for (HostArray<u8>& list : m_list)
        if (list.empty()) list.Make(m_api_p, m_page_sz_bytes, 0x00, __LINE__, kFile);
    m_erased_page.assign(m_page_sz_bytes, 0xFF);
    m_mark_page.assign(m_page_sz_bytes, 0xFF);
    std::memcpy(m_mark_page.data(), MARK, sizeof MARK);
    m_mark_page[m_mainarea_sz_bytes + 2 * m_mark_pos] = 0x00;
    // The text is the target's stream; the mark byte sits at its place in the bus word.
    if (m_dev_word_size == 2) SwapBuff(m_mark_page.data(), sizeof MARK);

    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_table_blk, true);
    m_api_p->BlockFlagCommit();
    dbgprintf("BBMgr_MTK6516::Initialize\n");
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
    m_bSetBBTable = 0;
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("MARK = %s\n", MARK);
    m_bSetBBTable = 1;
    dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);
    return noSocketLeft || UnplacedSocketsFail("the blocks below the table block");
}

void BBMgr_MTK6516::BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk) {
    BlockNumTranslate_Skip(logBlk, phys, fromBlk);
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        // The device's last block belongs to the table block, bad or not; a socket out of the
        // job is not addressed.
        if (logBlk == m_table_blk)
            phys[i] = m_dev_blocks - 1;
        else if (phys[i] == m_dev_blocks - 1)
            phys[i] = kNoBlock;
        if (!(active & (1u << i))) phys[i] = kNoBlock;
    }
}

void BBMgr_MTK6516::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    mode = DATA_MODE_IMAGE;
    if (blk != m_table_blk) return;
    const u32 last = m_pages_per_blk - 1;
    bool marker = false;
    for (u32 p : kMarkPagesFromStart) marker |= page == p;
    for (u32 p : kMarkPagesFromEnd) marker |= page == m_pages_per_blk - p;
    if (marker || page != last) {
        u8* p = marker ? m_mark_page.data() : m_erased_page.data();
        for (u32 i = 0; i < kSockets; ++i) data[i] = p;
        return;
    }
    if (!m_bSetBBTable) return;
    const u16 active = ActiveDUTMaskGet();
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) {
        data[i] = nullptr;
        if (!(active & (1u << i))) continue;
        u8* buf = m_list[i].get();
        std::memset(buf, 0x00, m_page_sz_bytes);
        const u32 n = std::min(m_bad_blk_listed[i], m_page_sz_bytes / 4);
        for (u32 k = 0; k < n; ++k) Be32Store(buf + 4 * k, m_bad_blk_table_p[i][k].badBlk);
        m_stream.Reorder(buf, m_page_sz_bytes);
        data[i] = buf;
    }
}
