// The program job: one image window per call, the first-call duties of a device cycle, the
// standard and the sequencer path, and the status check that closes a pass.
#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
constexpr u8 kFirstCallProgram = 0x01;  // m_FirstCallFlags: the next Program call opens the cycle
constexpr u8 kCmdStatus = 0x70;
constexpr u32 kPollSpin = 10;
constexpr unsigned kHostAddrCmpMask = 7;  // the compare-mask register among KSAlgorithm's host addresses
// "Bad block handling type" of the scheme that marks every page of an initially bad block.
constexpr u32 kSchemeSkipTrumekon = 88;
}  // namespace

u32 StdNand::BlockRangeEnd(const ImagePageInfo& info, u32 limit) {
    const u64 end = u64{info.startBlk} + info.numBlks;
    return end < limit ? static_cast<u32>(end) : limit;
}

bool StdNand::SequencerPathChosen() const {
    return !(m_parms_p->algFlags & ALG_FORCE_STD_PATH) && m_nand_api_p->SpeedUpInstalled();
}

u8 StdNand::ProgStatusPoll() {
    m_ProgPending.held = false;
    // Bit 7 (not write-protected), the ready bit and bit 0 (FAIL) are compared.
    const u16 expected = static_cast<u16>(m_ReadyBitMask | 0x80);
    CmpDataSet(expected);
    CmpMaskSet(static_cast<u16>(~(m_ReadyBitMask | 0x81)));
    CommandCycle(kCmdStatus);
    u16 flags = 0;
    for (u32 k = 0; k < m_parms_p->progPollMax; ++k) {
        flags = HwRead16(m_nand_api_p->m_GangSktPort);
        if (!flags) return 0;
        if (m_parms_p->algFlags & ALG_COMMANDS_TWICE) CommandCycle(kCmdStatus);
        HwSpin(kPollSpin);
    }
    return static_cast<u8>(flags & 0xFF);
}

void StdNand::SequencerBusRelease() {
    if (!m_bSMProgramActive) return;
    m_bSMProgramActive = false;
    m_SmPage.pending = false;
    (void)m_nand_api_p->SM_ProgData_GetResult();
    m_nand_api_p->SM_ResetSwitchMask();
}

int StdNand::ProgStatusCheck() {
    const u8 failed = ProgStatusPoll();
    if (!failed) return RES_OK;
    const u16 expected = HwRead16(m_nand_api_p->m_CmpDataReg);
    return MisCompare(PROGRAM, failed, 0, expected) ? RES_OK : RES_PROGRAM_FAIL;
}

int StdNand::BlockPass(ImagePageInfo& info, u32 end, u64 hostOffset, BlockRoutine routine, int failCode) {
    const u32 dies = DieNumberGet();
    int r = RES_OK;
    for (u32 b = info.startBlk; b < end && r == RES_OK; ++b) {
        if (!m_flashapi_p->BlockFlagGet(BLK_FLAG_PROGRAM, static_cast<u32>(b + hostOffset))) continue;
        if (m_flashapi_p->SysEventChk()) return RES_ABORT;
        u32 phys[4], dieBlk[4], dieIdx[4];
        BlockNumTranslate(b, phys, dieBlk, dieIdx);
        for (u32 d = 0; d < dies && r == RES_OK; ++d) {
            if (!CheckDieExist(d, dieIdx)) continue;
            // The page programmed last is checked while every socket that programmed it is on
            // the bus, before this block or die takes one of them off.
            if (m_ProgPending.held && (LM_Phapi::ActiveDUTMaskGet() & ~DieSockets(d, dieIdx)) && ProgPendingCheck()) {
                r = failCode;
                break;
            }
            if (SwitchToDie(d, dieIdx) && (this->*routine)(info, b, dieBlk)) r = failCode;
        }
    }
    return r;
}

int StdNand::Program(ImagePageInfo& info) {
    m_bSMProgramActive = false;  // an error may have ended the last sequencer pass half-way
    SwitchToDie(0, nullptr);
    const bool firstCall = (m_FirstCallFlags & kFirstCallProgram) != 0;
    if (firstCall && m_MarkBadResult == 0) WriteNewBadBlocks();
    // A failed first reset keeps the first-call flag: the next call does the cycle's duties.
    if (ResetDevice()) return RES_PROGRAM_FAIL;
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);

    if (firstCall) {
        u32 fill = 0;
        u32 value = 0;
        if (m_flashapi_p->SFValueGet("Fill bad block with zero", &value)) fill = value;
        if (m_bb_mgr_p->FillBadBlocksWithZeros()) fill = 1;
        if (fill == 1) FillBadBlock();
        // The literal key, whatever name the device table gives the scheme's feature.
        if (m_flashapi_p->SFValueGet("Bad block handling type", &value) && value == kSchemeSkipTrumekon)
            MarkBadBlock();
        // A failure here keeps the first-call flag as well.
        const int r = PreProgVeriBlocks();
        if (r) return r;
    }

    int r = SequencerPathChosen() ? Program_SM(info) : Program_Std(info);
    if (r == RES_OK && m_otp_info_p) {
        r = ProgramOTP(info);
        if (r == RES_OK && ResetDevice()) r = RES_PROGRAM_FAIL;
    }
    m_FirstCallFlags = static_cast<u8>(m_FirstCallFlags & ~kFirstCallProgram);
    return r;
}

int StdNand::Program_Std(ImagePageInfo& info) {
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(info.startBlk),
              static_cast<int>(info.startBlk + info.numBlks - 1));
    const u32 end = BlockRangeEnd(info, m_bb_mgr_p->NumBlocksProgGet());
    int r = RES_OK;
    if (ResetDevice()) r = RES_PROGRAM_FAIL;
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    m_bImageMarkChecked = false;
    if (r == RES_OK) r = BlockPass(info, end, m_HostBlkOffset, &StdNand::ProgramBlock_Std, RES_PROGRAM_FAIL);
    if (r == RES_OK) r = ProgStatusCheck();
    if (ResetDevice()) r = RES_PROGRAM_FAIL;
    if (r == RES_OK) m_bImageMarkChecked = true;
    return r;
}

int StdNand::Program_SM(ImagePageInfo& info) {
    const u32 end = BlockRangeEnd(info, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(info.startBlk), static_cast<int>(end - 1));
    if (end <= info.startBlk) return RES_OK;

    int r = RES_OK;
    if (ResetDevice()) r = RES_PROGRAM_FAIL;
    // The read that settles the data port before the sequencer reset is made while no die is
    // selected: after the reset's addressing no device has data to give.
    (void)HwRead16(m_nand_api_p->m_GangSktPort);
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    if (m_flashapi_p->SysEventChk()) r = RES_ABORT;

    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    m_nand_api_p->SM_SetSwitchMask();
    CmpMaskSet(m_DefaultCompMask);

    m_bSMProgramActive = true;
    m_SmPage.pending = false;
    if (r == RES_OK) r = BlockPass(info, end, 0, &StdNand::ProgramBlock_SM, RES_PROGRAM_FAIL);
    m_bSMProgramActive = false;

    m_nand_api_p->SM_ResetSwitchMask();
    if (r == RES_OK) r = ProgStatusCheck();
    if (ResetDevice()) return RES_PROGRAM_FAIL;
    return r;
}
