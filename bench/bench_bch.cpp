// Throughput of the BCH codes, per sector and per 2048-byte page (four sectors), in bytes the
// code covers per second. Each code's sector is its own input: 512 bytes for the t = 8 table
// encoder, 524 / 520 / 515 bytes for the i.MX and table-partition packings, a 528-byte sector
// (520 covered bytes) for the V310 code; the boot ROM code covers one 2080-byte page only.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <random>
#include <vector>

#include "bbm/codes/Bch13.h"
#include "bbm/codes/BchCore.h"
#include "bbm/codes/BootRomBch.h"
#include "bbm/codes/PjnBch.h"

namespace {

// Runs encode(unit, out) over `units` consecutive units of `unitBytes` (range(0) = units),
// counting `coveredBytes` per unit.
template <typename Encode>
void Units(benchmark::State& state, std::size_t unitBytes, std::size_t coveredBytes,
           Encode encode) {
    const std::size_t units = static_cast<std::size_t>(state.range(0));
    std::vector<u8> data = BenchData(unitBytes * units);
    u8 out[64] = {};
    for (auto _ : state) {
        for (std::size_t u = 0; u < units; ++u) {
            encode(data.data() + u * unitBytes, out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * units * coveredBytes));
}

void BM_Bch8Checks(benchmark::State& state) {
    codeparams cp{};
    decparams dp{};
    initialize_BCH(&cp, &dp);
    Units(state, 512, 512, [&cp](u8* d, u8* out) { bch_compute_checks(&cp, d, out); });
}
BENCHMARK(BM_Bch8Checks)->Arg(1)->Arg(4);

// The same parity through the engine's byte-at-a-time step alone (what the table encoder did
// before it took four bytes a step), for the ratio in the same run: Arg 1 is one 512-byte
// sector, Arg 4 a 2048-byte page.
void BM_Bch8ChecksByteAtATime(benchmark::State& state) {
    Units(state, 512, 512, [](u8* d, u8* out) {
        Bch::Gf2Remainder<104>::Reg r{};
        for (std::size_t i = 0; i < 512; ++i) Bch::kGf13T8Remainder.Feed(r, d[i]);
        Bch::Gf2Remainder<104>::StoreMsbFirst(r, out);
    });
}
BENCHMARK(BM_Bch8ChecksByteAtATime)->Arg(1)->Arg(4);

// The status page's four parities in one call.
void BM_Bch8CalcEccPage(benchmark::State& state) {
    Units(state, 2048, 2048, [](u8* d, u8* out) { CalcECC(d, out); });
}
BENCHMARK(BM_Bch8CalcEccPage)->Arg(1);

void BM_Bch8Mx51(benchmark::State& state) {
    Units(state, kMx51DataBytes, kMx51DataBytes,
          [](u8* d, u8* out) { ECC_Skip_MX51_14BYTE(d, out); });
}
BENCHMARK(BM_Bch8Mx51)->Arg(1)->Arg(4);

void BM_Bch4IMx51(benchmark::State& state) {
    Units(state, kIMx51DataBytes, kIMx51DataBytes,
          [](u8* d, u8* out) { ECC_Skip_iMX51_8BYTE(d, out); });
}
BENCHMARK(BM_Bch4IMx51)->Arg(1)->Arg(4);

void BM_Bch8Ecc13B(benchmark::State& state) {
    Units(state, kEcc13bDataBytes, kEcc13bDataBytes,
          [](u8* d, u8* out) { Ecc_13B_BCH(d, out, kEcc13bDataBytes); });
}
BENCHMARK(BM_Bch8Ecc13B)->Arg(1)->Arg(4);

// In place on the sector, as the scheme calls it.
void BM_PjnV31Sector(benchmark::State& state) {
    Units(state, kV31SectorBytes, 520, [](u8* d, u8*) { make_ecc_512_4bit_v31(d); });
}
BENCHMARK(BM_PjnV31Sector)->Arg(1)->Arg(4);

// The controller's bit-array model of the same code, for comparison.
void BM_PjnV31BitArraySector(benchmark::State& state) {
    BchEccV31 enc;
    enc.BCHECC_Init(4, 512, 16, 8);
    std::vector<char> bits(kV31BitEntries);
    Units(state, kV31SectorBytes, 520, [&](u8* d, u8*) {
        TransferByteToBitStream(d, bits.data());
        enc.BCHECC_Encode(bits.data());
        TransferBitStreamToByte(bits.data(), d);
    });
}
BENCHMARK(BM_PjnV31BitArraySector)->Arg(1);

void BM_BootRomPage(benchmark::State& state) {
    Units(state, kBootRomDataBytes, kBootRomDataBytes,
          [](u8* d, u8* out) { CalBootRomEcc(d, out); });
}
BENCHMARK(BM_BootRomPage)->Arg(1);

}  // namespace
