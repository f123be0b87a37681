// Throughput of the simulated board on the module's inner loops: gang page programs and
// compares of four sockets through the hardware seam, sequencer page programs, and the block
// RAM self-test pattern. A full 64-page block of four sockets should program in well under a
// millisecond of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "byteorder.h"
#include "hwaccess.h"
#include "sim/board/Board.h"
#include "sim/board/BusCycles.h"
#include "sim/nand/NandDevice.h"

namespace {

namespace cy = sim::cycles;

constexpr u32 kPageWords = 1056;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kSockets = 4;

struct FourSockets {
    FourSockets() : installed(board) {
        for (u32 i = 0; i < kSockets; ++i) {
            board.InsertDevice(i, sim::NandDescription::ThisDevice(sim::NandTiming::Fast()));
            board.SetSocketPower(i, true);
            board.SetSocketEnabled(i, true);
        }
        board.Fpga().SetHostPinLevel(8, 0);
    }
    sim::Board board;
    sim::Board::Installation installed;
};

// The status polls of a result call, bounded like the module's.
void AwaitSequencer() {
    for (u32 i = 0; i < 1000 && (HwRead32(sim::kSmControlAddr) & 0xFF); ++i) {
    }
}

std::vector<u16> Page() {
    std::vector<u16> w(kPageWords);
    for (u32 i = 0; i < kPageWords; ++i) w[i] = static_cast<u16>(i * 0x0101u ^ 0x5AA5u);
    return w;
}

void Rows(u32 block, u32 page, u32 rows[4]) {
    for (u32 s = 0; s < kSockets; ++s) rows[s] = (block + s) * kPagesPerBlock + page;
}

void BM_GangBlockProgram(benchmark::State& state) {
    FourSockets b;
    const std::vector<u16> data = Page();
    u32 rows[4];
    for (auto _ : state) {
        for (u32 p = 0; p < kPagesPerBlock; ++p) {
            Rows(100, p, rows);
            benchmark::DoNotOptimize(cy::ProgramPage(rows, data.data(), kPageWords));
        }
        state.PauseTiming();
        Rows(100, 0, rows);
        cy::EraseBlock(rows);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPagesPerBlock * kPageWords * kSockets);
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (!b.board.Violations().empty()) state.SkipWithError(b.board.Violations().front().c_str());
}
BENCHMARK(BM_GangBlockProgram)->Unit(benchmark::kMicrosecond);

void BM_GangPageCompare(benchmark::State& state) {
    FourSockets b;
    const std::vector<u16> data = Page();
    u32 rows[4];
    Rows(200, 7, rows);
    cy::ProgramPage(rows, data.data(), kPageWords);
    HwWrite16(sim::kCmpMaskAddr, 0);
    for (auto _ : state) {
        cy::OpenPage(rows);
        HwWrite16(sim::kCmpMaskAddr, 0);
        benchmark::DoNotOptimize(cy::CompareWords(data.data(), kPageWords));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPageWords * kSockets);
    if (!b.board.Violations().empty()) state.SkipWithError(b.board.Violations().front().c_str());
}
BENCHMARK(BM_GangPageCompare)->Unit(benchmark::kMicrosecond);

// The sequencer path of one block: per page the page into a block-RAM half a 32-bit word at a
// time, the address set, the start and the result polls.
void BM_SequencerBlockProgram(benchmark::State& state) {
    FourSockets b;
    b.board.Fpga().SetVersion(0xF111, 4);
    HwWrite32(sim::kSmCountAddr, 5 | 0x10 | 0x400);
    HwWrite32(sim::kSmSwitchMask0Addr, 0xFFFF);
    HwWrite32(sim::kSmSwitchMask1Addr, 0x38000000);
    std::vector<u8> bytes(kPageWords * 2);
    const std::vector<u16> data = Page();
    for (u32 k = 0; k < kPageWords; ++k) Be16Store(&bytes[2 * k], data[k]);
    u32 rows[4];
    for (auto _ : state) {
        for (u32 p = 0; p < kPagesPerBlock; ++p) {
            const bool second = p & 1;
            const u32 half = second ? sim::kSmBram2Addr : sim::kSmBramAddr;
            for (u32 k = 0; k < bytes.size(); k += 4) HwWrite32(half + k, Be32Load(&bytes[k]));
            Rows(300, p, rows);
            for (u32 c = 0; c < 5; ++c) {
                u32 word = 0;
                for (u32 s = 0; c >= 2 && s < kSockets; ++s) word |= ((rows[s] >> (8 * (c - 2))) & 0xFFu) << (8 * s);
                HwWrite32(sim::kSmAddrRamAddr + (second ? 0x20 : 0) + 4 * c, word);
            }
            AwaitSequencer();
            HwWrite32(sim::kSmStartAddrAddr, kPageWords | (second ? 0x20000000 | 0x1000u << 16 : 0));
            HwWrite32(sim::kSmControlAddr, 0x100);
        }
        AwaitSequencer();
        state.PauseTiming();
        HwWrite32(sim::kSmSwitchMask1Addr, 0);
        Rows(300, 0, rows);
        cy::EraseBlock(rows);
        HwWrite32(sim::kSmSwitchMask1Addr, 0x38000000);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPagesPerBlock * kPageWords * kSockets);
    if (!b.board.Violations().empty()) state.SkipWithError(b.board.Violations().front().c_str());
}
BENCHMARK(BM_SequencerBlockProgram)->Unit(benchmark::kMicrosecond);

// One round of the block-RAM self-test's first phase: every word written and read back.
void BM_BramPattern(benchmark::State& state) {
    FourSockets b;
    b.board.Fpga().SetVersion(0xF111, 4);
    u32 round = 0;
    for (auto _ : state) {
        for (u32 k = 0; k < 2048; ++k) HwWrite32(sim::kSmBramAddr + 4 * k, k * round);
        u32 bad = 0;
        for (u32 k = 0; k < 2048; ++k) bad |= HwRead32(sim::kSmBramAddr + 4 * k) ^ (k * round);
        benchmark::DoNotOptimize(bad);
        ++round;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_BramPattern);

}  // namespace
