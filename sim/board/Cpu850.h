// The controller board's PowerPC 850 as far as the module sees it: the internal memory map
// register, the memory controller's BR0/OR0 and BR3/OR3 (which tell where the FPGA sits and
// with how many wait states), the CPM timer 1 counter, the processor version register and the
// external-interrupt mask.
#pragma once
#include <vector>

#include "basetypes.h"
#include "sim/board/Violations.h"

namespace sim {

// Where the FPGA's chip select is, as the module's board detection reads it.
enum class BoardType : u32 {
    Undetermined = 0,  // neither chip select maps the FPGA window
    FpgaOnCs3 = 1,     // BR3 maps 0xFA4xxxxx
    FpgaOnCs0 = 2,     // BR0 maps 0xFA4xxxxx
};

class Cpu850 {
public:
    Cpu850(ViolationLog& log, SimClock& clock);

    // Presets BR0/OR0/BR3/OR3 for a board type. The FPGA's option register gets
    // `waitStates` in its SCY field (bits 4-7); `orPatchBit` sets OR3 bit 0x8000, which the
    // module clears on a type-1 board when it sets the wait states.
    void PresetBoardType(BoardType type, u32 waitStates = 4, bool orPatchBit = false);

    u32 Br0() const { return br0_; }
    u32 Or0() const { return or0_; }
    u32 Br3() const { return br3_; }
    u32 Or3() const { return or3_; }
    void SetBr0(u32 v) { br0_ = v; }
    void SetOr0(u32 v) { or0_ = v; }
    void SetBr3(u32 v) { br3_ = v; }
    void SetOr3(u32 v) { or3_ = v; }
    // SCY field (bits 4-7) of an option register value.
    static u32 Scy(u32 orValue) { return (orValue >> 4) & 0xFu; }

    u32 Immr() const { return immr_; }
    u32 Pvr() const { return pvr_; }
    void SetPvr(u32 v) { pvr_ = v; }

    // TCN1: the low 16 bits of the bus clock, shifted by what was written to it.
    u16 Tcn1() const;
    // A stopped timer keeps the value it had (a dead CPM clock).
    void StopTimer(bool stopped);

    // Bus accesses inside the internal-register window. false: not mapped (or wrong width);
    // the caller records the violation.
    bool Read(u32 addr, Width w, u32& value);
    bool Write(u32 addr, Width w, u32 value);

    // MSR[EE]. Disable returns the previous state (1 = enabled); Restore puts it back. Every
    // Restore must match the Disable before it: an unmatched one, or one that restores a state
    // other than the one saved, is a violation.
    u32 ExtIrqDisable();
    void ExtIrqRestore(u32 previous);
    bool ExtIrqEnabled() const { return irqEnabled_; }
    u32 ExtIrqMaskCount() const { return irqMaskCount_; }
    // Disables not yet restored; 0 once every Disable was paired.
    u32 ExtIrqOutstanding() const { return static_cast<u32>(irqSaved_.size()); }

    void CacheFlush(const void* p, u32 bytes);
    u32 CacheFlushCount() const { return cacheFlushes_; }
    u64 CacheFlushBytes() const { return cacheFlushBytes_; }

private:
    u32* ControllerRegister(u32 addr);

    ViolationLog& log_;
    SimClock& clock_;
    u32 immr_;
    u32 pvr_ = 0x00500000u;  // MPC850 family
    u32 br0_ = 0, or0_ = 0, br3_ = 0, or3_ = 0;
    u16 tcnOffset_ = 0;
    bool tcnStopped_ = false;
    u16 tcnFrozen_ = 0;
    bool irqEnabled_ = true;
    u32 irqMaskCount_ = 0;
    std::vector<u32> irqSaved_;
    u32 cacheFlushes_ = 0;
    u64 cacheFlushBytes_ = 0;
};

}  // namespace sim
