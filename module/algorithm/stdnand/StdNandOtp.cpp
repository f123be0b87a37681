// The one-time-programmable area of a device description that names one: sectors of the host's
// numbering kept in vendor pages that a command sequence opens. Each job operation ends with
// its OTP counterpart once the main pass has succeeded.
#include <algorithm>

#include "algorithm/stdnand/StdNand.h"
#include "byteorder.h"
#include "hwaccess.h"
#include "ose.h"

namespace {
// Read, verify, program and blank check share one path: four thin entry points call OtpEntriesRun
// with an operation code. It picks the entries that apply, works out how many words each takes and
// where its data lies in the host's window, then lets OtpEntryAccess drive the bus on each die
// that exists. The first failure ends the run, and the operation selects the result code.
// m_otp_info_p must not be null when any of them is called.
const char kFile[] = "..\\StdNand";
constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdProgram = 0x80;
constexpr u8 kAllSockets = 0xF;
constexpr u16 kErased = 0xFFFF;
constexpr u32 kFirstReadDelay = 50000;
constexpr u32 kTransferDelay = 5;
constexpr size_t kMaxPrefix = sizeof(NAND_OTP_Info::cmdPrefix);
}  // namespace

int StdNand::ReadOTP(ImagePageInfo& info) { return OtpEntriesRun(OTP_OP_READ, &info); }
int StdNand::VerifyOTP(ImagePageInfo& info) { return OtpEntriesRun(OTP_OP_VERIFY, &info); }
int StdNand::ProgramOTP(ImagePageInfo& info) { return OtpEntriesRun(OTP_OP_PROGRAM, &info); }
// A null info is allowed here because the blank check neither tests the window nor takes data from
// the buffer.
int StdNand::BlankCheckOTP() { return OtpEntriesRun(OTP_OP_BLANK, nullptr); }

bool StdNand::OtpEntryTaken(OtpOp_E op, const NAND_OTP_Entry& e, const ImagePageInfo* info) {
    if (op == OTP_OP_BLANK)
        return m_flashapi_p->BlockFlagGet(BLK_FLAG_PROGRAM, e.sector) || m_bForceOTPBlankCheck;
    // The first comparison keeps the unsigned subtraction from wrapping. With start 100 and 4
    // blocks, sector 103 gives 3 and is inside, 104 gives 4 and is outside.
    const bool inWindow = e.sector >= info->startBlk && e.sector - info->startBlk < info->numBlks;
    return inWindow && m_flashapi_p->BlockFlagGet(BLK_FLAG_PROGRAM, e.sector);
}

u32 StdNand::OtpEntryWords(const NAND_OTP_Entry& e) const {
    // A sector is one block of the image; the entry's page takes what fits from its column on.
    const u32 sectorWords = m_PagesPerBlock * m_PageWords;
    // With 1056 words per page and column 1024, 32 words remain. A column at or past the page end
    // gives 0, and the entry then transfers nothing.
    const u32 pageRoom = e.column < m_PageWords ? m_PageWords - e.column : 0;
    return std::min(sectorWords, pageRoom);
}

u8* StdNand::OtpEntryData(const NAND_OTP_Entry& e, const ImagePageInfo& info, u32 words) {
    // Each sector occupies a whole block in the buffer even if its entry uses less. With start
    // 100, sector 102, 64 pages and 2112 bytes per page, the data begins at 2 * 64 * 2112 =
    // 270336. The product is formed in 64 bits so that large images do not overflow.
    const u64 offset = u64{e.sector - info.startBlk} * m_PagesPerBlock * m_PageBytes;
    const u64 bytes = u64{words} * (m_DataWidth / 8);
    // bufEnd_p addresses the last byte itself, hence the added 1; an end before the start counts
    // as an empty window.
    const u64 windowBytes = info.bufEnd_p >= info.buf_p ? static_cast<u64>(info.bufEnd_p - info.buf_p) + 1 : 0;
    if (offset + bytes > windowBytes) m_flashapi_p->ErrorThrow(ERR_BLOCK_RANGE, 45, kFile, nullptr);
    return info.buf_p + offset;
}

int StdNand::OtpEntriesRun(OtpOp_E op, ImagePageInfo* info) {
    // Indexed by the operation code, so the order must stay that of OtpOp_E.
    static const int kFailCode[] = {RES_READ_FAIL, RES_VERIFY_FAIL, RES_PROGRAM_FAIL, RES_BLANK_FAIL};
    const NAND_OTP_Info& otp = *m_otp_info_p;
    if (op == OTP_OP_BLANK) dbgprintf("StdNand::BlankCheckOTP()\n");
    const u32 dies = DieNumberGet();
    int r = RES_OK;
    // A null entry list is treated as empty and gives RES_OK.
    for (s32 k = 0; otp.entries_p && k < otp.numEntries && r == RES_OK; ++k) {
        const NAND_OTP_Entry& e = otp.entries_p[k];
        if (!OtpEntryTaken(op, e, info)) continue;
        if (op == OTP_OP_READ) dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(k));
        if (op == OTP_OP_VERIFY) dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(k));
        if (op == OTP_OP_PROGRAM) dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(k));

        const u32 words = OtpEntryWords(e);
        u8* data = op == OTP_OP_BLANK ? nullptr : OtpEntryData(e, *info, words);
        u32 dieBlk[4];
        u32 dieIdx[4];
        BlockNumTranslate(e.block, nullptr, dieBlk, dieIdx);
        for (u32 d = 0; d < dies && r == RES_OK; ++d) {
            if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
            if (OtpEntryAccess(op, e, dieBlk, data, words, k == 0)) r = kFailCode[op];
        }
    }
    if (op == OTP_OP_BLANK) dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return r;
}

int StdNand::OtpEntryAccess(OtpOp_E op, const NAND_OTP_Entry& e, const u32* dieBlk, u8* data, u32 words,
                            bool first) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const NAND_OTP_Info& otp = *m_otp_info_p;
    const bool wide = m_DataWidth != 8;

    // The reset leaves any OTP mode of an earlier entry; the die then enters it anew.
    api.PinSet(m_pinCE, PIN_LOW);
    if (ResetDie()) return 1;
    if (op == OTP_OP_READ && first) m_flashapi_p->DelayLong(kFirstReadDelay);
    api.PinSet(m_pinCE, PIN_LOW);
    // The length comes from the device description and is capped at the size of the array, so the
    // loop cannot run past it.
    const size_t prefix = std::min<size_t>(otp.cmdPrefixLen, kMaxPrefix);
    for (size_t i = 0; i < prefix; ++i) CommandCycle(otp.cmdPrefix[i]);

    if (AddrCyclesGet()) {
        CommandCycle(op == OTP_OP_PROGRAM ? kCmdProgram : kCmdRead);
        if (m_parms_p->busFlags & BUS_CE_PULSE_AFTER_CMD) CePulse();
        AddrCyclesSend(dieBlk, e.page, e.column, false);
    }
    // Programming sends its data between the address and the confirm command, while the reading
    // operations confirm straight after the address.
    if (op == OTP_OP_PROGRAM) {
        if (wide)
            api.DataWriteBuff16(data, words);
        else
            api.DataWriteBuff8(data, words);
        if (otp.cmdFlags & OTP_SEND_PROG_CONFIRM) CommandCycle(otp.progConfirmCmd);
    } else if (otp.cmdFlags & OTP_SEND_READ_CONFIRM) {
        CommandCycle(otp.readConfirmCmd);
    }
    api.PinSet(m_pinCE, PIN_LOW);
    m_flashapi_p->DelayShort(kTransferDelay);

    const u32 addr = DeviceAddrCompute(dieBlk[0], e.page) + e.column;
    switch (op) {
    case OTP_OP_READ:
        for (u32 w = 0; w < words; ++w) {
            const u16 v = HwRead16(api.m_SingleSktPort);
            // Words go into the image high byte first, whatever the host's byte order: 0x1234 is
            // stored as 0x12, 0x34. Verify loads them the same way.
            if (wide)
                Be16Store(data + 2 * w, v);
            else
                data[w] = static_cast<u8>(v);
        }
        return 0;
    case OTP_OP_VERIFY:
    case OTP_OP_BLANK: {
        const bool verify = op == OTP_OP_VERIFY;
        CmpMaskSet(m_DefaultCompMask);
        // The blank check expects the same value throughout, so it is set once here; verify sets a
        // new one for each word.
        if (!verify) CmpDataSet(kErased);
        for (u32 w = 0; w < words; ++w) {
            const u16 expected = !verify ? kErased : wide ? Be16Load(data + 2 * w) : data[w];
            if (verify) CmpDataSet(expected);
            const u8 m = static_cast<u8>(FlagRead() & kAllSockets);
            // The low four flag bits are the sockets that differ. MisCompare decides whether to go
            // on: zero ends the entry as failed, nonzero continues with the next word.
            if (m && !MisCompare(verify ? VERIFY : BLANK_CHECK, m, addr + w, expected)) return 1;
        }
        return 0;
    }
    case OTP_OP_PROGRAM: {
        // An OTP page that did not take its data must not pass as programmed: its status is
        // read like that of any page program.
        const u8 failed = ProgStatusPoll();
        if (!failed) return 0;
        return MisCompare(PROGRAM, failed, addr, HwRead16(api.m_CmpDataReg)) ? 0 : 1;
    }
    }
    return 0;
}
