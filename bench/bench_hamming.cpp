// Throughput of the Hamming sector codes over one 512-byte sector and over a 2048-byte page
// (four sectors), in bytes of data encoded per second.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <random>
#include <vector>

#include "bbm/codes/ImxSpareEcc.h"
#include "bbm/codes/MonahansEcc.h"
#include "bbm/codes/MtkEcc.h"
#include "bbm/codes/SharedEcc.h"
#include "bbm/codes/XsrEcc.h"

namespace {

// Runs `encode(sector, out)` over every 512-byte sector of a buffer of state.range(0) bytes.
template <typename Encode>
void SectorCode(benchmark::State& state, Encode encode) {
    // Arg gives the buffer size and must be a multiple of 512: the loop advances by whole sectors,
    // so a shorter tail would still be handed to encode as a full one.
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::vector<u8> data = BenchData(bytes);
    u8 out[16] = {};
    for (auto _ : state) {
        // For 2048 bytes the offsets are 0, 512, 1024 and 1536. Each call reuses out, so
        // DoNotOptimize sits inside the loop to keep every sector's result alive.
        for (std::size_t off = 0; off < bytes; off += 512) {
            encode(data.data() + off, out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// EccGen3 takes no output buffer; copying the first element of ecc_gen makes out depend on the
// call.
void EccGen3Plain(const u8* d, u8* out) {
    EccGen3(d, false);
    out[0] = ecc_gen[0];
}
void MakeEcc512(const u8* d, u8* out) {
    make_ecc_512(d);
    out[0] = ecc_gen[0];
}
void OsaCode(const u8* d, u8* out) { EccGen_OSA6B(d, out); }
// Only the low 8 bits of the returned code survive the cast, enough to keep the call from being
// dropped.
void ImxSector(const u8* d, u8* out) { out[0] = static_cast<u8>(make_ecc_512byte(d)); }
void MtkGetEccVal(const u8* d, u8* out) { MtkEcc::GetECCVal(d, out); }
// Two 256-byte calls make up one sector, so the byte count matches the other codes. The second
// code starts at out + 3.
void MtkEcc256Halves(const u8* d, u8* out) {
    MtkEcc::make_ecc_256_ECC2(out, d);
    MtkEcc::make_ecc_256_ECC2(out + 3, d + 256);
}
void Xsr16(const u8* d, u8* out) { XsrEcc::GetECC(d, out, 2); }
void Monahans16(const u8* d, u8* out) { ECC_Monahans_6BYTE(d, out, 2); }

}  // namespace

// The second argument only names the case in the report; the third is passed to SectorCode as
// encode.
BENCHMARK_CAPTURE(SectorCode, EccGen3, EccGen3Plain)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, make_ecc_512, MakeEcc512)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, EccGen_OSA6B, OsaCode)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, ImxSpare_make_ecc_512byte, ImxSector)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, Mtk_GetECCVal, MtkGetEccVal)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, Mtk_make_ecc_256_ECC2, MtkEcc256Halves)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, Xsr_GetECC, Xsr16)->Arg(512)->Arg(2048);
BENCHMARK_CAPTURE(SectorCode, ECC_Monahans_6BYTE, Monahans16)->Arg(512)->Arg(2048);
