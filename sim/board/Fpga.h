// The controller board's FPGA: socket selection, modes, pin control, the data ports that fan
// bus cycles out to the enabled sockets (with per-socket output registers), the comparator
// with per-socket flags, and on the accelerated FPGA the NAND sequencer with its block RAMs.
//
// Bus cycles. A gang-port write is one cycle on every socket whose DUT bit (REG_DUT_SEL bits
// 12-15) is set; its kind comes from the adapter's CLE and ALE pins (CLE high: command, ALE
// high: address, neither: data). Socket i takes REG_SKT_OUTi instead of the written value when
// bit i of REG_SKT_OUT_EN is set. A gang-port read is one read cycle on every enabled socket:
// REG_SKT_INi takes the data and the result has flag i set when the data differ from the
// expected value (REG_SKT_OUTi while REG_NAND_MODE bit 0x8 is set, else the compare-data
// register) in a bit the compare mask does not ignore. The single-socket port reads the same
// way and returns the data of the read DUT (REG_DUT_SEL bits 8-9); a write to it is one cycle
// on the read DUT alone. An empty or disabled socket reads 0xFFFF (the pull-ups) and flags 0.
// The device itself decides what reaches it: CE#, power (NandDevice).
//
// Sequencer (0xF110/0xF111, revision 3 and up). A start executes the whole transfer at once;
// the status then reads "running" (bit 0) for a set number of reads before it shows the
// result: 0, or bit 4+i for socket i that stayed busy past the sequencer's limit, reported
// FAIL after a program, or (interleaved verify) read back other data. Bit 0 stays set for a
// sequencer that hangs (injected) or that was started wrongly (no CLE/ALE in switch mask 1,
// no bus width, a length past its buffer). Compare results (SM_COMP_Q_REG bits 0-3) and bit
// errors (SM_BITERR_REG, 4 bits a socket, saturating at 15) persist until the next start or
// a reset.
#pragma once
#include <array>
#include <vector>

#include "basetypes.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Violations.h"
#include "sim/nand/NandDevice.h"

namespace sim {

class NandDevice;

// The adapter's control-signal pins. Pins 160-191 are FPGA outputs (REG_CTRL bit pin-160),
// any other pin is the host's (SetHostPinLevel). Each die's CE# pin comes from its device
// description.
struct AdapterWiring {
    u32 ale = 188;
    u32 cle = 189;
    u32 oe = 187;
    u32 we = 6;
};

struct FpgaStats {
    u64 gangWrites = 0;
    u64 gangReads = 0;
    u64 singleReads = 0;
    u64 programTransfers = 0;
    u64 compareTransfers = 0;
};

class Fpga {
public:
    static constexpr u32 kSockets = 4;
    static constexpr u32 kPins = 256;
    static constexpr u32 kFirstCtrlPin = 160;
    static constexpr u32 kLastCtrlPin = 191;

    Fpga(ViolationLog& log, SimClock& clock);

    // ---- Identity ---------------------------------------------------------------------------
    // REG_FPGA_VER = revision << 24 | version.
    void SetVersion(u16 version, u8 revision);
    u16 Version() const { return version_; }
    u8 Revision() const { return revision_; }
    bool HasSequencer() const;
    bool HasBram2() const { return HasSequencer() && revision_ >= 4; }
    bool HasExtPins() const { return HasSequencer() && revision_ >= 5; }
    bool HasBusyWait() const { return HasSequencer() && revision_ >= 6; }

    // ---- Sockets ------------------------------------------------------------------------------
    // The board owns the devices; null = empty socket.
    void AttachDevice(u32 socket, NandDevice* device);
    NandDevice* Device(u32 socket) const { return socket < kSockets ? devices_[socket] : nullptr; }
    void SetSocketPower(u32 socket, bool on);
    // REG_DUT_SEL bit 12+i, at once.
    void SetSocketEnabled(u32 socket, bool enabled);
    // REG_DUT_SEL bits 12-15 as a mask (bit i = socket index i).
    u16 ActiveDutMask() const { return static_cast<u16>((Reg(kOffDutSel) >> 12) & 0xFu); }

    // ---- Pins ---------------------------------------------------------------------------------
    void SetWiring(const AdapterWiring& wiring);
    const AdapterWiring& Wiring() const { return wiring_; }
    void SetHostPinLevel(u32 pin, u32 level);
    // Mode as the host's PinModeSet gives it; the pin goes to its idle level.
    void SetPinMode(u32 pin, u32 mode, u32 idleLevel);
    u32 PinLevel(u32 pin) const;
    u32 PinMode(u32 pin) const { return pin < kPins ? pinModes_[pin] : 0; }

    // ---- Register state without bus effects (tests and the host) -------------------------------
    // Any register by its offset in the window; stuck-bit faults are not applied.
    u32 Peek(u32 offset) const;
    // Sets a register's stored value as it is (read-only ones included), with the effects of a
    // value change on pins and socket gating but no bus cycle and no violation.
    void Poke(u32 offset, u32 value);
    u32 Ctrl() const { return Reg(kOffCtrl); }
    u16 DutSel() const { return static_cast<u16>(Reg(kOffDutSel)); }
    void SetDutSel(u16 value) { Poke(kOffDutSel, value); }
    u16 SktOut(u32 socket) const { return static_cast<u16>(Reg(kOffSktOut0 + 2 * socket)); }
    u16 SktIn(u32 socket) const { return static_cast<u16>(Reg(kOffSktIn0 + 2 * socket)); }
    u16 CmpData() const { return static_cast<u16>(Reg(kOffCmpData)); }
    u16 CmpMask() const { return static_cast<u16>(Reg(kOffCmpMask)); }
    u32 SmStatus() const { return smStatus_; }
    u32 SmCompQ() const { return Reg(kOffSmCompQ); }
    u32 SmBitErr() const { return Reg(kOffSmBitErr); }
    // A 32-bit word of a block RAM by its offset in the window (BRAM, ADDR RAM, BRAM2).
    u32 RamWord(u32 offset) const;
    void SetRamWord(u32 offset, u32 value);

    // ---- Sequencer behaviour and faults -------------------------------------------------------
    // Status reads that show "running" after a start before the result (default 2).
    void SetSequencerRunningReads(u32 reads) { runningReads_ = reads; }
    // R/B# samples the sequencer waits for a busy socket before it gives up on it.
    void SetSequencerReadyLimit(u32 polls) { readyLimit_ = polls; }
    // A hung sequencer: every later start stays "running" until a reset.
    void InjectSequencerHang(bool on) { hang_ = on; }
    // Bits that read as 1 / as 0 in the register at `offset` whatever was written.
    void InjectStuckBits(u32 offset, u32 stuckHigh, u32 stuckLow);
    // Bits of the block-RAM word at `offset` that read as 1 / as 0.
    void InjectRamFault(u32 offset, u32 stuckHigh, u32 stuckLow);
    void ClearFaults();
    // True while the sequencer holds the bus: switch mask 1 set, or a transfer whose end has
    // not been read yet.
    bool SequencerOwnsBus() const {
        return Reg(kOffSmSwitchMask1) != 0 || smRunning_ > 0 || smHung_ || clock_.ns < smEndNs_;
    }
    // R/B# samples of the sequencer, one a microsecond (48 of its clocks); the limit is 20 ms,
    // twice the longest erase.
    static constexpr u64 kSequencerSampleNs = 1000;
    // A data cycle of the sequencer: two of its 48 MHz clocks, or the device's own cycle
    // where that is slower.
    static constexpr u64 kSequencerCycleNs = 42;

    // ---- Bus ----------------------------------------------------------------------------------
    // An access at `offset` into the FPGA window. Accesses to nothing, with the wrong width, to a
    // read-only register or to a register this FPGA does not have are recorded; reads give 0.
    u32 Read(u32 offset, Width w);
    void Write(u32 offset, Width w, u32 value);
    // The data ports, also reachable through Read/Write.
    // Inline: every word of a page goes through it, to all sockets as a rule.
    void GangWrite(u16 value) {
        ++stats_.gangWrites;
        if (cycle_ == Cycle::Data && !SequencerOwnsBus() && !(Reg(kOffSktOutEn) & enabledMask_))
            DataToAll(value);
        else
            WriteCycle(enabledMask_, value, "gang-port write");
    }
    u16 GangRead();
    u16 SingleRead();
    // The block-RAM word an aligned 32-bit access at `offset` goes to when nothing but the
    // store itself is to be done (RAM present, no fault, not the half a transfer uses); else null
    // and the access takes the checked way through Read/Write.
    u32* FastRamWord(u32 offset, bool write) {
        if (!ramFast_ || (offset & 3)) return nullptr;
        RamId id = kBram;
        u32 index = 0;
        if (offset - kOffBram < kBramBytes) {
            index = (offset - kOffBram) >> 2;
        } else if (offset - kOffBram2 < kBram2Bytes && HasBram2()) {
            id = kBram2;
            index = (offset - kOffBram2) >> 2;
        } else {
            return nullptr;
        }
        if (write && SmTransferRunning() && DataHalfInUse(id, offset)) return nullptr;
        return &rams_[id][index];
    }
    // Whether SM_CONTROL_REG can be read straight (the register is there, no stuck bits), and
    // the read itself.
    bool SmStatusFast() const { return fast_ && HasSequencer() && stuckRegs_.empty(); }
    u32 SmStatusRead() { return SmControlRead(); }
    void CmpDataWrite(u16 value) { Reg(kOffCmpData) = value; }
    bool FastPaths() const { return fast_; }
    void UseFastPaths(bool on) {
        fast_ = on;
        UpdateRamFastPath();
        UpdateRegFastPath();
    }
    // A plain register of this FPGA reached with its own width: the store or load and the
    // register's effects, with nothing else to check (no stuck bits on reads); false leaves the
    // access to the checked way through Read/Write.
    bool FastRegWrite(u32 offset, Width w, u32 value) {
        if (offset >= kRegSpan || (offset & 1)) return false;
        const u8 f = regFast_[offset >> 1];
        if (!(f & kFastWrite) || w != ((f & kFastW32) ? Width::W32 : Width::W16)) return false;
        Reg(offset) = w == Width::W32 ? value : (value & 0xFFFFu);
        AfterRegisterChange(offset);
        return true;
    }
    bool FastRegRead(u32 offset, Width w, u32& value) const {
        if (offset >= kRegSpan || (offset & 1) || !stuckRegs_.empty()) return false;
        const u8 f = regFast_[offset >> 1];
        if (!(f & kFastRead) || w != ((f & kFastW32) ? Width::W32 : Width::W16)) return false;
        value = w == Width::W32 ? Reg(offset) : (Reg(offset) & 0xFFFFu);
        return true;
    }

    const FpgaStats& Stats() const { return stats_; }

private:
    enum class Kind : u8 { None, Plain, ReadOnly, Port, Any };
    enum class Presence : u8 { Always, Sequencer, ExtPins, BusyWait };
    struct Slot {
        const char* name = nullptr;
        Width width = Width::W16;
        Kind kind = Kind::None;
        Presence presence = Presence::Always;
    };
    enum class Cycle : u8 { Command, Address, Data, Invalid };
    struct StuckBits {
        u32 offset, high, low;
    };
    static constexpr u32 kRegSpan = 0xB0;  // registers live below this offset
    static constexpr u16 kPulledUp = 0xFFFF;  // an undriven data bus

    u32 Reg(u32 offset) const { return regs_[offset >> 1]; }
    u32& Reg(u32 offset) { return regs_[offset >> 1]; }
    const Slot* SlotAt(u32 offset) const;
    bool Present(Presence p) const;
    bool CheckAccess(u32 offset, Width w, bool write, const Slot*& slot);
    void RecordAccess(const char* what, Width w, bool write, u32 offset, const Slot* slot);
    u32 ApplyStuck(u32 offset, u32 value) const;
    static void ApplyFault(const StuckBits& f, u32& value) { value = (value | f.high) & ~f.low; }
    enum RamId : u32 { kBram = 0, kAddrRam = 1, kBram2 = 2, kNoRam = 3 };
    RamId RamAt(u32 offset, u32& index) const;
    bool RamPresent(RamId id) const { return id == kBram2 ? HasBram2() : id != kNoRam && HasSequencer(); }
    bool CheckRamAccess(u32 offset, Width w, bool write, RamId& id, u32& index);
    u32 RamRead(u32 offset, Width w);
    void RamWrite(u32 offset, Width w, u32 value);
    void AfterRegisterChange(u32 offset);
    void UpdateRamFastPath() { ramFast_ = fast_ && HasSequencer() && ramFaults_.empty(); }
    void UpdateRegFastPath();
    static constexpr u8 kFastRead = 1, kFastWrite = 2, kFastW32 = 4;
    std::array<u8, kRegSpan / 2> regFast_{};  // per register slot: what FastRegRead/Write may take
    // A transfer has started and its end not been read, or its modelled time is not over.
    bool SmTransferRunning() const { return smRunning_ > 0 || smHung_ || clock_.ns < smEndNs_; }
    // Whether a word of a data buffer (BRAM, BRAM2) lies in the half the last transfer uses.
    bool DataHalfInUse(RamId id, u32 offset) const {
        if (HasBram2()) return (id == kBram2) == smHalfInUse_;
        return (offset >= kOffBramSecondHalf) == smHalfInUse_;
    }

    // Pins and gating.
    void UpdateControlPins();
    void ApplyChipEnables();
    void UpdateGating();
    bool BusFree(const char* what);
    void DeviceCycle(NandDevice& dev, Cycle kind, u16 value);
    void WriteCycle(u32 mask, u16 value, const char* what);
    // One data cycle of the same word on every enabled socket that holds a device. Unrolled: the
    // sockets' page-register stores then do not wait on one another.
    void DataToAll(u16 value) {
        NandDevice* const* d = enabledDevices_.data();
        switch (enabledCount_) {
        case 4: d[3]->WriteData(value); [[fallthrough]];
        case 3: d[2]->WriteData(value); [[fallthrough]];
        case 2: d[1]->WriteData(value); [[fallthrough]];
        case 1: d[0]->WriteData(value); break;
        default: break;
        }
    }
    // One read cycle of a socket, its data kept in REG_SKT_INi. Inline: every word of every
    // compare goes through it.
    __attribute__((always_inline)) u16 ReadSocket(u32 socket) {
        NandDevice* dev = devices_[socket];
        const u16 d = dev ? dev->ReadData() : kPulledUp;
        Reg(kOffSktIn0 + 2 * socket) = d;
        return d;
    }
    u16 ExpectedFor(u32 socket) const;
    // The k-th enabled device's read cycle, kept in its REG_SKT_INi: its flag bit where it differs.
    __attribute__((always_inline)) u32 ComparedRead(u32 k, u16 expected, u32 compared) {
        const u32 i = enabledSockets_[k];
        const u16 d = enabledDevices_[k]->ReadData();
        regs_[(kOffSktIn0 >> 1) + i] = d;
        return static_cast<u32>(((d ^ expected) & compared) != 0) << i;
    }
    // A gang read where some socket is compared with its own expected value or holds no device.
    __attribute__((noinline)) u16 GangReadEachSocket();
    // The comparator compares bit 0 of the data: a status read then shows FAIL.
    bool FailBitCompared() const { return !(Reg(kOffCmpMask) & 0x1u); }

    // Sequencer (Sequencer.cpp).
    void SmControlWrite(u32 value);
    u32 SmControlRead();
    void SmReset();
    void SmStart(bool program);
    bool SmValidate(bool program, u32& words, bool& secondHalf);
    void SmLoadHalf(bool secondHalf, u32 words, bool wide);
    void SmAddress(NandDevice& dev, u32 socket, bool secondHalf);
    bool SmWaitReady(u32 readyMask, u32& timedOut);
    // The sequencer's own time: cycles at its pace, and the busy-wait delay before it samples.
    void SmCycles(u64 cycles);
    u64 SmCycleNs() const;
    u32 SmCompare(NandDevice& dev, u32 socket, bool wide);
    bool SmProgramFailed(NandDevice& dev);
    void SmMismatch(u32 socket, u32 bitErrors);

    ViolationLog& log_;
    SimClock& clock_;
    std::array<Slot, kRegSpan / 2> slots_{};
    std::array<u32, kRegSpan / 2> regs_{};
    u16 version_ = 0x0010;
    u8 revision_ = 1;

    std::array<NandDevice*, kSockets> devices_{};
    u32 presentMask_ = 0;
    u32 enabledMask_ = 0;  // DUT bits of sockets that hold a device
    std::array<NandDevice*, kSockets> enabledDevices_{};  // their devices, in socket order
    std::array<u32, kSockets> enabledSockets_{};          // and their sockets
    u32 enabledCount_ = 0;

    AdapterWiring wiring_;
    std::array<u8, kPins> hostPinLevels_;
    std::array<u32, kPins> pinModes_{};
    Cycle cycle_ = Cycle::Data;
    bool ceOnCtrl_ = false;  // some die's CE# is an FPGA output pin

    // Sequencer state.
    std::array<std::vector<u32>, 3> rams_;
    bool ramFast_ = false;
    u32 smStatus_ = 0;
    u32 smRunning_ = 0;
    bool smHung_ = false;
    bool smHalfInUse_ = false;  // the buffer half of the transfer still running
    u32 runningReads_ = 2;
    u32 readyLimit_ = 20000;
    // Modelled end of the last transfer: the processor sees it running until then.
    u64 smEndNs_ = 0;
    bool fast_ = true;
    bool hang_ = false;
    std::vector<u16> smWords_;  // the transfer's buffer half as bus words

    std::vector<StuckBits> stuckRegs_;
    std::vector<StuckBits> ramFaults_;
    FpgaStats stats_;
};

}  // namespace sim
