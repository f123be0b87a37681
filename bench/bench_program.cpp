// CPU time of the program operation of a four-socket job on the simulated board, per megabyte
// of image programmed (into each of the four sockets), on the standard and on the sequencer
// path. Only the Program calls are timed: power-up, its scan and the power-down are not.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "sim/job/JobRunner.h"

namespace {

constexpr u32 kBlockBytes = 64 * 2112;

// Random data with the bad-block mark word (spare word 0) of every page left at 0xFFFF.
std::vector<u8> Image(u32 blocks) {
    std::vector<u8> image = BenchData(static_cast<size_t>(blocks) * kBlockBytes);
    for (size_t page = 0; page < image.size(); page += 2112) image[page + 2048] = image[page + 2049] = 0xFF;
    return image;
}

void BM_ProgramJob(benchmark::State& state) {
    const u32 blocks = static_cast<u32>(state.range(0));
    sim::JobDescription jobDesc;
    jobDesc.image = Image(blocks);
    jobDesc.accelerated = state.range(1) != 0;
    jobDesc.features["Bad block handling type"] = 1;
    // The ID check after the program only marks where the timed part ends.
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::IdCheck};
    std::clock_t started = 0;
    double cpuSeconds = 0;
    jobDesc.progress = [&](const std::string& what) {
        if (what == "program") started = std::clock();
        if (what == "id_check") cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    };

    sim::JobRunner runner;
    double total = 0;
    for (auto _ : state) {
        const sim::JobResult r = runner.Run(jobDesc);
        if (r.error || r.operations.empty() || r.operations[0].code != 0 || !r.failures.empty()) {
            state.SkipWithError("the program job did not pass");
            break;
        }
        state.SetIterationTime(cpuSeconds);
        total += cpuSeconds;
    }
    const double megabytes = static_cast<double>(jobDesc.image.size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(jobDesc.image.size()));
    if (state.iterations() > 0)
        state.counters["cpu_ms_per_MB"] = 1000.0 * total / static_cast<double>(state.iterations()) / megabytes;
}
BENCHMARK(BM_ProgramJob)
    ->ArgNames({"blocks", "sequencer"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
