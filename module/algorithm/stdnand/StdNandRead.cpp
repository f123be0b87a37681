// Reading the read DUT back into an image window, page by page where the scheme wants it.
#include "algorithm/stdnand/StdNand.h"
#include "byteorder.h"
#include "hwaccess.h"
#include "ose.h"

namespace {
// Reads a window of blocks back into host buffers through the single-socket data port. For a
// block, Read translates the number, selects the dies that exist, asks the bad-block manager for a
// page buffer, has PageReadAddress load the page and then clocks the words out. PageReadAddress
// leaves the device ready to stream data, so the words must be read directly after it. The verify
// paths use the same addressing step.
constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdReadConfirm = 0x30;
constexpr u32 kConfirmSpin = 10;
}  // namespace

// Returns 0 when the page can be clocked out and 1 on a failed address phase or wait. With
// maskIrq, interrupts are off for the command and address cycles but back on before the separate
// BusyWait.
int StdNand::PageReadAddress(u32 blk, u32* dieBlk, u32 page, bool maskIrq) {
    const u32 irq = maskIrq ? HwExtIrqDisable() : 0;
    const auto restore = [&]() {
        if (maskIrq) HwExtIrqRestore(irq);
    };
    const u32 bus = m_parms_p->busFlags;
    if (!(bus & (BUS_LARGE_PAGE_READ | BUS_READ_CONFIRM_TWICE))) {
        const int r = BlkAddSet(kCmdRead, true, blk, dieBlk, page, m_read_timeout, false);
        restore();
        return r ? 1 : 0;
    }
    if (BlkAddSet(kCmdRead, false, blk, dieBlk, page, m_read_timeout, false)) {
        restore();
        return 1;
    }
    CommandCycle(kCmdReadConfirm);
    restore();
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(DeviceAddrCompute(blk, page)), true))
        return 1;
    // Command 00h puts a NAND device back into data output in case the wait left it answering with
    // status.
    CommandCycle(kCmdRead);
    if (bus & BUS_READ_CONFIRM_TWICE) CommandCycle(kCmdReadConfirm);
    HwSpin(kConfirmSpin);
    return 0;
}

int StdNand::Read(ImagePageInfo& info) {
    const u32 end = BlockRangeEnd(info, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(info.startBlk), static_cast<int>(end - 1));
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);

    const u32 dies = DieNumberGet();
    const bool wide = m_DataWidth != 8;
    const u32 port = m_nand_api_p->m_SingleSktPort;
    int r = RES_OK;
    for (u32 b = info.startBlk; b < end && r == RES_OK; ++b) {
        if (m_flashapi_p->SysEventChk()) {
            r = RES_ABORT;
            break;
        }
        u32 phys[4], dieBlk[4], dieIdx[4];
        // A socket without a physical block for b is set aside by the die selection and never
        // addressed.
        BlockNumTranslate(b, phys, dieBlk, dieIdx);
        for (u32 d = 0; d < dies && r == RES_OK; ++d) {
            if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
            for (u32 p = 0; p < m_PagesPerBlock; ++p) {
                const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
                u8* buf = nullptr;
                m_bb_mgr_p->PageDataGetRead(b, p, buf, info);
                // A page without a buffer is left out before any bus cycle is spent on it.
                if (!buf) continue;
                if (PageReadAddress(b, dieBlk, p, false)) {
                    r = RES_READ_FAIL;
                    break;
                }
                for (u32 k = 0; k < words; ++k) {
                    const u16 w = HwRead16(port);
                    // A 16-bit word fills two bytes: k = 3 goes to buf[6] and buf[7]. On an 8-bit
                    // device it goes to buf[3].
                    if (wide)
                        Be16Store(buf + 2 * k, w);
                    else
                        buf[k] = static_cast<u8>(w);
                }
            }
        }
    }

    if (r == RES_OK && m_otp_info_p) r = ReadOTP(info);
    // The reset runs after an abort or a failed read too, and its own failure replaces the earlier
    // result code.
    if (ResetDevice()) r = RES_READ_FAIL;
    if (r == RES_OK) {
        m_bb_mgr_p->NewImageDataNotify();
        FreePagesReset();
    }
    return r;
}
