// NAND hardware API: the accelerated FPGA's NAND sequencer (block RAM, address sets, program
// and compare transfers and their results), its reset and defaults, the extended pin outputs
// and the FPGA self-tests.
#include <cstdio>
#include <cstdlib>

#include "byteorder.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"
#include "platform/NANDAPI.h"

namespace {

// The sequencer block lies in the FPGA window of REG_CTRL.
constexpr u32 kSmBaseMask = 0xFFFF0000u;
enum : u32 {
    kSmControl = 0x80,
    kSmCount = 0x84,
    kSmStartAddr = 0x88,
    kSmCompQ = 0x8C,
    kSmSwitchMask0 = 0x90,
    kSmSwitchMask1 = 0x94,
    kSmSwitchMask2 = 0x98,
    kSmPinRoute = 0xA0,
    kSmBitErr = 0xA4,
    kSmExtPin = 0xA8,
    kSmBusyWait = 0xAC,
    kSmBram = 0x10000,
    kSmAddrRam = 0x12000,
    kSmBram2 = 0x14000,
};
// Before revision 4 the second buffer is the upper part of SM_BRAM.
constexpr u32 kBramSecondHalfOffset = 0x1000;
// The set 1 offset of 0x20 bytes is 8 words, so the 16-word address RAM splits into two sets of 8,
// of which SM_SetNandAddr fills the first 5.
constexpr u32 kAddrSet1Offset = 0x20;
constexpr u32 kAddrWords = 5;

// SM_CONTROL_REG
constexpr u32 kSmStartProgram = 0x100;
constexpr u32 kSmStartCompareVariant = 0x200;
constexpr u32 kSmStartCompare = 0x400;
constexpr u32 kSmReset = 0x10000;
// The low status byte of SM_CONTROL_REG reads 0 once a transfer has ended well. Bit 0 is the
// sequencer's own time-out and bits 4-7 are one time-out flag per socket.
constexpr u32 kSmStatusMask = 0xFF;
constexpr u32 kSmStatusTimeout = 0x01;
constexpr u32 kSmStatusDutShift = 4;
// Result polls: counted reads of the status, not timed waits.
constexpr u32 kProgResultPolls = 1000001;
constexpr u32 kVerResultPolls = 100001;
// Both halves of the result are set: sockets 0-3 failed in the low four bits and the same sockets
// timed out in the high four.
constexpr u32 kSmAllSocketsFailed = 0xFF;

// SM_COUNT_REG
constexpr u32 kCountAddrBytesMask = 0x7;
constexpr u32 kCountTwoByteRead = 0x10;
constexpr u32 kCountInterleavedVerify = 0x20;
constexpr u32 kCount8BitBus = 0x300;
constexpr u32 kCount16BitBus = 0x400;
constexpr u32 kCountWaitShift = 12;
constexpr u32 kCountWaitMask = 0x7000;

// SM_START_ADDR_REG
constexpr u32 kStartLengthMask = 0xFFFF;
constexpr u32 kStartSecondBuffer = 0x20000000u;
constexpr u32 kStartOffsetShift = 16;

// The busy-wait register counts clocks of 48 MHz.
constexpr u32 kBusyWaitClocksPerUs = 48;

// The reset pulse lasts one tick of CPM timer 1. The module does not run that timer, so the
// wait gives up after this many reads rather than hang on a stopped timer.
constexpr u32 kTimerWaitReads = 1000000;

// REG_MODE
constexpr u16 kModeExtPins = 0x4000;

constexpr u32 kBramWords = 2048;
constexpr u32 kAddrRamWords = 16;

// Unlike SM_Clear, this neither waits for a timer tick nor checks that the reset took, so the
// result collectors can use it without raising a second error.
void SmResetPulse(u32 control) {
    HwWrite32(control, kSmReset);
    HwWrite32(control, 0);
}

// value is called with the word index, not the byte offset, so one pattern function can serve both
// the fill and the later compare.
template <class Value>
void RamFill(u32 base, u32 words, Value value) {
    for (u32 k = 0; k < words; ++k) HwWrite32(base + 4 * k, value(k));
}

// Call this only after the whole area has been filled: a word disturbed by a write to another
// address then shows up as a mismatch.
template <class Value>
bool RamMatches(u32 base, u32 words, Value value) {
    bool same = true;
    for (u32 k = 0; k < words; ++k)
        if (HwRead32(base + 4 * k) != value(k)) same = false;
    return same;
}

// The register self-test's patterns; they move on with every round and keep their values for a
// later run of the test.
u16 s_regTestPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                             0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
constexpr u32 kRegTestRounds = 1000;
// The pattern index is step plus register, at most 3 + 6 = 9 here. With 7 registers and 11
// patterns, more than 5 steps would read past the array.
constexpr u32 kRegTestSteps = 4;

constexpr u32 kBramTestRounds = 1000;
constexpr u32 kBramTestBytes = 0x4000;
// 0x4000 bytes are 4096 words, exactly two block RAMs of kBramWords. FPGATest_BRAM uses the lower
// half for SM_BRAM and the upper half for SM_BRAM2.
constexpr u32 kBramTestWords = kBramTestBytes / 4;
constexpr u32 kBramTestSeed[8] = {0x12345678u, 0x00000000u, 0xFFFFFFFFu, 0x55555555u,
                                  0xAAAAAAAAu, 0x55AA55AAu, 0x00FF00FFu, 0xFF00FF00u};

}  // namespace

// m_REG_CTRL must be known before this runs, and the other sequencer methods depend on the
// addresses set here. Only the upper half of the REG_CTRL address counts: 0xFA400000 puts
// SM_COUNT_REG at 0xFA400084 and SM_BRAM at 0xFA410000.
void NANDHardwareAPI::SequencerAddressesSet() {
    const u32 b = m_REG_CTRL & kSmBaseMask;
    SM_EXT_PIN_REG = b + kSmExtPin;
    SM_BRAM = b + kSmBram;
    SM_ADDR_RAM = b + kSmAddrRam;
    SM_BRAM2 = b + kSmBram2;
    SM_CONTROL_REG = b + kSmControl;
    SM_COUNT_REG = b + kSmCount;
    m_SM_START_ADDR_REG = b + kSmStartAddr;
    SM_SWITCH_MASK0_REG = b + kSmSwitchMask0;
    SM_SWITCH_MASK1_REG = b + kSmSwitchMask1;
    SM_SWITCH_MASK2_REG = b + kSmSwitchMask2;
    SM_PIN_ROUTE_REG = b + kSmPinRoute;
    SM_COMP_Q_REG = b + kSmCompQ;
    SM_BITERR_REG = b + kSmBitErr;
    m_SM_BUSYWAIT_REG = b + kSmBusyWait;
}

// This is the second buffer as the processor addresses it. m_BuffOffset describes the same buffer
// to the sequencer and depends on the same revision limit, so the two have to change together.
u32 NANDHardwareAPI::SecondBufferAddr() const {
    return m_FPGARevision >= 4 ? SM_BRAM2 : SM_BRAM + kBramSecondHalfOffset;
}

// Run this before SM_SetSwitchMask, SM_SetInterleavedVerify and any second-buffer transfer: it
// sets m_DataMask and m_BuffOffset, and it rewrites SM_COUNT_REG whole, which turns interleaved
// verify off. Page data is loaded afterwards too, because the read-back checks overwrite the first
// word of SM_BRAM.
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
    m_DataMask = 0;
    // As an example, 5 address bytes, two-byte read, an 8-bit bus and 2 wait states give 0x5 |
    // 0x10 | 0x300 | 0x2000 = 0x2315.
    u32 cfg = p->NumAddrBytes & kCountAddrBytesMask;
    if (p->TwoByteReadCmd) cfg |= kCountTwoByteRead;
    if (p->DataWidth == 8) {
        m_DataMask = 0xFF;
        cfg |= kCount8BitBus;
        m_BuffOffset = m_FPGARevision >= 4 ? 0x4000 : 0x1000;
    } else if (p->DataWidth == 16) {
        m_DataMask = 0xFFFF;
        cfg |= kCount16BitBus;
        m_BuffOffset = m_FPGARevision >= 4 ? 0x1000 : 0x800;
    } else {
        // On this path m_DataMask stays 0, m_BuffOffset keeps its earlier value and no sequencer
        // register has been written.
        ExcErrorMsg(ERR_ASSERT, 1395, kNandApiFile, "unsupported data width");
        return;
    }
    // The field has three bits, so wait states run from 0 to 7; higher bits of the value are
    // dropped by the mask.
    cfg |= (p->WaitStates << kCountWaitShift) & kCountWaitMask;

    // The write to the block RAM between a register write and its read-back keeps the read
    // from seeing the value still on the bus.
    HwWrite32(SM_COUNT_REG, cfg);
    HwWrite32(SM_BRAM, 0);
    const u32 count = HwRead32(SM_COUNT_REG);
    if (count != cfg) ExcErrorMsg(ERR_ASSERT, 1403, kNandApiFile, "SM_COUNT_REG verify fail");

    const u32 size = p->PageSize & kStartLengthMask;
    HwWrite32(m_SM_START_ADDR_REG, size);
    HwWrite32(SM_BRAM, 0);
    const u32 start = HwRead32(m_SM_START_ADDR_REG);
    if (start != size) ExcErrorMsg(ERR_ASSERT, 1409, kNandApiFile, "m_SM_START_ADDR_REG verify fail");

    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(start & kStartLengthMask), static_cast<int>(count & kCountAddrBytesMask),
              static_cast<int>((count & kCountTwoByteRead) ? 1 : 0),
              static_cast<int>((count & kCountWaitMask) >> kCountWaitShift));

    if (m_bAccelerated && m_FPGARevision >= 6) {
        // The product has to fit 32 bits, which holds for delays up to 89,478,485 microseconds. A
        // 10 microsecond delay is written as 480.
        HwWrite32(m_SM_BUSYWAIT_REG, p->uSdelayBusyPoll * kBusyWaitClocksPerUs);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(HwRead32(m_SM_BUSYWAIT_REG)));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

// All five words are written whatever NumAddrBytes says, so addr needs five readable entries. To
// send the same byte 0x12 to every socket, a word is 0x12121212.
void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second) {
    const u32 base = SM_ADDR_RAM + (second ? kAddrSet1Offset : 0);
    RamFill(base, kAddrWords, [addr](u32 k) { return addr[k]; });
}

// There is no check of n against the buffer size, so the caller keeps it in range: a block RAM
// holds 8192 bytes, and before revision 4 the first buffer ends after 4096 bytes, where the second
// begins. With n = 0 nothing is written.
void NANDHardwareAPI::CopyData2BRAM(const u8* buf, bool second, u32 n) {
    const u32 dest = second ? SecondBufferAddr() : SM_BRAM;
    const u32 whole = n / 4;
    for (u32 k = 0; k < whole; ++k) HwWrite32(dest + 4 * k, Be32Load(buf + 4 * k));
    const u32 tail = n % 4;
    if (tail == 0) return;
    // The last word takes only the bytes the buffer has; the sequencer never sends the rest.
    u32 word = 0xFFFFFFFFu;
    // Bytes fill the word from the top and the unused low bytes stay 0xFF. Six bytes 11 22 33 44
    // 55 66 are stored as 0x11223344 and 0x5566FFFF.
    for (u32 b = 0; b < tail; ++b) {
        const u32 shift = 24 - 8 * b;
        word = (word & ~(0xFFu << shift)) | (static_cast<u32>(buf[4 * whole + b]) << shift);
    }
    HwWrite32(dest + 4 * whole, word);
}

void NANDHardwareAPI::CopyBRAM2Data(u8* buf, bool second, u32 n) {
    const u32 src = second ? SecondBufferAddr() : SM_BRAM;
    for (u32 k = 0; k < n; k += 4) {
        // Each word is unpacked into a local array first, so that a length that is not a multiple
        // of 4 does not write past the end of buf.
        u8 word[4];
        Be32Store(word, HwRead32(src + k));
        for (u32 b = 0; b < 4 && k + b < n; ++b) buf[k + b] = word[b];
    }
}

// The length and buffer choice go in before the control write, because that write starts the
// transfer. For the second buffer on an 8-bit bus at revision 4, n = 0x840 gives 0x840 |
// 0x20000000 | (0x4000 << 16) = 0x60000840. The length field has 16 bits, so n must not exceed
// 0xFFFF.
void NANDHardwareAPI::SM_TransferStart(u32 n, bool second, u32 startCode) {
    u32 value = n & kStartLengthMask;
    if (second) value |= kStartSecondBuffer | (m_BuffOffset << kStartOffsetShift);
    HwWrite32(m_SM_START_ADDR_REG, value);
    HwWrite32(SM_CONTROL_REG, startCode);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 n, bool second) { SM_TransferStart(n, second, kSmStartProgram); }

// The return value is 0 in every case and says nothing about the data; the outcome comes from
// SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(u32 n, bool second, bool variant) {
    SM_TransferStart(n, second, variant ? kSmStartCompareVariant : kSmStartCompare);
    return 0;
}

// A nonzero status is not judged while polling, since it may only mean that the transfer is still
// running. A failure is therefore sorted from the last status read after all polls are used up,
// and gaveUp tells the caller that the sequencer still needs a reset.
u8 NANDHardwareAPI::SM_ResultCollect(u32 polls, const char* who, bool* gaveUp) {
    u32 s = 0;
    for (u32 k = 0; k < polls; ++k) {
        s = HwRead32(SM_CONTROL_REG);
        if ((s & kSmStatusMask) == 0) {
            *gaveUp = false;
            return 0;
        }
    }
    *gaveUp = true;
    const u32 timedOut = (s >> kSmStatusDutShift) & 0xF;
    // The sequencer's own time-out is tested before the socket flags, so it fails all sockets even
    // when only some flags are set.
    if (s & kSmStatusTimeout) {
        dbgprintf("%s: SM timeout\n", who);
        return kSmAllSocketsFailed;
    }
    if (timedOut) {
        dbgprintf("%s: DUT timeout, mask 0x%X\n", who, timedOut);
        // Multiplying by 0x11 copies the mask into both halves: sockets 0 and 2 give 0x5 * 0x11 =
        // 0x55, failed in bits 0-3 and timed out in bits 4-7.
        return static_cast<u8>(timedOut * 0x11);
    }
    dbgprintf("%s: unexpected failure \n", who);
    return kSmAllSocketsFailed;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult(SM_COMPARE_RESULT* compare) {
    bool gaveUp = false;
    const u8 result = SM_ResultCollect(kProgResultPolls, "ProgData_GetResult", &gaveUp);
    // compare is filled on a pass as well, since the interleaved verify can find differing data
    // although the status byte is 0. The caller has to look at mismatch separately, as it is not
    // merged into the result.
    if (compare) {
        compare->mismatch = HwRead32(SM_COMP_Q_REG) & kSmStatusMask;
        compare->bitErrors = HwRead32(SM_BITERR_REG);
    }
    if (gaveUp) SmResetPulse(SM_CONTROL_REG);
    return result;
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
    bool gaveUp = false;
    u32 result = SM_ResultCollect(kVerResultPolls, "VerData_GetResult", &gaveUp);
    if (gaveUp) {
        // The mismatch flags have to be picked up before the reset pulse, which clears them.
        result |= HwRead32(SM_COMP_Q_REG);
        SmResetPulse(SM_CONTROL_REG);
    }
    // After a transfer that ended normally result is still 0 here, so this read alone reports the
    // mismatches: a register value of 0x2 means that socket 1 failed.
    result |= HwRead32(SM_COMP_Q_REG);
    if (result > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
        ExcErrorMsg(ERR_ASSERT, 1814, kNandApiFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(result & 0xFF);
}

// Only this one bit changes; the bus width, address count and wait states set by
// SM_InitNandParameters stay as they are.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        HwSetBits32(SM_COUNT_REG, kCountInterleavedVerify);
    else
        HwClearBits32(SM_COUNT_REG, kCountInterleavedVerify);
}

// The masks come from members, so both the pins and the data width must have been chosen first.
// SM_ResetSwitchMask clears the registers but leaves the members, and a later call can set the
// same masks again.
void NANDHardwareAPI::SM_SetSwitchMask() {
    HwWrite32(SM_SWITCH_MASK0_REG, m_DataMask);
    HwWrite32(SM_SWITCH_MASK1_REG, m_CtrlBitMask);
    HwWrite32(SM_SWITCH_MASK2_REG, m_StrobeFlags);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    HwWrite32(SM_SWITCH_MASK0_REG, 0);
    HwWrite32(SM_SWITCH_MASK1_REG, 0);
    HwWrite32(SM_SWITCH_MASK2_REG, 0);
}

bool NANDHardwareAPI::SM_TimerTickWait() {
    // "Moved on by one" from any start value, a wrap from 0xFFFF to 0 and a counter found
    // below its start all come to the counter reading something other than where it began.
    const u16 start = HwRead16(PPC_TCN1_ADDR);
    for (u32 k = 0; k < kTimerWaitReads; ++k)
        if (HwRead16(PPC_TCN1_ADDR) != start) return true;
    return false;
}

// Holds the reset for a timer tick, then confirms that the control, compare and bit-error
// registers all read 0.
void NANDHardwareAPI::SM_Clear() {
    HwWrite32(SM_CONTROL_REG, kSmReset);
    const bool ticked = SM_TimerTickWait();
    // The reset is released before the tick result is looked at, so a stopped timer does not leave
    // the sequencer held in reset.
    HwWrite32(SM_CONTROL_REG, 0);
    if (!ticked) {
        ExcErrorMsg(ERR_ASSERT, 1582, kNandApiFile, "Clear: SM reset failed");
        return;
    }
    const u32 control = HwRead32(SM_CONTROL_REG);
    if (control & kSmStatusTimeout) ExcErrorMsg(ERR_ASSERT, 1579, kNandApiFile, "Clear: SM busy fail");
    // Error 1582 has two sources: the timer not moving, reported above, and control bits still set
    // after the reset, reported here.
    if (control != 0) ExcErrorMsg(ERR_ASSERT, 1582, kNandApiFile, "Clear: SM reset failed");
    if (HwRead32(SM_COMP_Q_REG) != 0) ExcErrorMsg(ERR_ASSERT, 1585, kNandApiFile, "Clear: Compare result reset failed");
    if (HwRead32(SM_BITERR_REG) != 0)
        ExcErrorMsg(ERR_ASSERT, 1588, kNandApiFile, "Clear: BitError result reset failed");
}

// SM_CONTROL_REG is missing from the list because SM_Clear checks it itself. The other registers
// are read back after that reset, and one error covers them all.
void NANDHardwareAPI::SetFPGADefaults() {
    const u32 regs[] = {SM_COUNT_REG, m_SM_START_ADDR_REG, SM_SWITCH_MASK0_REG, SM_SWITCH_MASK1_REG,
                        SM_SWITCH_MASK2_REG, SM_PIN_ROUTE_REG};
    HwWrite32(SM_COUNT_REG, 0);
    HwWrite32(m_SM_START_ADDR_REG, 0);
    HwWrite32(SM_SWITCH_MASK0_REG, 0);
    HwWrite32(SM_SWITCH_MASK1_REG, 0);
    HwWrite32(SM_SWITCH_MASK2_REG, 0);
    HwWrite32(m_SM_START_ADDR_REG, 0);
    HwWrite32(SM_PIN_ROUTE_REG, 0);
    SM_Clear();
    // ExtPinEnable raises an error below revision 5 even when asked to turn the outputs off, hence
    // the guard.
    if (m_FPGARevision >= 5) ExtPinEnable(false);
    bool nonzero = false;
    for (u32 reg : regs)
        if (HwRead32(reg) != 0) nonzero = true;
    if (nonzero) ExcErrorMsg(ERR_ASSERT, 1639, kNandApiFile, "SetFPGADefaults: Register reset fail");
}

// Turning the outputs on rewrites SM_EXT_PIN_REG from the groups enabled in REG_MODE, so levels
// set earlier with ExtPinSet are lost. Turning them off clears only the mode bit and leaves that
// register alone.
void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(ERR_ASSERT, 314, kNandApiFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (!on) {
        HwClearBits16(m_REG_MODE, kModeExtPins);
        return;
    }
    // REG_MODE bits that each turn on a group of four extended outputs.
    static const struct {
        u16 modeBit;
        u32 outputs;
    } kGroups[] = {{0x0004, 0x000F0000u}, {0x0008, 0x0000000Fu}, {0x0010, 0x000000F0u},
                   {0x0020, 0x00000F00u}, {0x0040, 0x0000F000u}, {0x8000, 0x00F00000u}};
    // For example, mode bits 0x0004 and 0x0008 together give 0x000F000F, which sets the outputs of
    // both groups.
    const u16 mode = HwRead16(m_REG_MODE);
    u32 v = 0;
    for (const auto& g : kGroups)
        if (mode & g.modeBit) v |= g.outputs;
    // The levels are written before the mode bit, so the extended outputs already have their
    // values when they are switched on.
    HwWrite32(SM_EXT_PIN_REG, v);
    HwSetBits16(m_REG_MODE, kModeExtPins);
}

// value holds one bit for each of the pin's four outputs and must stay within 0 to 0xF, as a
// larger one reaches into the next group. Pin 227 with value 0x5 changes bits 0x500; outputs whose
// bit is 0 in value keep their level.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 value) {
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(ERR_ASSERT, 276, kNandApiFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    u32 shift;
    switch (static_cast<u32>(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default: ExceptionThrow(ERR_PARAM_RANGE, 287, kNandApiFile, nullptr); return;
    }
    const u32 bits = static_cast<u32>(value) << shift;
    if (level == PIN_LOW)
        HwClearBits32(SM_EXT_PIN_REG, bits);
    else if (level == PIN_HIGH)
        HwSetBits32(SM_EXT_PIN_REG, bits);
    else
        ExceptionThrow(ERR_PARAM_RANGE, 302, kNandApiFile, nullptr);
}

void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    const u32 regs[7] = {m_CmpDataReg,    m_REG_SKT_OUT[0], m_REG_SKT_OUT[1], m_REG_SKT_OUT[2],
                         m_REG_SKT_OUT[3], m_REG_SKT_OUT_EN, m_REG_PIN_CTRL2};
    // REG_PIN_CTRL2 keeps only its low 8 bits.
    const u16 compared[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x00FF};
    u16 saved[7];
    for (int r = 0; r < 7; ++r) saved[r] = HwRead16(regs[r]);

    int code = 0;
    for (u32 round = 0; round < kRegTestRounds; ++round) {
        for (u32 k = 0; k < kRegTestSteps; ++k) {
            // All seven registers are written with different patterns before any is read, so a
            // write that lands in a second register is noticed too.
            for (int r = 0; r < 7; ++r) HwWrite16(regs[r], s_regTestPatterns[k + r]);
            for (int r = 0; r < 7; ++r)
                if ((HwRead16(regs[r]) ^ s_regTestPatterns[k + r]) & compared[r]) code = r + 1;
        }
        for (u16& p : s_regTestPatterns) ++p;
    }

    // The saved contents go back before the error is raised, so a failed test leaves the registers
    // as it found them. The code is the position in regs plus 1 of the last mismatch seen; 7
    // stands for m_REG_PIN_CTRL2.
    for (int r = 0; r < 7; ++r) HwWrite16(regs[r], saved[r]);
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExcErrorMsg(ERR_ASSERT, 1974, kNandApiFile, text);
    }
    FPGATest_BRAM();
}

// Needs m_api_p for the pattern memory. The test overwrites both page buffers and the address sets
// and ends with them zeroed, so pages and addresses have to be loaded again afterwards.
void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    u32* s = static_cast<u32*>(m_api_p->MemAlloc(kBramTestBytes));
    if (!s) {
        ExcErrorMsg(ERR_ASSERT, 2107, kNandApiFile, "FPGATest_BRAM failed - no memory for the test pattern");
        return;
    }
    for (u32 k = 0; k < kBramTestWords; ++k) s[k] = kBramTestSeed[k % 8];
    const bool bram2 = m_FPGARevision >= 4;

    int code = 0;
    for (u32 i = 0; i < kBramTestRounds && code == 0; ++i) {
        // The two RAMs get different multiples of the word index, so SM_BRAM2 answering at the
        // addresses of SM_BRAM would be caught. In round 0 the first RAM is all zeros and the
        // second counts 0, 1, 2 and so on.
        const auto first = [i](u32 k) { return k * i; };
        const auto second = [i](u32 k) { return k * (i + 1); };
        RamFill(SM_BRAM, kBramWords, first);
        if (bram2) RamFill(SM_BRAM2, kBramWords, second);
        if (!RamMatches(SM_BRAM, kBramWords, first)) code = 1;
        if (bram2 && !RamMatches(SM_BRAM2, kBramWords, second)) code = 2;
    }

    const auto lower = [s](u32 k) { return s[k]; };
    const auto upper = [s](u32 k) { return s[kBramWords + k]; };
    for (u32 round = 0; round < kBramTestRounds && code == 0; ++round) {
        RamFill(SM_BRAM, kBramWords, lower);
        // The address RAM takes the first 16 words of the same pattern that fills SM_BRAM.
        RamFill(SM_ADDR_RAM, kAddrRamWords, lower);
        if (bram2) RamFill(SM_BRAM2, kBramWords, upper);
        if (!RamMatches(SM_BRAM, kBramWords, lower)) code = 50;
        if (!RamMatches(SM_ADDR_RAM, kAddrRamWords, lower)) code = 51;
        if (bram2 && !RamMatches(SM_BRAM2, kBramWords, upper)) code = 52;
        // The first round runs on the fixed seed words; after that each word moves on by its own
        // random step, so the repetition every 8 words disappears.
        for (u32 k = 0; k < kBramTestWords; ++k) s[k] += static_cast<u32>(std::rand());
    }

    const auto zero = [](u32) { return 0u; };
    RamFill(SM_BRAM, kBramWords, zero);
    RamFill(SM_ADDR_RAM, kAddrRamWords, zero);
    if (bram2) RamFill(SM_BRAM2, kBramWords, zero);
    // The pattern memory is returned before any error is raised, so a failing test does not keep
    // it.
    m_api_p->MemFree(s);

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGATest_BRAM failed - code %d", code);
        // Error number 2107 is shared with the out-of-memory case, and only the text tells them
        // apart. Codes 1 and 2 come from the counting patterns, 50 to 52 from the seeded ones;
        // when several areas fail in one round, the last one checked is reported.
        ExcErrorMsg(ERR_ASSERT, 2107, kNandApiFile, text);
    }
}
