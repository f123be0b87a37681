// Connects the host stand-in's board port to a simulated board: socket gating goes to
// REG_DUT_SEL, the supplies power the sockets, and the host's pins reach the adapter.
#pragma once
#include "sim/board/Board.h"
#include "sim/host/BoardPort.h"
#include "sim/nand/NandDevice.h"

namespace sim {

class BoardHostLink : public BoardPort {
public:
    explicit BoardHostLink(Board& board) : board_(board) {}

    void SocketGate(unsigned index, bool enabled) override { board_.SetSocketEnabled(index, enabled); }
    // The devices run while any supply is in force.
    void SuppliesApply(u16 level1, u16 level2, u16 level3) override {
        board_.SetAllSocketsPower(level1 != 0 || level2 != 0 || level3 != 0);
    }
    void HostPinLevel(u32 pin, u32 level) override { board_.Fpga().SetHostPinLevel(pin, level); }
    void HostPinMode(u32 pin, u32 mode, u32 idleLevel) override { board_.Fpga().SetPinMode(pin, mode, idleLevel); }
    void HardwareDefaults() override { ++hardwareDefaults_; }
    u32 HardwareDefaultsCount() const { return hardwareDefaults_; }
    u64 BusTicks() const override { return board_.Ticks(); }
    DeviceFault SocketFault(unsigned index) const override {
        const NandDevice* d = board_.Device(index);
        return d ? d->LastFault() : DeviceFault::Of(DeviceFault::kAbsent);
    }

private:
    Board& board_;
    u32 hardwareDefaults_ = 0;
};

}  // namespace sim
