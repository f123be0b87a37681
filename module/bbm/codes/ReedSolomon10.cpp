#include "bbm/codes/ReedSolomon10.h"

Rs10Code::Rs10Code()
    : m_field(kDegree), m_generator(RsGeneratorMake<kParitySymbols>(m_field)) {}

bool Rs10Code::Encode(const u8* buf, size_t bufBytes, size_t offset, u8* code) const {
    if (buf == nullptr || code == nullptr) return false;
    if (offset > bufBytes || bufBytes - offset < kDataBytes) return false;
    const u8* data = buf + offset;
    // Long division by the monic generator, one data symbol at a time from the top: s[i] is
    // the coefficient of x^i of the running remainder.
    u32 s[kParitySymbols] = {};
    for (size_t j = 0; j < kDataBytes; ++j) {
        const u32 f = data[j] ^ s[kParitySymbols - 1];
        for (u32 i = kParitySymbols - 1; i > 0; --i) {
            s[i] = s[i - 1] ^ (f == 0 ? 0u : m_field.Multiply(f, m_generator[i]));
        }
        s[0] = f == 0 ? 0u : m_field.Multiply(f, m_generator[0]);
    }
    SymbolsPackLsbFirst(s, kParitySymbols, kDegree, code, kCodeBytes);
    return true;
}
