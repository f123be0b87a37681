// CPU time of a whole program-and-verify job as `nandprog run` drives it: a 1024-block image
// into four sockets with the default operations (erase, blank check, program, verify), framed by
// loading, Initialize, power-up with its bad-block scan, power-down and the destroy request; on
// the standard and on the sequencer path, with the "fast" busy times, so that what is measured is
// the stand-in's cost per bus cycle and not the number of status polls.
//
// In the same run it measures a baseline that moves the job's volume with the library's own
// loops into fresh buffers (a memset for what the blank check reads, a memcpy for what the
// program writes, a memcmp for what the verify compares, four sockets each), and reports the job's
// CPU as a multiple of it (ratio): machine load cancels out. Targets: at most 4x on the standard
// path and 3x on the sequencer path. peak_rss_mb is the peak during the job (reset before it);
// rss_budget_mb the image, the devices' programmed blocks and 64 MB.
// The counters give each stage's share: power_up_s is everything before the first operation,
// and the last operation's figure includes power-down and the destroy request.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "sim/job/JobRunner.h"
#include "sim/nand/NandDevice.h"

namespace {

constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;
constexpr u32 kSockets = 4;
constexpr double kMb = 1024.0 * 1024.0;

double CpuSeconds(std::clock_t from, std::clock_t to) { return static_cast<double>(to - from) / CLOCKS_PER_SEC; }

// The process's peak resident size is reset before each job (Linux: "5" to clear_refs), so
// that an earlier benchmark's job or baseline does not stand in this one's figure; where the
// reset is refused, the figure is the peak since the process started (an upper bound).
void ResetPeakRss() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double PeakRssMb() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return static_cast<double>(kb) * 1024.0 / kMb;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0 / kMb;
}

// The job's volume moved by memset, memcpy and memcmp into buffers fresh from the system, as
// the devices' storage is; CPU seconds.
double Baseline(const std::vector<u8>& image) {
    const size_t bytes = image.size() * kSockets;
    const std::clock_t begun = std::clock();
    {
        std::unique_ptr<u8[]> blank(new u8[bytes]);
        std::memset(blank.get(), 0xFF, bytes);
        benchmark::DoNotOptimize(blank.get());
        std::unique_ptr<u8[]> programmed(new u8[bytes]);
        for (u32 s = 0; s < kSockets; ++s) std::memcpy(programmed.get() + s * image.size(), image.data(), image.size());
        int differ = 0;
        for (u32 s = 0; s < kSockets; ++s) differ |= std::memcmp(programmed.get() + s * image.size(), image.data(), image.size());
        benchmark::DoNotOptimize(differ);
    }
    return CpuSeconds(begun, std::clock());
}

void BM_ProgramVerifyJob(benchmark::State& state) {
    sim::JobDescription jobDesc;
    jobDesc.image = BenchData(static_cast<size_t>(state.range(1)) * kBlockBytes);
    // No page of the image may carry a bad-block mark (spare word 0).
    for (size_t page = 0; page < jobDesc.image.size(); page += kPageBytes) jobDesc.image[page + 2048] = jobDesc.image[page + 2049] = 0xFF;
    jobDesc.accelerated = state.range(0) != 0;
    jobDesc.device.timing = sim::NandTiming::Fast();
    jobDesc.features["Bad block handling type"] = 1;  // "Skip Bad Blocks", as in the demo job

    // The runner names each operation before it starts it, and each window as "<op>: blocks ...".
    std::vector<std::pair<std::string, std::clock_t>> starts;
    jobDesc.progress = [&](const std::string& what) {
        if (what.find(':') == std::string::npos) starts.emplace_back(what, std::clock());
    };

    for (auto _ : state) {
        sim::JobRunner runner;
        starts.clear();
        ResetPeakRss();
        const std::clock_t begun = std::clock();
        const sim::JobResult r = runner.Run(jobDesc);
        const std::clock_t ended = std::clock();
        bool passed = !r.error && r.operations.size() == jobDesc.operations.size() && r.failures.empty();
        for (const auto& op : r.operations) passed = passed && op.code == 0;
        if (!passed || starts.empty()) {
            state.SkipWithError("the job did not pass");
            break;
        }
        const double cpu = CpuSeconds(begun, ended);
        state.SetIterationTime(cpu);
        state.counters["cpu_s"] = cpu;
        state.counters["power_up_s"] = CpuSeconds(begun, starts.front().second);
        for (size_t i = 0; i < starts.size(); ++i)
            state.counters[starts[i].first + "_s"] =
                CpuSeconds(starts[i].second, i + 1 < starts.size() ? starts[i + 1].second : ended);
        u64 programmedBlocks = 0;
        for (u32 s = 0; s < kSockets; ++s) programmedBlocks += runner.GetBoard().Device(s)->ProgrammedBlocks().size();
        state.counters["peak_rss_mb"] = PeakRssMb();
        state.counters["rss_budget_mb"] =
            static_cast<double>(jobDesc.image.size() + programmedBlocks * kBlockBytes) / kMb + 64.0;
        state.counters["gang_cycles_m"] =
            static_cast<double>(runner.GetBoard().Fpga().Stats().gangReads + runner.GetBoard().Fpga().Stats().gangWrites) / 1e6;
        const double baseline = Baseline(jobDesc.image);
        state.counters["baseline_s"] = baseline;
        state.counters["ratio"] = cpu / baseline;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(jobDesc.image.size()));
}
// 1024 blocks for the figures; 32 for instruction counts under callgrind.
BENCHMARK(BM_ProgramVerifyJob)
    ->ArgNames({"sequencer", "blocks"})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Args({0, 32})
    ->Args({1, 32})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
