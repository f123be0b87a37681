// Throughput of the Reed-Solomon sector codes, per 512-byte sector and per 2048-byte page (four
// 528-byte controller sectors, each 512 data bytes and 16 spare bytes). Bytes counted are data
// bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/ReedSolomon9.h"

namespace {

// A page is 4 * 528 = 2112 bytes in memory but counts as 4 * 512 = 2048 in the throughput.
constexpr size_t kSectorBytes = 512;
constexpr size_t kControllerSector = 528;
constexpr size_t kSectorsPerPage = 4;

// The fixed seed yields the same bytes on every run; each byte is the low 8 bits of one generator
// output.
std::vector<u8> RandomBytes(size_t n) {
    std::mt19937 rng(2112);
    std::vector<u8> b(n);
    for (auto& v : b) v = static_cast<u8>(rng());
    return b;
}

void BM_Rs9Sector(benchmark::State& state) {
    // The input is sized by the code's own message length, while the throughput below counts 512
    // bytes per call.
    const std::vector<u8> sector = RandomBytes(kRs9MessageBytes);
    std::array<u8, 16> spare{};
    for (auto _ : state) {
        calc_ecc(sector.data(), spare.data());
        benchmark::DoNotOptimize(spare);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSectorBytes));
}
BENCHMARK(BM_Rs9Sector);

void BM_Rs9Page(benchmark::State& state) {
    const std::vector<u8> page = RandomBytes(kControllerSector * kSectorsPerPage);
    std::array<u8, kRs9CodeBytes> code{};
    for (auto _ : state) {
        for (size_t s = 0; s < kSectorsPerPage; ++s) {
            // The code gets the whole page with its full size and a byte offset, here 0, 528, 1056
            // and 1584, rather than a pointer to the sector. Each sector overwrites the same code
            // buffer.
            Rs9SectorCode(page.data(), page.size(), s * kControllerSector, code.data());
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSectorBytes * kSectorsPerPage));
}
BENCHMARK(BM_Rs9Page);

void BM_Rs10Sector(benchmark::State& state) {
    // Constructed before the timed loop, so any setup cost stays out of the figure.
    const Rs10Code rs;
    const std::vector<u8> sector = RandomBytes(Rs10Code::kDataBytes);
    std::array<u8, Rs10Code::kCodeBytes> code{};
    for (auto _ : state) {
        rs.Encode(sector.data(), sector.size(), 0, code.data());
        benchmark::DoNotOptimize(code);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSectorBytes));
}
BENCHMARK(BM_Rs10Sector);

void BM_Rs10Page(benchmark::State& state) {
    const Rs10Code rs;
    const std::vector<u8> page = RandomBytes(kControllerSector * kSectorsPerPage);
    std::array<u8, Rs10Code::kCodeBytes> code{};
    for (auto _ : state) {
        for (size_t s = 0; s < kSectorsPerPage; ++s) {
            // Same offsets as in BM_Rs9Page, so the two page figures cover equal input and can be
            // compared directly.
            rs.Encode(page.data(), page.size(), s * kControllerSector, code.data());
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSectorBytes * kSectorsPerPage));
}
BENCHMARK(BM_Rs10Page);

}  // namespace
