// CPU time of a whole program-and-verify job as `nandprog run` drives it: a 1024-block image
// into four sockets with the default operations (erase, blank check, program, verify), framed by
// loading, Initialize, power-up with its bad-block scan, power-down and the destroy request; on
// the standard and on the sequencer path. The target is below 10 s of CPU for the whole job.
// The counters give each stage's share: power_up_s is everything before the first operation,
// and the last operation's figure includes power-down and the destroy request.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "sim/job/JobRunner.h"

namespace {

constexpr u32 kBlocks = 1024;
constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;

double CpuSeconds(std::clock_t from, std::clock_t to) { return static_cast<double>(to - from) / CLOCKS_PER_SEC; }

void BM_ProgramVerifyJob(benchmark::State& state) {
    sim::JobDescription jobDesc;
    jobDesc.image = BenchData(static_cast<size_t>(kBlocks) * kBlockBytes);
    // No page of the image may carry a bad-block mark (spare word 0).
    for (size_t page = 0; page < jobDesc.image.size(); page += kPageBytes) jobDesc.image[page + 2048] = jobDesc.image[page + 2049] = 0xFF;
    jobDesc.accelerated = state.range(0) != 0;
    jobDesc.features["Bad block handling type"] = 1;  // "Skip Bad Blocks", as in the demo job

    // The runner names each operation before it starts it, and each window as "<op>: blocks ...".
    std::vector<std::pair<std::string, std::clock_t>> starts;
    jobDesc.progress = [&](const std::string& what) {
        if (what.find(':') == std::string::npos) starts.emplace_back(what, std::clock());
    };

    sim::JobRunner runner;
    for (auto _ : state) {
        starts.clear();
        const std::clock_t begun = std::clock();
        const sim::JobResult r = runner.Run(jobDesc);
        const std::clock_t ended = std::clock();
        bool passed = !r.error && r.operations.size() == jobDesc.operations.size() && r.failures.empty();
        for (const auto& op : r.operations) passed = passed && op.code == 0;
        if (!passed || starts.empty()) {
            state.SkipWithError("the job did not pass");
            break;
        }
        state.SetIterationTime(CpuSeconds(begun, ended));
        state.counters["cpu_s"] = CpuSeconds(begun, ended);
        state.counters["power_up_s"] = CpuSeconds(begun, starts.front().second);
        for (size_t i = 0; i < starts.size(); ++i)
            state.counters[starts[i].first + "_s"] =
                CpuSeconds(starts[i].second, i + 1 < starts.size() ? starts[i + 1].second : ended);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(jobDesc.image.size()));
}
BENCHMARK(BM_ProgramVerifyJob)
    ->ArgNames({"sequencer"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
