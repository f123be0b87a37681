/*
 * Checks register and block RAM accesses against what this FPGA has, stores plain values and turns
 * port accesses into bus cycles on the devices in the enabled sockets. A register write lands
 * first and then refreshes what is derived from it: the cycle kind from the CLE and ALE pins, the
 * chip enables and the list of enabled devices. The data ports work from that derived state, so
 * REG_CTRL and REG_DUT_SEL must be set before the cycle they are meant for. An access the checks
 * refuse goes into the shared log, and a read of it gives 0.
 */
#include "sim/board/Fpga.h"

#include <algorithm>

#include "sim/nand/NandDevice.h"

namespace sim {

namespace {
constexpr u16 kNandModeOwnExpected = 0x0008;  // compare each socket with its REG_SKT_OUTi

// 32 bits is a case of its own because shifting a 32-bit value by 32 is undefined. An 8-bit width
// gives 0xFF.
u32 WidthMask(Width w) { return w == Width::W32 ? 0xFFFFFFFFu : (1u << WidthBits(w)) - 1u; }

const char* const kSktOutNames[] = {"REG_SKT_OUT1", "REG_SKT_OUT2", "REG_SKT_OUT3", "REG_SKT_OUT4"};
const char* const kSktInNames[] = {"REG_SKT_IN1", "REG_SKT_IN2", "REG_SKT_IN3", "REG_SKT_IN4"};
}  // namespace

Fpga::Fpga(ViolationLog& log, SimClock& clock)
    : log_(log), clock_(clock),
      rams_{std::vector<u32>(kBramBytes / 4), std::vector<u32>(kAddrRamBytes / 4), std::vector<u32>(kBram2Bytes / 4)} {
    // Slots stand for 16-bit steps of the register span, so the index is half the offset. An
    // offset with no definition keeps Kind::None, which SlotAt() reports as no register.
    const auto def = [this](u32 offset, const char* name, Width w, Kind kind, Presence p = Presence::Always) {
        slots_[offset >> 1] = Slot{name, w, kind, p};
    };
    def(kOffCtrl, "REG_CTRL", Width::W32, Kind::Plain);
    def(kOffPinCtrl, "REG_PIN_CTRL", Width::W32, Kind::Plain);
    def(kOffOsc, "REG_OSC", Width::W32, Kind::Plain);
    def(kOffScope, "REG_SCOPE", Width::W16, Kind::Plain);
    def(kOffDutSel, "REG_DUT_SEL", Width::W16, Kind::Plain);
    def(kOffMode, "REG_MODE", Width::W16, Kind::Plain);
    def(kOffNandMode, "REG_NAND_MODE", Width::W16, Kind::Plain);
    def(kOffSktOutEn, "REG_SKT_OUT_EN", Width::W16, Kind::Plain);
    def(kOffPinCtrl2, "REG_PIN_CTRL2", Width::W16, Kind::Plain);
    def(kOffFpgaVer, "REG_FPGA_VER", Width::W32, Kind::ReadOnly);
    for (u32 i = 0; i < kSockets; ++i) {
        def(kOffSktOut0 + 2 * i, kSktOutNames[i], Width::W16, Kind::Plain);
        def(kOffSktIn0 + 2 * i, kSktInNames[i], Width::W16, Kind::ReadOnly);
    }
    def(kOffGangPort, "gang data port", Width::W16, Kind::Port);
    def(kOffSinglePort, "single-socket data port", Width::W16, Kind::Port);
    def(kOffCmpData, "compare-data register", Width::W16, Kind::Plain);
    def(kOffCmpMask, "compare-mask register", Width::W16, Kind::Plain);
    def(kOffPortTarget, "port register", Width::W32, Kind::Any);
    def(kOffSmControl, "SM_CONTROL_REG", Width::W32, Kind::Port, Presence::Sequencer);
    def(kOffSmCount, "SM_COUNT_REG", Width::W32, Kind::Plain, Presence::Sequencer);
    def(kOffSmStartAddr, "SM_START_ADDR_REG", Width::W32, Kind::Plain, Presence::Sequencer);
    def(kOffSmCompQ, "SM_COMP_Q_REG", Width::W32, Kind::ReadOnly, Presence::Sequencer);
    def(kOffSmSwitchMask0, "SM_SWITCH_MASK0_REG", Width::W32, Kind::Plain, Presence::Sequencer);
    def(kOffSmSwitchMask1, "SM_SWITCH_MASK1_REG", Width::W32, Kind::Plain, Presence::Sequencer);
    def(kOffSmSwitchMask2, "SM_SWITCH_MASK2_REG", Width::W32, Kind::Plain, Presence::Sequencer);
    // The pin routing register is written by the pin set-up on every FPGA.
    def(kOffSmPinRoute, "SM_PIN_ROUTE_REG", Width::W32, Kind::Plain);
    def(kOffSmBitErr, "SM_BITERR_REG", Width::W32, Kind::ReadOnly, Presence::Sequencer);
    def(kOffSmExtPin, "SM_EXT_PIN_REG", Width::W32, Kind::Plain, Presence::ExtPins);
    def(kOffSmBusyWait, "SM_BUSYWAIT_REG", Width::W32, Kind::Plain, Presence::BusyWait);

    hostPinLevels_.fill(1);
    // This has to follow the definitions, since the shortcut table is built from the slots, and
    // the pin decoding has to follow the fill of the host pin levels, which it may read.
    SetVersion(version_, revision_);
    UpdateControlPins();
}

// ---- Identity ------------------------------------------------------------------------------

void Fpga::SetVersion(u16 version, u8 revision) {
    version_ = version;
    revision_ = revision;
    // Stored directly, as the register is read-only on the bus. Version 0xF110 with revision 3
    // reads 0x0300F110.
    Reg(kOffFpgaVer) = (static_cast<u32>(revision) << 24) | version;
    // The version decides which registers and RAMs are present, so both shortcuts are worked out
    // anew.
    UpdateRamFastPath();
    UpdateRegFastPath();
}

// Ports, the register that takes any width and registers absent from this FPGA get 0, as does
// everything while the fast paths are off. A plain register gets the read and write flags, a
// read-only one just the read flag, and a 32-bit one the width flag as well.
void Fpga::UpdateRegFastPath() {
    for (u32 k = 0; k < regFast_.size(); ++k) {
        const Slot& s = slots_[k];
        const bool plain = fast_ && (s.kind == Kind::Plain || s.kind == Kind::ReadOnly) && Present(s.presence);
        regFast_[k] = !plain ? 0 : static_cast<u8>((s.kind == Kind::Plain ? kFastWrite : 0) | kFastRead | (s.width == Width::W32 ? kFastW32 : 0));
    }
}

// Both conditions count: 0xF110 with revision 2 has no sequencer, with revision 3 it has.
bool Fpga::HasSequencer() const { return (version_ == 0xF110 || version_ == 0xF111) && revision_ >= 3; }

bool Fpga::Present(Presence p) const {
    switch (p) {
    case Presence::Always: return true;
    case Presence::Sequencer: return HasSequencer();
    case Presence::ExtPins: return HasExtPins();
    case Presence::BusyWait: return HasBusyWait();
    }
    return false;
}

// ---- Sockets -------------------------------------------------------------------------------

void Fpga::AttachDevice(u32 socket, NandDevice* device) {
    if (socket >= kSockets) return;
    devices_[socket] = device;
    if (device) {
        device->UseClock(&clock_);
        device->SetFailBitSeen(FailBitCompared());
    }
    presentMask_ = 0;
    // Remembers whether some die has its chip enable on a REG_CTRL pin. If none has, writes to
    // REG_CTRL need not go through the dies.
    ceOnCtrl_ = false;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!devices_[i]) continue;
        presentMask_ |= 1u << i;
        for (const NandDieDesc& die : devices_[i]->Description().dies)
            ceOnCtrl_ |= die.cePin >= kFirstCtrlPin && die.cePin <= kLastCtrlPin;
    }
    ApplyChipEnables();
    UpdateGating();
}

void Fpga::SetSocketPower(u32 socket, bool on) {
    NandDevice* dev = Device(socket);
    if (!dev) return;
    if (on)
        dev->PowerOn();
    else
        dev->PowerOff((ActiveDutMask() >> socket) & 1u);
}

// Socket 2 is bit 14, 0x4000. Going through Poke() skips the access checks but still refreshes the
// gating, so the next cycle sees the change.
void Fpga::SetSocketEnabled(u32 socket, bool enabled) {
    if (socket >= kSockets) return;
    const u32 bit = 1u << (12 + socket);
    Poke(kOffDutSel, enabled ? (Reg(kOffDutSel) | bit) : (Reg(kOffDutSel) & ~bit));
}

// Packs the enabled sockets that hold a device to the front of the list. With devices in sockets 0
// and 2 enabled, entries 0 and 1 name sockets 0 and 2 and the count is 2. It must run after every
// change of REG_DUT_SEL or of the devices.
void Fpga::UpdateGating() {
    enabledMask_ = ActiveDutMask() & presentMask_;
    enabledCount_ = 0;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(enabledMask_ & (1u << i))) continue;
        enabledSockets_[enabledCount_] = i;
        enabledDevices_[enabledCount_++] = devices_[i];
    }
}

// ---- Pins ----------------------------------------------------------------------------------

void Fpga::SetWiring(const AdapterWiring& wiring) {
    wiring_ = wiring;
    UpdateControlPins();
}

// Control pins take their level from REG_CTRL, whatever host level was stored for them; pin 188,
// for example, is bit 28. A pin outside the adapter reads high, which leaves a chip enable wired
// to it inactive.
u32 Fpga::PinLevel(u32 pin) const {
    if (pin >= kFirstCtrlPin && pin <= kLastCtrlPin) return (Reg(kOffCtrl) >> (pin - kFirstCtrlPin)) & 1u;
    return pin < kPins ? hostPinLevels_[pin] : 1u;
}

void Fpga::SetHostPinLevel(u32 pin, u32 level) {
    if (pin >= kPins) {
        log_.Addf("host pin %u is not on the adapter", pin);
        return;
    }
    hostPinLevels_[pin] = level ? 1 : 0;
    // A host pin may be wired to CLE, ALE or a chip enable, so both are worked out again.
    UpdateControlPins();
    ApplyChipEnables();
}

void Fpga::SetPinMode(u32 pin, u32 mode, u32 idleLevel) {
    if (pin >= kPins) {
        log_.Addf("host pin %u is not on the adapter", pin);
        return;
    }
    pinModes_[pin] = mode;
    SetHostPinLevel(pin, idleLevel);
}

void Fpga::UpdateControlPins() {
    const bool cle = PinLevel(wiring_.cle) != 0;
    const bool ale = PinLevel(wiring_.ale) != 0;
    // The kind is kept until a pin changes, so data cycles need not look at the pins. Both latches
    // high is no valid cycle and is reported when a cycle is attempted.
    cycle_ = cle && ale ? Cycle::Invalid : cle ? Cycle::Command : ale ? Cycle::Address : Cycle::Data;
}

void Fpga::ApplyChipEnables() {
    for (NandDevice* dev : devices_) {
        if (!dev) continue;
        const std::vector<NandDieDesc>& dies = dev->Description().dies;
        // Chip enable is active low: level 0 selects the die.
        for (u32 d = 0; d < dies.size(); ++d) dev->SetCE(d, PinLevel(dies[d].cePin) == 0);
    }
}

// ---- Register access -----------------------------------------------------------------------

const Fpga::Slot* Fpga::SlotAt(u32 offset) const {
    if (offset >= kRegSpan || (offset & 1)) return nullptr;
    const Slot& s = slots_[offset >> 1];
    return s.kind == Kind::None ? nullptr : &s;
}

void Fpga::RecordAccess(const char* what, Width w, bool write, u32 offset, const Slot* slot) {
    log_.Addf("%u-bit %s of %s at 0x%08X: %s", WidthBits(w), write ? "write" : "read",
              slot && slot->name ? slot->name : "nothing", kFpgaBase + offset, what);
}

// Records the first problem found and no more. The presence test comes before the width test, so a
// sequencer register on an FPGA without one is reported as absent whatever the width. `slot` is
// set in each case and is null when nothing is defined there.
bool Fpga::CheckAccess(u32 offset, Width w, bool write, const Slot*& slot) {
    slot = SlotAt(offset);
    if (!slot) {
        RecordAccess("no register there", w, write, offset, nullptr);
        return false;
    }
    if (!Present(slot->presence)) {
        RecordAccess("not on this FPGA", w, write, offset, slot);
        return false;
    }
    if (slot->kind != Kind::Any && w != slot->width) {
        RecordAccess(slot->width == Width::W32 ? "a 32-bit register" : "a 16-bit register", w, write, offset, slot);
        return false;
    }
    if (write && slot->kind == Kind::ReadOnly) {
        RecordAccess("read-only", w, write, offset, slot);
        return false;
    }
    return true;
}

// Several faults on one register apply in the order they were injected. The stored value stays
// intact; the faults change only what is read.
u32 Fpga::ApplyStuck(u32 offset, u32 value) const {
    for (const StuckBits& f : stuckRegs_)
        if (f.offset == offset) ApplyFault(f, value);
    return value;
}

u32 Fpga::Read(u32 offset, Width w) {
    if (offset >= kRegSpan) return RamRead(offset, w);
    const Slot* slot;
    if (!CheckAccess(offset, w, false, slot)) return 0;
    u32 value;
    switch (offset) {
    // Reading a port runs a real read cycle on the devices, so it must happen once per access.
    case kOffGangPort: value = GangRead(); break;
    case kOffSinglePort: value = SingleRead(); break;
    case kOffSmControl: value = SmControlRead(); break;
    default: value = Reg(offset) & WidthMask(w); break;
    }
    return stuckRegs_.empty() ? value : ApplyStuck(offset, value) & WidthMask(w);
}

void Fpga::Write(u32 offset, Width w, u32 value) {
    if (offset >= kRegSpan) {
        RamWrite(offset, w, value);
        return;
    }
    const Slot* slot;
    if (!CheckAccess(offset, w, true, slot)) return;
    switch (offset) {
    case kOffGangPort:
        GangWrite(static_cast<u16>(value));
        return;
    case kOffSinglePort:  // one cycle on the read DUT alone
        // Bits 8-9 of REG_DUT_SEL name the read DUT. With 0x5200, sockets 0 and 2 are enabled and
        // DUT 2 is read, so the mask is 4. If the named socket is not enabled or is empty, the
        // mask is 0 and no device sees the cycle.
        WriteCycle(enabledMask_ & (1u << ((Reg(kOffDutSel) >> 8) & 3u)), static_cast<u16>(value), "single-port write");
        return;
    case kOffSmControl:
        SmControlWrite(value);
        return;
    default:
        Reg(offset) = value & WidthMask(w);
        AfterRegisterChange(offset);
        return;
    }
}

// Refreshes the state derived from a register just stored. A register that gains such state needs
// a branch here, or the ports go on with the old values.
void Fpga::AfterRegisterChange(u32 offset) {
    if (offset == kOffCtrl) {
        UpdateControlPins();
        if (ceOnCtrl_) ApplyChipEnables();
    } else if (offset == kOffDutSel) {
        UpdateGating();
    } else if (offset == kOffCmpMask) {
        // Devices are told whether the comparator looks at the FAIL bit, which depends on the mask
        // just written.
        const bool seen = FailBitCompared();
        for (NandDevice* dev : devices_)
            if (dev) dev->SetFailBitSeen(seen);
    }
}

// Reads without a bus cycle, record or stuck register bits. The sequencer's status lives outside
// the register storage and is fetched from there.
u32 Fpga::Peek(u32 offset) const {
    if (offset == kOffSmControl) return smStatus_;
    if (offset >= kRegSpan) return RamWord(offset);
    return SlotAt(offset) ? Reg(offset) : 0;
}

// Can set read-only and absent registers and records nothing, but has the same effects on pins and
// gating as a write from the bus.
void Fpga::Poke(u32 offset, u32 value) {
    if (offset == kOffSmControl) {
        smStatus_ = value & 0xFFu;
        return;
    }
    if (offset >= kRegSpan) {
        SetRamWord(offset, value);
        return;
    }
    const Slot* slot = SlotAt(offset);
    if (!slot) return;
    Reg(offset) = value & WidthMask(slot->width);
    AfterRegisterChange(offset);
}

// ---- Block RAMs ----------------------------------------------------------------------------

Fpga::RamId Fpga::RamAt(u32 offset, u32& index) const {
    static constexpr struct { u32 base, bytes; } kWindows[] = {
        {kOffBram, kBramBytes}, {kOffAddrRam, kAddrRamBytes}, {kOffBram2, kBram2Bytes}};
    // The id indexes both this table and rams_, so the two must keep the same order. `index`
    // counts 32-bit words, 9 for byte 0x24 of a window, and is left unset when no window matches:
    // callers must look at the id first.
    for (u32 id = 0; id < 3; ++id) {
        if (offset - kWindows[id].base < kWindows[id].bytes) {
            index = (offset - kWindows[id].base) / 4;
            return static_cast<RamId>(id);
        }
    }
    return kNoRam;
}

u32 Fpga::RamWord(u32 offset) const {
    u32 index;
    const RamId id = RamAt(offset, index);
    return id == kNoRam ? 0 : rams_[id][index];
}

void Fpga::SetRamWord(u32 offset, u32 value) {
    u32 index;
    const RamId id = RamAt(offset, index);
    if (id == kNoRam) return;
    // Stuck bits are applied as the word is stored, so reads need no check of their own.
    for (const StuckBits& f : ramFaults_)
        if (f.offset == (offset & ~3u)) ApplyFault(f, value);
    rams_[id][index] = value;
}

bool Fpga::CheckRamAccess(u32 offset, Width w, bool write, RamId& id, u32& index) {
    id = RamAt(offset, index);
    // The order matters: the later tests assume that the offset lies in a RAM, and just the first
    // problem is recorded.
    const char* problem = id == kNoRam            ? "no register there"
                          : !RamPresent(id)       ? "block RAM not on this FPGA"
                          : w != Width::W32 || (offset & 3) ? "block RAM takes aligned 32-bit accesses"
                                                  : nullptr;
    if (problem) log_.Addf("%u-bit %s at 0x%08X: %s", WidthBits(w), write ? "write" : "read", kFpgaBase + offset, problem);
    return problem == nullptr;
}

u32 Fpga::RamRead(u32 offset, Width w) {
    RamId id;
    u32 index;
    return CheckRamAccess(offset, w, false, id, index) ? rams_[id][index] : 0;
}

void Fpga::RamWrite(u32 offset, Width w, u32 value) {
    RamId id;
    u32 index;
    if (!CheckRamAccess(offset, w, true, id, index)) return;
    // Address words 8 to 15 are set 1, so word 11 gives 11 / 8 = 1 and clashes while half 1 is in
    // use. The write is recorded as a violation but still lands.
    if (SmTransferRunning()) {
        // The processor may only fill the half (and address set) the running transfer does
        // not use.
        const bool inUse = id == kAddrRam ? (index / 8 == 1) == smHalfInUse_ : DataHalfInUse(id, offset);
        if (inUse) log_.Addf("block RAM write at 0x%08X into the half of the running transfer", kFpgaBase + offset);
    }
    if (!ramFaults_.empty()) {
        SetRamWord(offset, value);
        return;
    }
    rams_[id][index] = value;
}

// ---- Faults --------------------------------------------------------------------------------

void Fpga::InjectStuckBits(u32 offset, u32 stuckHigh, u32 stuckLow) {
    stuckRegs_.push_back(StuckBits{offset, stuckHigh, stuckLow});
}

void Fpga::InjectRamFault(u32 offset, u32 stuckHigh, u32 stuckLow) {
    ramFaults_.push_back(StuckBits{offset & ~3u, stuckHigh, stuckLow});
    UpdateRamFastPath();
    // Writes the present word back so that the fault shows at once and not only after the next
    // write.
    SetRamWord(offset, RamWord(offset));
}

// RAM words keep the bits a fault has already forced until they are written again.
void Fpga::ClearFaults() {
    stuckRegs_.clear();
    ramFaults_.clear();
    hang_ = false;
    UpdateRamFastPath();
}

// ---- Data ports ----------------------------------------------------------------------------

bool Fpga::BusFree(const char* what) {
    if (!SequencerOwnsBus()) return true;
    log_.Addf("%s while the sequencer owns the bus", what);
    return false;
}

// Command and address cycles carry the low byte alone; data cycles carry all 16 bits.
void Fpga::DeviceCycle(NandDevice& dev, Cycle kind, u16 value) {
    switch (kind) {
    case Cycle::Command: dev.Command(static_cast<u8>(value)); break;
    case Cycle::Address: dev.Address(static_cast<u8>(value)); break;
    case Cycle::Data: dev.WriteData(value); break;
    case Cycle::Invalid: break;
    }
}

// `mask` must name only sockets that hold a device, as the loop uses the pointers unchecked; masks
// drawn from enabledMask_ do.
void Fpga::WriteCycle(u32 mask, u16 value, const char* what) {
    if (SequencerOwnsBus() && !BusFree(what)) return;
    if (cycle_ == Cycle::Invalid) {
        log_.Addf("%s %04Xh with CLE and ALE both high", what, value);
        return;
    }
    // Sockets with their bit set in REG_SKT_OUT_EN take their own output register instead of the
    // common value. This is how one address cycle gives each socket a different row byte.
    const u32 own = Reg(kOffSktOutEn) & mask;
    // The shortcut reaches all enabled devices, so it fits only when the mask is that whole set
    // and no socket has a value of its own.
    if (cycle_ == Cycle::Data && !own && mask == enabledMask_) {
        DataToAll(value);
        return;
    }
    for (u32 i = 0; i < kSockets; ++i) {
        const u32 bit = 1u << i;
        if (mask & bit) DeviceCycle(*devices_[i], cycle_, (own & bit) ? SktOut(i) : value);
    }
}

u16 Fpga::ExpectedFor(u32 socket) const {
    return static_cast<u16>((Reg(kOffNandMode) & kNandModeOwnExpected) ? Reg(kOffSktOut0 + 2 * socket) : Reg(kOffCmpData));
}

// A read cycle is one poll for every device, read or left out: the cycle's time passes for all
// of them once the values are taken.
u16 Fpga::GangRead() {
    ++stats_.gangReads;
    if (__builtin_expect(SequencerOwnsBus() || cycle_ != Cycle::Data, 0)) {
        // A read refused here returns 0, which looks like a match in all sockets; the log tells
        // the difference. With CLE or ALE high the read is recorded and goes on.
        if (SequencerOwnsBus() && !BusFree("gang-port read")) return 0;
        if (cycle_ != Cycle::Data) log_.Add("gang-port read with CLE or ALE high");
    }
    // The packed list leaves out empty sockets and the quick path knows one expected word, so an
    // enabled empty socket or per-socket expected values need the loop over all sockets.
    if (__builtin_expect((Reg(kOffNandMode) & kNandModeOwnExpected) || (ActiveDutMask() & ~presentMask_), 0))
        return GangReadEachSocket();
    // Every enabled socket holds a device and is compared with the compare-data register: the
    // word of every compare, taken with nothing else to look at.
    const u32 compared = ~Reg(kOffCmpMask) & 0xFFFFu;
    const u16 expected = CmpData();
    u32 flags = 0;
    // Unrolled: the sockets' reads then do not wait on one another.
    switch (enabledCount_) {
    case 4: flags |= ComparedRead(3, expected, compared); [[fallthrough]];
    case 3: flags |= ComparedRead(2, expected, compared); [[fallthrough]];
    case 2: flags |= ComparedRead(1, expected, compared); [[fallthrough]];
    case 1: flags |= ComparedRead(0, expected, compared); break;
    default: break;
    }
    ++clock_.polls;
    return static_cast<u16>(flags);
}

// Gives flags of the same form as the quick path, but goes by the selection bits, so an enabled
// socket without a device is compared too.
u16 Fpga::GangReadEachSocket() {
    const u32 duts = ActiveDutMask();
    const u32 compared = ~Reg(kOffCmpMask) & 0xFFFFu;
    u16 flags = 0;
    for (u32 i = 0; i < kSockets; ++i) {
        const u32 bit = 1u << i;
        if ((duts & bit) && ((ReadSocket(i) ^ ExpectedFor(i)) & compared)) flags = static_cast<u16>(flags | bit);
    }
    ++clock_.polls;
    return flags;
}

u16 Fpga::SingleRead() {
    ++stats_.singleReads;
    if (SequencerOwnsBus() && !BusFree("single-port read")) return 0;
    if (cycle_ != Cycle::Data) log_.Add("single-port read with CLE or ALE high");
    const u32 duts = ActiveDutMask();
    const u32 readDut = (Reg(kOffDutSel) >> 8) & 3u;
    // Stays the result when the read DUT is not enabled.
    u16 result = kPulledUp;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(duts & (1u << i))) continue;
        if (i != readDut) {
            // The other enabled sockets get the read cycle as well, and their words are dropped.
            ReadSocket(i);
            continue;
        }
        // The processor takes the read DUT's whole word, FAIL bit included.
        NandDevice* dev = devices_[i];
        if (dev) dev->SetFailBitSeen(true);
        result = ReadSocket(i);
        // Back to what the compare mask says, as the whole word was taken for this one read. The
        // order around ReadSocket() must stay.
        if (dev) dev->SetFailBitSeen(FailBitCompared());
    }
    ++clock_.polls;
    return result;
}

}  // namespace sim
