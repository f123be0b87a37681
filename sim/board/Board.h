// The simulated controller board: processor registers, FPGA and four sockets. The module's
// hardware seam (hwaccess.h) reaches whichever board is installed; a test or the job runner
// installs one for the time it drives the module:
//
//     sim::Board board;
//     board.InsertDevice(0);
//     sim::Board::Installation installed(board);
//     ... run module code ...
//     EXPECT_TRUE(board.Violations().empty());
//
// Socket index i is mask bit i, FPGA DUT i+1 and host socket number 4-i.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "basetypes.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Cpu850.h"
#include "sim/board/Fpga.h"
#include "sim/board/Violations.h"
#include "sim/nand/NandDescription.h"
#include "sim/nand/NandFaults.h"

namespace sim {

class NandDevice;

class Board {
public:
    static constexpr u32 kSockets = sim::Fpga::kSockets;

    // Four empty sockets, none enabled, a standard FPGA (0x0010) on chip select 3.
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // ---- The active board -----------------------------------------------------------------------
    // Process-wide: the module may run on another thread than the one that installs it.
    static void Install(Board* board);  // null: none
    // Inline: every bus access of the module asks for it.
    static Board* Active() { return s_active.load(std::memory_order_acquire); }
    // Installs a board for its lifetime and then puts back the one installed before.
    class Installation {
    public:
        explicit Installation(Board& board);
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        Board* previous_;
    };
    // Seam calls made while no board was installed.
    static std::vector<std::string> UnboardedViolations();
    static void ClearUnboardedViolations();
    static void RecordUnboarded(const char* what, u32 addr);

    // ---- Parts ----------------------------------------------------------------------------------
    sim::Cpu850& Cpu() { return cpu_; }
    sim::Fpga& Fpga() { return fpga_; }
    const sim::Cpu850& Cpu() const { return cpu_; }
    const sim::Fpga& Fpga() const { return fpga_; }

    // ---- Sockets --------------------------------------------------------------------------------
    // Puts a device into the socket (replacing any), unpowered; returns it.
    NandDevice& InsertDevice(u32 socket, NandDescription desc = NandDescription::ThisDevice(),
                             const NandFaults& faults = {});
    void InsertDevice(u32 socket, std::unique_ptr<NandDevice> device);
    void RemoveDevice(u32 socket);
    NandDevice* Device(u32 socket) const;
    void SetSocketPower(u32 socket, bool on);
    void SetAllSocketsPower(bool on);
    // REG_DUT_SEL bit 12+i, at once (the host fails, disables and enables sockets this way).
    void SetSocketEnabled(u32 socket, bool enabled);
    bool SocketEnabled(u32 socket) const { return (fpga_.ActiveDutMask() >> socket) & 1u; }
    // The shortcuts of the FPGA and the devices (runs, bulk transfers, the register fast paths)
    // on or off; they give the same results, records and counts as the full model, which the
    // equivalence checks run against. On by default; devices inserted later follow.
    void UseFastPaths(bool on);

    // ---- Bus --------------------------------------------------------------------------------------
    // What the processor's side of the bus costs in modelled time on the board the device
    // tables were written for: an FPGA access with its wait states, an internal register, and
    // one round of the module's counted pacing loops. The round's length is what makes the
    // tables' poll budgets cover the datasheet's longest busy times (500 program polls of 10
    // rounds: 810 us against tPROG 700 us; 3000 erase polls of 100 rounds: 45 ms against tBERS
    // 10 ms; 300 read polls: 486 us against tR 25 us).
    static constexpr u64 kFpgaAccessNs = 120;
    static constexpr u64 kImmrAccessNs = 40;
    static constexpr u64 kSpinRoundNs = 150;

    u8 Read8(u32 addr);
    u16 Read16(u32 addr) {
        ++clock_.ticks;
        if (addr == kGangPortAddr) {
            clock_.ns += kFpgaAccessNs;
            return fpga_.GangRead();
        }
        return static_cast<u16>(Access(addr, Width::W16, false, 0));
    }
    u32 Read32(u32 addr) {
        ++clock_.ticks;
        if (const u32* cell = fpga_.FastRamWord(addr - kFpgaBase, false)) {
            clock_.ns += kFpgaAccessNs;
            return *cell;
        }
        // The sequencer's status, polled for every transfer's end.
        if (addr == kSmControlAddr && fpga_.SmStatusFast()) {
            clock_.ns += kFpgaAccessNs;
            return fpga_.SmStatusRead();
        }
        return Access(addr, Width::W32, false, 0);
    }
    void Write8(u32 addr, u8 value);
    void Write16(u32 addr, u16 value) {
        ++clock_.ticks;
        if (addr == kGangPortAddr) {
            clock_.ns += kFpgaAccessNs;
            fpga_.GangWrite(value);
        } else if (addr == kCmpDataAddr && fpga_.FastPaths()) {
            // The expected value of every compared word: a plain register with nothing to check.
            clock_.ns += kFpgaAccessNs;
            fpga_.CmpDataWrite(value);
        } else {
            Access(addr, Width::W16, true, value);
        }
    }
    void Write32(u32 addr, u32 value) {
        ++clock_.ticks;
        if (u32* cell = fpga_.FastRamWord(addr - kFpgaBase, true)) {
            clock_.ns += kFpgaAccessNs;
            *cell = value;
        } else {
            Access(addr, Width::W32, true, value);
        }
    }
    // The processor's counted pacing loops: time passes.
    void Spin(u32 rounds) {
        clock_.ticks += rounds;
        clock_.polls += rounds;
        clock_.ns += rounds * kSpinRoundNs;
    }
    u64 Ticks() const { return clock_.ticks; }
    // Modelled time since the board was made.
    u64 Nanoseconds() const { return clock_.ns; }
    const SimClock& Clock() const { return clock_; }

    // ---- Violations -----------------------------------------------------------------------------
    // The board's own and every device's (prefixed "socket i: ").
    std::vector<std::string> Violations() const;
    // What the devices did that datasheets forbid but a format may do on purpose (prefixed
    // "socket i: ").
    std::vector<std::string> Warnings() const;
    void ClearViolations();

private:
    static inline std::atomic<Board*> s_active{nullptr};
    u32 Access(u32 addr, Width w, bool write, u32 value);

    ViolationLog log_;
    SimClock clock_;
    sim::Cpu850 cpu_;
    sim::Fpga fpga_;
    std::array<std::unique_ptr<NandDevice>, kSockets> devices_;
};

}  // namespace sim
