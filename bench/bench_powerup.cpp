// The device cycle's fixed cost: a power-up of four sockets scans all 8192 blocks of each device
// for bad-block marks (two mark pages a block, an ID check before each block) after the 256 ID
// reads of the safety check. It should cost well under a second of CPU. Each iteration is a
// whole job without operations (load, Initialize, power-up, power-down, destroy), so the figure
// is an upper bound of the power-up; the second benchmark adds the power-down re-scan.
#include <benchmark/benchmark.h>

#include "sim/job/JobRunner.h"

namespace {

constexpr u32 kDeviceBlocks = 8192;
constexpr u32 kSockets = 4;

sim::JobDescription PowerCycleJob(bool rescan) {
    sim::JobDescription jobDesc;
    jobDesc.operations.clear();
    jobDesc.features["Bad block handling type"] = 0x01;
    jobDesc.features["Check BB Marker In DataFile"] = rescan ? 1 : 0;
    // A few factory bad blocks, so the scan reports something on every socket.
    for (u32 i = 0; i < kSockets; ++i) {
        sim::FactoryBadBlock b;
        b.block = 100 + 7 * i;
        jobDesc.socketSetups[i].faults.badBlocks = {b};
    }
    return jobDesc;
}

void RunCycles(benchmark::State& state, bool rescan) {
    const sim::JobDescription jobDesc = PowerCycleJob(rescan);
    sim::JobRunner runner;
    for (auto _ : state) {
        const sim::JobResult r = runner.Run(jobDesc);
        if (r.error || r.failed) state.SkipWithError("the power cycle did not pass");
        benchmark::DoNotOptimize(r.eventLog.size());
    }
    const double scans = rescan ? 2.0 : 1.0;
    state.counters["blocks/s"] = benchmark::Counter(scans * kDeviceBlocks * kSockets * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_PowerUpFourSocketsFullScan(benchmark::State& state) { RunCycles(state, false); }
void BM_PowerUpAndDownFourSocketsTwoScans(benchmark::State& state) { RunCycles(state, true); }

BENCHMARK(BM_PowerUpFourSocketsFullScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PowerUpAndDownFourSocketsTwoScans)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
