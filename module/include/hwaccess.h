// The module's only way to the controller board's hardware. On the board every call is a
// volatile access (or a special-purpose register instruction); on a development host the
// stand-in board supplies them. Module code never dereferences a register address itself.
#pragma once
#include "basetypes.h"

// Bus addresses are those the host hands out for the FPGA registers and ports, and the
// processor's internal-register addresses derived from the internal memory map register.
u8 HwRead8(u32 addr);
u16 HwRead16(u32 addr);
u32 HwRead32(u32 addr);
void HwWrite8(u32 addr, u8 value);
void HwWrite16(u32 addr, u16 value);
void HwWrite32(u32 addr, u32 value);

// Processor specials.
u32 HwImmrGet();                      // internal memory map register
u32 HwPvrGet();                       // processor version register
u32 HwExtIrqDisable();                // masks external interrupts, returns the previous state
void HwExtIrqRestore(u32 previous);   // puts back what HwExtIrqDisable returned
void HwSpin(u32 rounds);              // the counted pacing loops between bus cycles
void HwCacheFlush(const void* p, u32 bytes);

// Read-modify-write helpers: most register updates set or clear a few bits.
inline void HwSetBits16(u32 addr, u16 bits) { HwWrite16(addr, static_cast<u16>(HwRead16(addr) | bits)); }
inline void HwClearBits16(u32 addr, u16 bits) { HwWrite16(addr, static_cast<u16>(HwRead16(addr) & ~bits)); }
inline void HwSetBits32(u32 addr, u32 bits) { HwWrite32(addr, HwRead32(addr) | bits); }
inline void HwClearBits32(u32 addr, u32 bits) { HwWrite32(addr, HwRead32(addr) & ~bits); }

// PowerPC 850 memory controller, relative to the internal register base (IMMR & 0xFFFF0000).
enum : u32 {
    PPC_BR0_OFFSET = 0x100,
    PPC_OR0_OFFSET = 0x104,
    PPC_BR3_OFFSET = 0x118,
    PPC_OR3_OFFSET = 0x11C,
};
// CPM timer 1 counter; the sequencer reset pulse is timed on it at its fixed address.
enum : u32 { PPC_TCN1_ADDR = 0xFA20099C };
