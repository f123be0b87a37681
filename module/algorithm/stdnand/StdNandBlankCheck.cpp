// Checking that the blocks selected for programming are erased: every word of every page, main
// and spare area. The standard path compares word by word on the comparator, the sequencer path
// compares whole pages against a blank page in its block RAM. A scheme that asks for a
// disturbed check has only the sockets it has data for checked.
#include <cstring>

#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\StdNand";
constexpr u8 kAllSockets = 0xF;
constexpr u16 kErased = 0xFFFF;
// The sequencer's blank page is allocated with this much to spare.
constexpr u32 kBlankPageSlack = 10;
}  // namespace

u8* StdNand::OwnWindowOpen(ImagePageInfo& win, u32 bytes, u16 line) {
    u8* buf = static_cast<u8*>(m_flashapi_p->MemAlloc(bytes));
    if (!buf) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, line, kFile, "No Enough Memory!");
    // The host's further fields mean nothing to the module; they stay zero.
    win = ImagePageInfo{};
    win.buf_p = buf;
    win.bufEnd_p = buf + bytes - 1;
    win.numBlks = 1;
    return buf;
}

void StdNand::OwnWindowAt(ImagePageInfo& win, u32 blk) {
    win.imageOffset = blk * m_PagesPerBlock * m_PageBytes;
    win.startBlk = blk;
}

bool StdNand::DisturbedSocketsNarrow(const ImagePageInfo& buffer, u32 blk, u16& restore) {
    restore = 0;
    ImagePageInfo win = buffer;
    OwnWindowAt(win, blk);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_IMAGE;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(blk, 0, mode, data, win);
    const u8* view[4] = {data[0], data[1], data[2], data[3]};
    const u8 m = static_cast<u8>(CheckDutlife(mode, view) & kAllSockets);
    if (m == kAllSockets) return true;
    if (!m) return false;
    restore = LM_Phapi::ActiveDUTMaskGet();
    if (SetDutsState(m)) return true;
    SetDutsState(restore);
    restore = 0;
    return false;
}

int StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    int r = SequencerPathChosen() ? BlankCheck_SM() : BlankCheck_Std();
    if (r == RES_OK && m_otp_info_p) r = BlankCheckOTP();
    if (r == RES_OK && ResetDevice()) r = RES_BLANK_FAIL;
    return r;
}

int StdNand::BlankBlock_Std(ImagePageInfo& win, u32 lblk, u32* dieBlk) {
    u16 restore = 0;
    if (win.buf_p && !DisturbedSocketsNarrow(win, lblk, restore)) return RES_OK;
    int r = RES_OK;
    for (u32 p = 0; p < m_PagesPerBlock && r == RES_OK; ++p) {
        if (PageReadAddress(lblk, dieBlk, p, false)) {
            r = RES_BLANK_FAIL;
            break;
        }
        CmpMaskSet(m_DefaultCompMask);
        CmpDataSet(kErased);
        const u32 addr = DeviceAddrCompute(lblk, p);
        for (u32 k = 0; k < m_PageWords; ++k) {
            const u8 m = static_cast<u8>(FlagRead() & kAllSockets);
            if (m && !MisCompare(BLANK_CHECK, m, addr + k, kErased)) {
                r = RES_BLANK_FAIL;
                break;
            }
        }
    }
    if (restore) SetDutsState(restore);
    return r;
}

int StdNand::BlankCheck_Std() {
    dbgprintf("StdNand::BlankCheck_Std()\n");
    ImagePageInfo win{};
    HostBuffer disturb(m_flashapi_p,
                       m_bb_mgr_p->BBMDisturbBlankCheck() ? OwnWindowOpen(win, 2 * m_PageBytes, 90) : nullptr);
    SwitchToDie(0, nullptr);
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    return BlockPass(win, m_bb_mgr_p->NumBlocksProgGet(), m_HostBlkOffset, &StdNand::BlankBlock_Std, RES_BLANK_FAIL);
}

int StdNand::BlankBlock_SM(ImagePageInfo& win, u32 lblk, u32* dieBlk) {
    NANDHardwareAPI& api = *m_nand_api_p;
    u16 restore = 0;
    if (win.buf_p && !DisturbedSocketsNarrow(win, lblk, restore)) return RES_OK;
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    int r = RES_OK;
    for (u32 p = 0; p < pages; ++p) {
        u32 rows[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlk, p, rows);
        api.SM_SetNandAddr(rows, false);
        api.SM_DataCompareBuff8(m_PageWords, false, true);
        const u8 failed = SmResultSockets(api.SM_VerData_GetResult());
        if (!failed) continue;
        dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(lblk), static_cast<int>(p));
        if (!MisCompare(BLANK_CHECK, failed, DeviceAddrCompute(lblk, p), kErased)) {
            r = RES_BLANK_FAIL;
            break;
        }
    }
    if (restore) SetDutsState(restore);
    return r;
}

int StdNand::BlankCheck_SM() {
    NANDHardwareAPI& api = *m_nand_api_p;
    dbgprintf("StdNand::BlankCheck_SM()\n");
    ImagePageInfo win{};
    HostBuffer disturb(m_flashapi_p,
                       m_bb_mgr_p->BBMDisturbBlankCheck() ? OwnWindowOpen(win, 2 * m_PageBytes, 124) : nullptr);
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));

    int r = RES_OK;
    if (ResetDevice()) r = RES_BLANK_FAIL;
    if (m_flashapi_p->SysEventChk()) r = RES_ABORT;
    if (r != RES_OK) return r;

    // Taken before the sequencer owns the bus, so that a host without memory leaves it free.
    HostBuffer blank(m_flashapi_p, static_cast<u8*>(m_flashapi_p->MemAlloc(m_PageBytes + kBlankPageSlack)));
    if (!blank.Get()) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 136, kFile, "No Enough Memory!");
    std::memset(blank.Get(), 0xFF, m_PageBytes + kBlankPageSlack);

    (void)FlagRead();
    api.PinSet(m_pinCE, PIN_LOW);
    api.SM_Clear();
    api.SM_SetSwitchMask();
    CmpMaskSet(m_DefaultCompMask);
    api.CopyData2BRAM(blank.Get(), false, m_PageBytes);
    blank.Release();

    r = BlockPass(win, m_bb_mgr_p->NumBlocksProgGet(), 0, &StdNand::BlankBlock_SM, RES_BLANK_FAIL);

    api.SM_ResetSwitchMask();
    if (ResetDevice()) r = RES_BLANK_FAIL;
    return r;
}
