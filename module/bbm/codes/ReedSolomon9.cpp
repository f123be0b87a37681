#include "bbm/codes/ReedSolomon9.h"

#include "bbm/codes/BinaryGaloisField.h"

namespace {

constexpr u32 kDegree = 9;
// Nonzero elements of the field; the powers of alpha repeat with this period.
constexpr u32 kOrder = (1u << kDegree) - 1u;
constexpr u32 kSymbolMask = kOrder;

constexpr BinaryGaloisField kField(kDegree);

// alpha^i for i = 0 .. N - 1; the powers repeat with period 511, so alpha^511 is 1 again.
template <size_t N>
constexpr std::array<u32, N> AntilogMake() {
    std::array<u32, N> t{};
    for (u32 i = 0; i < t.size(); ++i) t[i] = kField.Exp(i % kOrder);
    return t;
}

// The field's own log table marks 0 with 1; this code's table keeps 0 for it.
constexpr std::array<u32, 512> LogMake() {
    std::array<u32, 512> t{};
    for (u32 v = 1; v < t.size(); ++v) t[v] = kField.Log(v);
    return t;
}

constexpr std::array<u32, kRs9ParitySymbols> GeneratorLogMake() {
    const auto g = RsGeneratorMake<kRs9ParitySymbols>(kField);
    std::array<u32, kRs9ParitySymbols> t{};
    for (u32 j = 0; j < t.size(); ++j) t[j] = kField.Log(g[j]);
    return t;
}

// Evaluated here, so that the tables are fixed data built before the module runs.
constexpr std::array<u32, 512> kAntilog = AntilogMake<512>();
// The encoder's antilog table spans two periods, so that the sum of two exponents indexes it
// directly.
constexpr std::array<u32, 2 * kOrder> kAntilogTwice = AntilogMake<2 * kOrder>();
constexpr std::array<u32, 512> kLog = LogMake();
constexpr std::array<u32, kRs9ParitySymbols> kGeneratorLog = GeneratorLogMake();

// alpha^e for e = 0 .. 2 * kOrder - 1 (a sum of two exponents).
inline u32 AlphaPower(u32 e) { return kAntilogTwice[e]; }

// Symbol k of the inverted message: stream bits 9k .. 9k + 8, that is byte k + k / 8 from bit
// k mod 8 on. The last symbol has only the 3 top bits of the last byte.
inline u32 SymbolGet(const u8* msg, u32 k) {
    const size_t at = k + k / 8;
    const u32 high = at + 1 < kRs9MessageBytes ? msg[at + 1] : 0xFFu;
    const u32 pair = static_cast<u32>(msg[at]) | (high << 8);
    return (~pair >> (k % 8)) & kSymbolMask;
}

// Remainder registers r[0 .. 7] (r[i] the coefficient of x^i) of the inverted 519-byte message
// times x^8, divided by the generator.
void RemainderGet(const u8* msg, u32 r[kRs9ParitySymbols]) {
    const std::array<u32, kRs9ParitySymbols>& g = kRs9GeneratorLog;
    u32 r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0;
    constexpr u32 kSymbols = (kRs9MessageBytes * 8 + kDegree - 1) / kDegree;  // 462
    for (u32 k = 0; k < kSymbols; ++k) {
        const u32 f = SymbolGet(msg, k) ^ r7;
        if (f == 0) {
            r7 = r6, r6 = r5, r5 = r4, r4 = r3, r3 = r2, r2 = r1, r1 = r0, r0 = 0;
            continue;
        }
        // f = 1 has the log 511, not 0: only the zero element is skipped.
        const u32 l = gf2dec[f];
        r7 = r6 ^ AlphaPower(l + g[7]);
        r6 = r5 ^ AlphaPower(l + g[6]);
        r5 = r4 ^ AlphaPower(l + g[5]);
        r4 = r3 ^ AlphaPower(l + g[4]);
        r3 = r2 ^ AlphaPower(l + g[3]);
        r2 = r1 ^ AlphaPower(l + g[2]);
        r1 = r0 ^ AlphaPower(l + g[1]);
        r0 = AlphaPower(l + g[0]);
    }
    r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3, r[4] = r4, r[5] = r5, r[6] = r6, r[7] = r7;
}

// Packs parity[2n - 1] down to parity[0], 9 bits each, into 9n/4 bytes and stores them
// inverted at out; n is 0 .. 4.
void ParityStore(const u32* parity, u32 n, u8* out) {
    u32 ordered[kRs9ParitySymbols];
    for (u32 i = 0; i < 2 * n; ++i) ordered[i] = parity[2 * n - 1 - i];
    const size_t bytes = kDegree * n / 4;
    SymbolsPackLsbFirst(ordered, 2 * n, kDegree, out, bytes);
    for (size_t j = 0; j < bytes; ++j) out[j] = static_cast<u8>(~out[j]);
}

}  // namespace

const std::array<u32, 512> dec2gf = kAntilog;
const std::array<u32, 512> gf2dec = kLog;
const std::array<u32, kRs9ParitySymbols> kRs9GeneratorLog = kGeneratorLog;

int calc_ecc(const u8* sector, u8* spare) {
    if (sector == nullptr || spare == nullptr) return -1;
    u32 r[kRs9ParitySymbols];
    RemainderGet(sector, r);
    ParityStore(r, kRs9ParitySymbols / 2, spare + 7);
    return 0;
}

int calc_spare(char flag, int n, const u32* parity, u8* page) {
    constexpr int kMaxN = static_cast<int>(kRs9ParitySymbols / 2);
    if (n < 0 || n > kMaxN || parity == nullptr || page == nullptr) return -1;
    if (flag == 0) ParityStore(parity, static_cast<u32>(n), page + kRs9MessageBytes);
    return 0;
}

int Rs9SectorCode(const u8* buf, size_t bufBytes, size_t offset, u8* code) {
    if (buf == nullptr || code == nullptr) return -1;
    if (offset > bufBytes || bufBytes - offset < kRs9MessageBytes) return -1;
    u32 r[kRs9ParitySymbols];
    RemainderGet(buf + offset, r);
    ParityStore(r, kRs9ParitySymbols / 2, code);
    return 0;
}
