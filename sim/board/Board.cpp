/*
 * Routes bus accesses to the simulated FPGA or processor registers and keeps the process-wide
 * pointer to the board in use. An access adds its modelled time to the clock, then goes by address
 * window to the FPGA, to the processor or, if neither takes it, into the violation log. Processor,
 * FPGA and board share that one log and clock. The board owns the devices while the FPGA works
 * through plain pointers to them, so a socket change reaches the FPGA before the old device is
 * destroyed. Calls made with no board installed go to a separate list under a mutex.
 */
#include "sim/board/Board.h"

#include <atomic>
#include <mutex>

#include "sim/nand/NandDevice.h"

namespace sim {

namespace {

std::mutex g_unboardedMutex;
std::vector<std::string> g_unboarded;
}  // namespace

// Processor and FPGA keep references to the log and the clock, so those two members must stay
// declared ahead of them in the class.
Board::Board() : cpu_(log_, clock_), fpga_(log_, clock_) {}

Board::~Board() {
    Board* self = this;
    // Clears the active pointer only if it still names this board; another board installed
    // meanwhile stays. The exchange overwrites its first argument on failure, hence the local copy
    // of `this`.
    s_active.compare_exchange_strong(self, nullptr);
}

void Board::Install(Board* board) { s_active.store(board, std::memory_order_release); }


Board::Installation::Installation(Board& board) : previous_(Active()) { Install(&board); }

// Nested installations unwind in reverse order, and the earlier board must still exist when it is
// put back.
Board::Installation::~Installation() { Install(previous_); }

std::vector<std::string> Board::UnboardedViolations() {
    std::lock_guard<std::mutex> lock(g_unboardedMutex);
    return g_unboarded;
}

void Board::ClearUnboardedViolations() {
    std::lock_guard<std::mutex> lock(g_unboardedMutex);
    g_unboarded.clear();
}

void Board::RecordUnboarded(const char* what, u32 addr) {
    ViolationLog line;
    line.Addf("%s at 0x%08X with no board installed", what, addr);
    std::lock_guard<std::mutex> lock(g_unboardedMutex);
    g_unboarded.push_back(line.Lines().front());
}

// ---- Sockets ---------------------------------------------------------------------------------

NandDevice& Board::InsertDevice(u32 socket, NandDescription desc, const NandFaults& faults) {
    auto device = std::make_unique<NandDevice>(std::move(desc), faults);
    NandDevice& ref = *device;
    InsertDevice(socket, std::move(device));
    return ref;
}

// A null device empties the socket, and an index past the last socket changes nothing.
void Board::InsertDevice(u32 socket, std::unique_ptr<NandDevice> device) {
    if (socket >= kSockets) return;
    if (device) device->UseRuns(fpga_.FastPaths());
    // The FPGA gets the new pointer while the old device still exists; the assignment after it
    // destroys the old one.
    fpga_.AttachDevice(socket, device.get());
    devices_[socket] = std::move(device);
}

void Board::RemoveDevice(u32 socket) {
    if (socket >= kSockets) return;
    fpga_.AttachDevice(socket, nullptr);
    devices_[socket].reset();
}

NandDevice* Board::Device(u32 socket) const { return socket < kSockets ? devices_[socket].get() : nullptr; }

void Board::SetSocketPower(u32 socket, bool on) { fpga_.SetSocketPower(socket, on); }

void Board::SetAllSocketsPower(bool on) {
    for (u32 i = 0; i < kSockets; ++i) fpga_.SetSocketPower(i, on);
}

void Board::SetSocketEnabled(u32 socket, bool enabled) { fpga_.SetSocketEnabled(socket, enabled); }

void Board::UseFastPaths(bool on) {
    fpga_.UseFastPaths(on);
    for (auto& dev : devices_)
        if (dev) dev->UseRuns(on);
}

// ---- Bus -------------------------------------------------------------------------------------

u32 Board::Access(u32 addr, Width w, bool write, u32 value) {
    // Unsigned subtraction makes one comparison test both ends of the window: an address below the
    // base wraps to a huge offset and fails. The tick is counted by the callers, the nanoseconds
    // here, at the internal-register rate for unmapped addresses too.
    const u32 fpgaOffset = addr - kFpgaBase;
    clock_.ns += fpgaOffset < kFpgaWindowSize ? kFpgaAccessNs : kImmrAccessNs;
    if (fpgaOffset < kFpgaWindowSize) {
        u32 read = 0;
        // An access the shortcut refuses falls through to the full model, which does the checks
        // and the recording. For a write `read` is still 0.
        if (write ? fpga_.FastRegWrite(fpgaOffset, w, value) : fpga_.FastRegRead(fpgaOffset, w, read)) return read;
        if (!write) return fpga_.Read(fpgaOffset, w);
        fpga_.Write(fpgaOffset, w, value);
        return 0;
    }
    if (addr - kImmrBase < kImmrWindowSize) {
        u32 result = 0;
        if (write ? cpu_.Write(addr, w, value) : cpu_.Read(addr, w, result)) return result;
        log_.Addf("%u-bit %s at 0x%08X: no processor register of that width there", WidthBits(w),
                  write ? "write" : "read", addr);
        return 0;
    }
    log_.Addf("%u-bit %s at 0x%08X: nothing mapped there", WidthBits(w), write ? "write" : "read", addr);
    return 0;
}

u8 Board::Read8(u32 addr) {
    ++clock_.ticks;
    return static_cast<u8>(Access(addr, Width::W8, false, 0));
}

void Board::Write8(u32 addr, u8 value) {
    ++clock_.ticks;
    Access(addr, Width::W8, true, value);
}

// ---- Violations ------------------------------------------------------------------------------

namespace {
// Each device's lines of one kind, prefixed with its socket, and how many went untold.
template <class Texts, class Count>
void AppendDeviceLines(const std::array<std::unique_ptr<NandDevice>, Board::kSockets>& devices, Texts texts,
                       Count count, std::vector<std::string>& all) {
    for (u32 i = 0; i < Board::kSockets; ++i) {
        const NandDevice* dev = devices[i].get();
        if (!dev) continue;
        const std::string prefix = "socket " + std::to_string(i) + ": ";
        const std::vector<std::string>& lines = (dev->*texts)();
        for (const std::string& line : lines) all.push_back(prefix + line);
        // The count must never be below the number of lines kept, as the difference is unsigned.
        // With 130 counted and 100 kept on socket 2, the last line is "socket 2: 30 more".
        const u64 untold = (dev->*count)() - lines.size();
        if (untold) all.push_back(prefix + std::to_string(untold) + " more");
    }
}
}  // namespace

std::vector<std::string> Board::Violations() const {
    std::vector<std::string> all = log_.Lines();
    AppendDeviceLines(devices_, &NandDevice::Violations, &NandDevice::ViolationCount, all);
    return all;
}

std::vector<std::string> Board::Warnings() const {
    std::vector<std::string> all;
    AppendDeviceLines(devices_, &NandDevice::Warnings, &NandDevice::WarningCount, all);
    return all;
}

// The list of calls made without a board is separate and stays as it is.
void Board::ClearViolations() {
    log_.Clear();
    for (auto& dev : devices_)
        if (dev) dev->ClearViolations();
}

}  // namespace sim
