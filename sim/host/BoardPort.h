// What the host stand-in needs of the board: socket gating, supplies and the pins the host
// drives. The job runner connects it to the simulated board; unit tests may leave it out.
#pragma once
#include "basetypes.h"
#include "sim/nand/NandFaults.h"

namespace sim {

class BoardPort {
public:
    virtual ~BoardPort() = default;
    // Socket index i (0..3) takes part in bus cycles or not (REG_DUT_SEL bits 12-15).
    virtual void SocketGate(unsigned index, bool enabled) = 0;
    // Supplies in force; all zero = off.
    virtual void SuppliesApply(u16 level1, u16 level2, u16 level3) = 0;
    virtual void HostPinLevel(u32 pin, u32 level) = 0;
    virtual void HostPinMode(u32 pin, u32 mode, u32 idleLevel) = 0;
    virtual void HardwareDefaults() = 0;
    // Bus cycles so far: orders what the host records against what the devices saw.
    virtual u64 BusTicks() const { return 0; }
    // What the device in socket i last did wrong (kAbsent for an empty socket).
    virtual DeviceFault SocketFault(unsigned index) const {
        (void)index;
        return {};
    }
};

}  // namespace sim
