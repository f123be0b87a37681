#include "bbm/codes/BinaryGaloisField.h"

void SymbolsPackLsbFirst(const u32* symbols, size_t count, u32 bits, u8* out, size_t outBytes) {
    if (out == nullptr) return;
    if (symbols == nullptr || bits > 32) count = 0;
    const u64 mask = (static_cast<u64>(1) << bits) - 1u;
    u64 acc = 0;       // stream bits not yet written, the oldest in bit 0
    u32 accBits = 0;
    size_t next = 0;   // next symbol to take
    for (size_t b = 0; b < outBytes; ++b) {
        while (accBits < 8 && next < count) {
            acc |= (symbols[next++] & mask) << accBits;
            accBits += bits;
        }
        out[b] = static_cast<u8>(acc);
        acc >>= 8;
        accBits = accBits > 8 ? accBits - 8 : 0;
    }
}
