// The primitives every device operation is made of: addressed commands with per-socket rows,
// status polling on the comparator, resets, die and socket selection, block translation and
// the reports of failing sockets.
#include <cstdint>

#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\StdNand";
constexpr u16 kLineNotInitialized = 2461;
const char kNotInitialized[] = "StdNand::Initialize has not run";

constexpr u8 kCmdReset = 0xFF;
constexpr u8 kCmdStatus = 0x70;
constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdReadConfirm = 0x30;
constexpr u8 kCmdProgram = 0x80;
constexpr u8 kCmdProgramConfirm = 0x10;
// Pacing between status polls and after a program confirm.
constexpr u32 kPollSpin = 10;
constexpr u32 kConfirmSpin = 10;
// The host addresses KSAlgorithm keeps for the comparator.
constexpr unsigned kHostAddrCmpData = 6;
constexpr unsigned kHostAddrCmpMask = 7;
constexpr u32 kSockets = 4;
constexpr u32 kAllSockets = 0xFF;
constexpr u32 kReportPageBits = 12;
constexpr u32 kRowBytes = 3;
// Processor versions whose data cache has 16-byte lines (upper half of the version register).
constexpr u32 kPvr16ByteLinesA = 0x50;
constexpr u32 kPvr16ByteLinesB = 0x20;

// Host socket number of socket index i.
u32 HostSocket(u32 i) { return kSockets - i; }

u32 ColCycles(u32 aleStyle) { return aleStyle <= 1 ? 1 : 2; }

// Byte k of a page's address cycles: the column, then the row, each least significant byte
// first.
u8 AddrCycleByte(u32 aleStyle, u32 column, u32 row, u32 k) {
    const u32 colCycles = ColCycles(aleStyle);
    if (k < colCycles) return static_cast<u8>(column >> (8 * k));
    if (k - colCycles >= kRowBytes) return 0;
    return static_cast<u8>(row >> (8 * (k - colCycles)));
}

// Row address of a page of a die-local block.
u32 PageRow(u32 dieBlk, u32 page, u32 pagesPerBlock) { return dieBlk * pagesPerBlock + (page & 0xFFFF); }

u32 PopCount4(u32 mask) { return static_cast<u32>(__builtin_popcount(mask & 0xF)); }

// Sockets whose block has no physical block on them.
u32 UnmappedDuts(const u32* dieBlk) {
    u32 m = 0;
    for (u32 s = 0; s < kSockets; ++s)
        if (dieBlk[s] == StdNand::kNoBlock) m |= 1u << s;
    return m;
}

bool AnyUnmappedDie(const u32* dieIdx) {
    if (!dieIdx) return false;
    for (u32 s = 0; s < kSockets; ++s)
        if (dieIdx[s] == StdNand::kNoDie) return true;
    return false;
}
}  // namespace

u32 StdNand::DieNumberGet() const {
    return ((m_parms_p->algFlags & ALG_DIES_MINUS1_MASK) >> ALG_DIES_MINUS1_SHIFT) + 1;
}

void StdNand::CommandCycle(u8 cmd) {
    m_nand_api_p->SetCLE(true);
    HwWrite16(m_nand_api_p->m_GangSktPort, cmd);
    m_nand_api_p->SetCLE(false);
}

void StdNand::CePulse() {
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
}

u32 StdNand::DeviceAddrCompute(u32 blk, u32 page) { return blk << kReportPageBits | page; }

void StdNand::GenerateDevAddr(u32* dieBlk, u32 page, u32* out) {
    if (AddrCyclesGet() == 0) return;
    for (u32 k = 0; k < 5; ++k) {
        u32 word = 0;
        for (u32 s = 0; s < kSockets; ++s) {
            // A socket without a block gets zeros; it is off the bus for that block anyway.
            if (dieBlk[s] == kNoBlock) continue;
            const u32 row = PageRow(dieBlk[s], page, m_PagesPerBlock);
            word |= static_cast<u32>(AddrCycleByte(m_AleStyle, 0, row, k)) << (8 * s);
        }
        out[k] = word;
    }
}

void StdNand::AddrCyclesSend(const u32* dieBlk, u32 page, u32 col, bool rowOnly) {
    const u32 n = AddrCyclesGet();
    for (u32 k = rowOnly ? ColCycles(m_AleStyle) : 0; k < n; ++k) {
        u16 bytes[kSockets];
        for (u32 s = 0; s < kSockets; ++s) {
            const u32 row = PageRow(dieBlk[s], page, m_PagesPerBlock);
            bytes[s] = dieBlk[s] == kNoBlock ? 0 : AddrCycleByte(m_AleStyle, col, row, k);
        }
        if (m_parms_p->busFlags & BUS_DIRECT_ADDR_REGS) {
            // The cycle written straight into the socket registers must not be interrupted.
            const u32 irq = HwExtIrqDisable();
            m_nand_api_p->AddrWriteSet(bytes);
            HwExtIrqRestore(irq);
        } else {
            m_nand_api_p->AddrWriteSet(bytes);
        }
    }
}

int StdNand::BlkAddSet(u8 cmd, bool busyAfter, u32 lblk, u32* dieBlk, u32 page, u32 timeout, bool rowOnly) {
    const u32 a = DeviceAddrCompute(lblk, page);

    // A socket with no physical block for this block never receives its address: it is set
    // aside until the sockets are restored for the next block or page.
    if (const u32 unmapped = UnmappedDuts(dieBlk)) {
        const u32 active = LM_Phapi::ActiveDUTMaskGet();
        if ((unmapped & active) && !SetDutsState(active & ~unmapped)) return 0;
    }

    if (BusyWait(static_cast<int>(timeout), AlgorithmTypes::READ, static_cast<int>(a), true)) return 1;

    if ((m_bResetBeforeProgram && cmd == kCmdProgram) ||
        (m_bResetBeforeRead && (cmd == kCmdRead || cmd == kCmdReadConfirm))) {
        CePulse();
        CommandCycle(kCmdReset);
        if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    }

    if (AddrCyclesGet() != 0) {
        CommandCycle(cmd);
        if (m_parms_p->busFlags & BUS_CE_PULSE_AFTER_CMD) CePulse();
        AddrCyclesSend(dieBlk, page, 0, rowOnly);
    }

    if (busyAfter) {
        if (BusyWait(static_cast<int>(timeout), AlgorithmTypes::READ, static_cast<int>(a), true)) return 1;
        CommandCycle(cmd);
    }
    return 0;
}

int StdNand::BlkAddSet(u8 cmd, bool busyAfter, u32 lblk, u32 page, u32 timeout, bool rowOnly) {
    u32 phys[kSockets];
    u32 dieBlk[kSockets];
    BlockNumTranslate(lblk, phys, dieBlk, nullptr);
    return BlkAddSet(cmd, busyAfter, lblk, dieBlk, page, timeout, rowOnly);
}

int StdNand::BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, int addr, bool report) {
    return ReadyWait(polls, kPollSpin, op, addr, report);
}

int StdNand::ReadyWait(int polls, u32 spin, AlgorithmTypes::DEV_OP_E op, int addr, bool report) {
    // A "no socket left" held back while sockets were set aside counts once they are all back.
    if (report && m_bNoSocketLeftPending && m_DisabledDutMask == 0) {
        m_bNoSocketLeftPending = false;
        if (LM_Phapi::ActiveDUTMaskGet() == 0) return 1;
    }

    CmpDataSet(m_ReadyBitMask);
    CmpMaskSet(static_cast<u16>(~m_ReadyBitMask));
    CommandCycle(kCmdStatus);
    if (polls <= 0) return 0;

    u16 flags = 0;
    for (int i = 0; i < polls; ++i) {
        flags = HwRead16(m_nand_api_p->m_GangSktPort);
        if (flags == 0) return 0;
        if (m_parms_p->algFlags & ALG_COMMANDS_TWICE) CommandCycle(kCmdStatus);
        HwSpin(spin);
    }
    if (report && MisCompare(op, static_cast<u8>(flags & 0xFF), static_cast<u32>(addr), 0) == 0) return 1;
    return 0;
}

u8 StdNand::ResultTake() {
    CmpDataSet(static_cast<u16>(m_ReadyBitMask | 0x80));
    CmpMaskSet(static_cast<u16>(~(m_ReadyBitMask | 0x81)));
    return static_cast<u8>(FlagRead() & 0xFF);
}

int StdNand::ResetDie() {
    // A reset cuts off a program still under way: the page programmed last is waited for first.
    (void)ProgPendingCheck();
    CePulse();
    CommandCycle(kCmdReset);
    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    u32 block0[kSockets] = {0, 0, 0, 0};
    const int result = BlkAddSet(kCmdRead, true, 0, block0, 0, m_read_timeout, false) ? 1 : 0;
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    return result;
}

int StdNand::ResetDevice() {
    // Every job operation starts here; without Initialize there is no bus to reset.
    if (!m_nand_api_p) {
        if (m_flashapi_p) m_flashapi_p->ErrorThrow(ERR_ALGO_INTERNAL, kLineNotInitialized, kFile, kNotInitialized);
        LM_Phapi::ExceptionThrow(ERR_ALGO_INTERNAL, kLineNotInitialized, kFile, kNotInitialized);
        return 1;
    }
    int failure = 0;
    const u32 dies = DieNumberGet();
    for (u32 d = 0; d < dies && !failure; ++d) {
        SwitchToDie(d, nullptr);
        failure |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    return failure;
}

u32 StdNand::DieSockets(u32 die, const u32* dieIdx) const {
    if (!dieIdx) return kAllSockets;
    u32 mask = 0;
    for (u32 s = 0; s < kSockets; ++s)
        if (dieIdx[s] == die) mask |= 1u << s;
    return mask;
}

bool StdNand::SwitchToDie(u32 die, u32* dieIdx) {
    const u32 mask = DieSockets(die, dieIdx);
    if (DieNumberGet() < 2) {
        // One die: nothing to switch; only sockets without a block for this one are set aside
        // (and those set aside before are put back).
        if (m_DisabledDutMask == 0 && !AnyUnmappedDie(dieIdx)) return true;
        return SetDutsState(mask);
    }
    if (die >= DieNumberGet() || !m_die_info_p) return false;
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    if (!SetDutsState(mask)) return false;
    m_pinCE = m_die_info_p[die].cePin;
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    m_parms_p->deviceId = static_cast<u16>(m_die_info_p[die].dieId);
    return true;
}

bool StdNand::CheckDieExist(u32 die, u32* dieIdx) {
    if (!dieIdx) return true;
    if (DieNumberGet() < 2 && !AnyUnmappedDie(dieIdx)) return true;
    for (u32 s = 0; s < kSockets; ++s)
        if (dieIdx[s] == die) return true;
    return false;
}

bool StdNand::SetDutsState(u32 mask) {
    if (m_parms_p->resetFlags & RST_FF_ON_SOCKET_CHANGE) HwWrite16(m_nand_api_p->m_GangSktPort, 0xFF);
    const u32 active = LM_Phapi::ActiveDUTMaskGet();
    int count = static_cast<int>(PopCount4(active));
    for (u32 i = 0; i < kSockets; ++i) {
        const u32 bit = 1u << i;
        if (!(mask & bit) && (active & bit)) {
            m_flashapi_p->SktStateSet(SKT_DISABLE, HostSocket(i));
            m_DisabledDutMask |= bit;
            --count;
        } else if ((mask & bit) && !(active & bit) && (m_DisabledDutMask & bit)) {
            m_flashapi_p->SktStateSet(SKT_ENABLE, HostSocket(i));
            m_DisabledDutMask &= ~bit;
            ++count;
        }
    }
    BadBlockMgr::SetAsideSocketsSet(static_cast<u16>(m_DisabledDutMask));
    return count > 0;
}

void StdNand::DisableAllDutsExcept(int keep, bool* disabled) {
    for (u32 i = 0; i < kSockets; ++i) {
        disabled[i] = false;
        if (static_cast<int>(i) != keep && m_flashapi_p->SktActiveChk(static_cast<u16>(HostSocket(i))) == 1) {
            m_flashapi_p->SktStateSet(SKT_DISABLE, HostSocket(i));
            disabled[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int keep, bool* disabled) {
    for (u32 i = 0; i < kSockets; ++i) {
        if (static_cast<int>(i) == keep || !disabled[i]) continue;
        (void)m_flashapi_p->SktActiveChk(static_cast<u16>(HostSocket(i)));
        m_flashapi_p->SktStateSet(SKT_ENABLE, HostSocket(i));
    }
}

u8 StdNand::GetSocketEnumFromWord(u16 n) { return n <= 4 ? static_cast<u8>(n) : 0; }

void StdNand::GetDutsValue(u16* out) {
    if (m_DutInReg_p[0] == 0)
        for (u32 s = 0; s < kSockets; ++s) m_DutInReg_p[s] = m_flashapi_p->HwRegAddrGet(HWREG_SKT_IN1 + s);
    for (u32 s = 0; s < kSockets; ++s) out[s] = HwRead16(m_DutInReg_p[s]);
}

u8 StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 failMask, u32 addr, u16 data) {
    // Sequencer results mark a socket's time-out in bit 4+i; the host knows sockets only by
    // bits 0-3, so such a socket is reported by its own bit.
    failMask = static_cast<u8>((failMask | (failMask >> 4)) & 0x0F);
    if (failMask == 0) return m_DisabledDutMask ? 1 : 0;
    const u8 left = m_flashapi_p->SktFailReport(op, failMask, addr, data);
    if (m_DisabledDutMask) {
        // Sockets set aside for this page or block are still in the job: go on, and let the
        // next reporting busy wait find out whether any of them came back.
        if (!left) m_bNoSocketLeftPending = true;
        return 1;
    }
    return left;
}

int StdNand::BlockNumTranslate(u32 lblk, u32* phys, u32* dieBlk, u32* dieIdx) {
    bool translate = false;
    if (phys && m_bb_mgr_p) translate = lblk < m_bb_mgr_p->NumBlocksProgGet() || lblk < m_bb_mgr_p->NumBlocksReadGet();
    u32 t[kSockets];
    for (u32 s = 0; s < kSockets; ++s) t[s] = (phys && !translate) ? phys[s] : lblk;
    if (translate) m_bb_mgr_p->BlockNumTranslate(lblk, t);

    const u32 dies = m_die_info_p ? DieNumberGet() : 0;
    const bool subtract = (m_parms_p->algFlags & SUBTRACT_STARTBLK) != 0;
    for (u32 s = 0; s < kSockets; ++s) {
        if (phys) phys[s] = t[s];
        if (dieIdx) dieIdx[s] = 0;
        dieBlk[s] = t[s];
        if (t[s] >= m_DevBlocks) {
            // No physical block on this socket: it is left out of the block.
            dieBlk[s] = kNoBlock;
            if (dieIdx) dieIdx[s] = kNoDie;
            continue;
        }
        for (u32 d = 0; d < dies; ++d) {
            const NandDieInfo& die = m_die_info_p[d];
            if (die.firstBlk <= t[s] && t[s] <= die.lastBlk) {
                if (dieIdx) dieIdx[s] = d;
                if (subtract) dieBlk[s] = t[s] - die.firstBlk;
                break;
            }
        }
    }
    return 1;
}

void StdNand::_FLUSH_CACHE(u32 addr, u32 len) {
    const u32 pvrUpper = HwPvrGet() >> 16;
    const u32 line = (pvrUpper == kPvr16ByteLinesA || pvrUpper == kPvr16ByteLinesB) ? 16 : 32;
    if (len == 0) return;
    // In 64 bits, so a range at the top of the address space does not wrap round.
    const u64 end = static_cast<u64>(addr) + len;
    for (u64 p = addr & ~static_cast<u64>(line - 1); p < end; p += line)
        HwCacheFlush(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(p)), line);
}

void StdNand::PageProgramGang(u8* data, u32 words) {
    if (m_DataWidth == 8) {
        if (m_parms_p->busFlags & BUS_READ_CONFIRM_TWICE) {
            const u32 irq = HwExtIrqDisable();
            m_nand_api_p->DataWriteBuff8(data, words);
            HwExtIrqRestore(irq);
        } else {
            m_nand_api_p->DataWriteBuff8(data, words);
        }
    } else {
        m_nand_api_p->DataWriteBuff16(data, words);
    }
}

int StdNand::PageProgramDut(int socket, u32 blk, u32* dieBlk, int page, u8* data, u32 words) {
    bool wasEnabled[kSockets];
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    DisableAllDutsExcept(socket, wasEnabled);
    CePulse();

    int result = 0;
    const u32 p = static_cast<u32>(page);
    if (BlkAddSet(kCmdProgram, false, blk, dieBlk, p, m_parms_p->progPollMax, false) == 1) {
        result = RES_ADDR_TIMEOUT;
    } else if (m_flashapi_p->SysEventChk()) {
        result = RES_ABORT;
    } else {
        PageProgramGang(data, words);
        CommandCycle(kCmdProgramConfirm);
        HwSpin(kConfirmSpin);
        BusyWait(static_cast<int>(m_parms_p->progPollMax), AlgorithmTypes::PROGRAM,
                 static_cast<int>(DeviceAddrCompute(blk, p)), false);
        // The fill and mark pages' failures are not reported; their result is taken all the same.
        (void)ResultTake();
    }

    EnableDutsExcept(socket, wasEnabled);
    CePulse();
    return result;
}
