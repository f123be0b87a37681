/*
 * Answers reads and writes of the modelled processor registers and keeps the state of the timer
 * and the interrupt mask. The timer has no counter of its own: its value is worked out from the
 * shared clock's ticks and an offset, so it moves with each bus access and spin round. Accesses it
 * does not know return false and leave the recording to the board, while unpaired interrupt
 * restores go straight into the shared log.
 */
#include "sim/board/Cpu850.h"

#include "sim/board/AddressMap.h"

namespace sim {

namespace {
// Chip-select values of the board's other devices; only the FPGA's matter to the module,
// the others just must not look like the FPGA window.
constexpr u32 kBrValid = 0x00000001u;
constexpr u32 kFlashBr = 0xFF800000u | kBrValid;
constexpr u32 kFlashOr = 0xFF800000u | (3u << 4);
constexpr u32 kSdramBr = 0x00000000u | kBrValid;
constexpr u32 kSdramOr = 0xFE000000u | (1u << 4);
constexpr u32 kFpgaBr = kFpgaBase | kBrValid;
constexpr u32 kFpgaOrMask = 0xFFFE0000u;  // 128 KiB window
}  // namespace

Cpu850::Cpu850(ViolationLog& log, SimClock& clock) : log_(log), clock_(clock), immr_(kImmrValue) {
    PresetBoardType(BoardType::FpgaOnCs3);
}

void Cpu850::PresetBoardType(BoardType type, u32 waitStates, bool orPatchBit) {
    // Only the low four bits of the wait states are kept. Four wait states give 0xFFFE0040, and
    // 0xFFFE8040 with the patch bit.
    const u32 fpgaOr = kFpgaOrMask | ((waitStates & 0xFu) << 4) | (orPatchBit ? 0x8000u : 0u);
    switch (type) {
    case BoardType::FpgaOnCs3:
        br0_ = kFlashBr, or0_ = kFlashOr;
        br3_ = kFpgaBr, or3_ = fpgaOr;
        break;
    case BoardType::FpgaOnCs0:
        br0_ = kFpgaBr, or0_ = fpgaOr;
        br3_ = kSdramBr, or3_ = kSdramOr;
        break;
    case BoardType::Undetermined:
        br0_ = kFlashBr, or0_ = kFlashOr;
        br3_ = kSdramBr, or3_ = kSdramOr;
        break;
    }
}

// The 16-bit subtraction wraps like the counter. Writing 0 at tick 1000 sets the offset to 1000,
// so at tick 1250 the timer reads 250.
u16 Cpu850::Tcn1() const {
    return tcnStopped_ ? tcnFrozen_ : static_cast<u16>(static_cast<u16>(clock_.ticks) - tcnOffset_);
}

void Cpu850::StopTimer(bool stopped) {
    // The value is taken before the flag is set, because Tcn1() returns the frozen value from then
    // on. Stopping a stopped timer keeps the first value.
    if (stopped && !tcnStopped_) tcnFrozen_ = Tcn1();
    tcnStopped_ = stopped;
}

u32* Cpu850::ControllerRegister(u32 addr) {
    switch (addr) {
    case kBr0Addr: return &br0_;
    case kOr0Addr: return &or0_;
    case kBr3Addr: return &br3_;
    case kOr3Addr: return &or3_;
    default: return nullptr;
    }
}

bool Cpu850::Read(u32 addr, Width w, u32& value) {
    if (addr == kTcn1Addr) {
        if (w != Width::W16) return false;
        value = Tcn1();
        return true;
    }
    const u32* reg = ControllerRegister(addr);
    if (!reg || w != Width::W32) return false;
    value = *reg;
    return true;
}

bool Cpu850::Write(u32 addr, Width w, u32 value) {
    if (addr == kTcn1Addr) {
        if (w != Width::W16) return false;
        // The counter takes the written value and counts on from it.
        tcnOffset_ = static_cast<u16>(static_cast<u16>(clock_.ticks) - static_cast<u16>(value));
        return true;
    }
    u32* reg = ControllerRegister(addr);
    if (!reg || w != Width::W32) return false;
    *reg = value;
    return true;
}

// Saved states form a stack, so disables may nest: from enabled, two calls return 1 and then 0,
// and the restores must pass 0 and then 1.
u32 Cpu850::ExtIrqDisable() {
    const u32 previous = irqEnabled_ ? 1u : 0u;
    irqEnabled_ = false;
    ++irqMaskCount_;
    irqSaved_.push_back(previous);
    return previous;
}

void Cpu850::ExtIrqRestore(u32 previous) {
    if (irqSaved_.empty()) {
        log_.Add("external interrupts restored without a matching disable");
    } else {
        if (irqSaved_.back() != previous)
            log_.Add("external interrupts restored to a state other than the one saved");
        irqSaved_.pop_back();
    }
    // The state passed in takes effect even when the restore was recorded as a violation.
    irqEnabled_ = previous != 0;
}

// No cache is modelled; the calls and bytes are only counted.
void Cpu850::CacheFlush(const void*, u32 bytes) {
    ++cacheFlushes_;
    cacheFlushBytes_ += bytes;
}

}  // namespace sim
