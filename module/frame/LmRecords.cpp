// The two records the host reads out of the load module without running it.
#include <array>

#include "frame/LmModule.h"

namespace {

template <std::size_t N>
struct Bytes {
    u8 b[N] = {};
    std::size_t len = 0;  // write position

    constexpr void Put(const char* s) {
        for (; *s && len < N; ++s) b[len++] = static_cast<u8>(*s);
    }
    constexpr void PutBe32(std::size_t at, u32 v) {
        b[at] = static_cast<u8>(v >> 24);
        b[at + 1] = static_cast<u8>(v >> 16);
        b[at + 2] = static_cast<u8>(v >> 8);
        b[at + 3] = static_cast<u8>(v);
    }
};

// The identity the host knows this algorithm by; also the main process's name.
#define LM_IDENTITY "51A7B3AD"

constexpr Bytes<kLmConfigurationBytes> BuildConfiguration() {
    Bytes<kLmConfigurationBytes> r{};
    Bytes<kLmSettingsAreaBytes> text{};
    text.Put("OSE_LM_IDENTITY=" LM_IDENTITY "\n");
    text.Put("OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n");
    text.Put("OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n");
    text.Put("OSE_LM_POOL_SIZE=0x8000\n");
    text.Put("OSE_LM_SUPERVISOR_MODE=YES\n");
    text.Put("OSE_LM_MAIN_NAME=" LM_IDENTITY "\n");
    text.Put("OSE_LM_MAIN_STACK_SIZE=0x1000\n");
    text.Put("OSE_LM_MAIN_PRIORITY=20\n");
    r.PutBe32(0x00, kLmConfigMagic);
    r.PutBe32(0x04, kLmSettingsAreaBytes);
    r.PutBe32(0x08, static_cast<u32>(text.len));
    // 0x14 holds the record's own load address on the target, where it is a 32-bit link-time
    // value; a 64-bit position-independent host build has none, and the module never reads it.
    r.len = 0x24;
    r.Put("OSE load module");
    for (std::size_t i = 0; i < text.len; ++i) r.b[0x44 + i] = text.b[i];
    return r;
}

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr const char kMonthAbbrev[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

constexpr int MonthIndex(const char* date) {
    for (int m = 0; m < 12; ++m)
        if (date[0] == kMonthAbbrev[3 * m] && date[1] == kMonthAbbrev[3 * m + 1] && date[2] == kMonthAbbrev[3 * m + 2])
            return m;
    return 0;
}

// A value produced by the build for the host: a digest of the build's date, time and compiler,
// spread over 44 hexadecimal digits. It is not a secret and signs nothing.
constexpr void PutSignature(Bytes<kAlgoSignatureSectionBytes>& r, const char* seed) {
    u64 h = 1469598103934665603ull;
    for (const char* s = seed; *s; ++s) h = (h ^ static_cast<u8>(*s)) * 1099511628211ull;
    const char hex[] = "0123456789ABCDEF";
    char digits[45] = {};
    for (int i = 0; i < 44; ++i) {
        h = (h ^ static_cast<u64>(i)) * 1099511628211ull;
        digits[i] = hex[(h >> 59) & 0xF];
    }
    r.Put(digits);
}

#define LM_COMPILER "GCC " __VERSION__

constexpr Bytes<kAlgoSignatureSectionBytes> BuildSignature() {
    Bytes<kAlgoSignatureSectionBytes> r{};
    r.Put("Quorvane Corporation Algorithm");
    r.len = 40;
    r.Put("OS=OSE 4.3.1\n");
    r.Put("Compiler=" LM_COMPILER "\n");
    const char* date = __DATE__;  // "Mmm dd yyyy", the day padded with a blank
    r.Put("Builddate=");
    r.Put(kMonths[MonthIndex(date)]);
    char day[5] = {' ', date[4] == ' ' ? '0' : date[4], date[5], ' ', 0};
    r.Put(day);
    char year[6] = {date[7], date[8], date[9], date[10], ' ', 0};
    r.Put(year);
    r.Put(__TIME__ "\n");
    r.Put("Encryption=1\n");
    r.Put("Signature=");
    PutSignature(r, __DATE__ " " __TIME__ " " LM_COMPILER);
    // Keep the record inside its 1040 bytes whatever the compiler's name is.
    for (std::size_t i = kAlgoSignatureBytes; i < kAlgoSignatureSectionBytes; ++i) r.b[i] = 0;
    return r;
}

template <std::size_t N>
constexpr std::array<u8, N> ToArray(const Bytes<N>& b) {
    std::array<u8, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = b.b[i];
    return a;
}

}  // namespace

__attribute__((section(".lm_configuration"), used)) constexpr std::array<u8, kLmConfigurationBytes>
    lm_configuration = ToArray(BuildConfiguration());
__attribute__((section(".algo_signature"), used)) constexpr std::array<u8, kAlgoSignatureSectionBytes>
    algo_signature = ToArray(BuildSignature());
