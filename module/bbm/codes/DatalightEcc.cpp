#include "bbm/codes/DatalightEcc.h"

#include "bbm/codes/HammingParity.h"

namespace {

u32 OnesCount(u32 v) {
    u32 n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

// The parity bit that makes the word's parity odd (mode 1) or even, over the other bits.
u32 ParityBit(u32 others, int mode) {
    const bool even = (OnesCount(others) & 1u) == 0;
    return (mode == 1) == even ? 1u : 0u;
}

}  // namespace

bool InsertParityBit(u32& value, int mode, int bit) {
    if (bit < 0 || bit > 31) return false;
    const u32 mask = 1u << bit;
    const u32 others = value & ~mask;
    value = others | (ParityBit(others, mode) << bit);
    return true;
}

bool InsertParityBit(u16& value, int mode, int bit) {
    if (bit < 0 || bit > 15) return false;
    const u32 mask = 1u << bit;
    const u32 others = value & ~mask & 0xFFFFu;
    value = static_cast<u16>(others | (ParityBit(others, mode) << bit));
    return true;
}

u32 DclEccGenerate(const u8* data, u32 count) {
    const Hamming::Sums s = Hamming::SumsGet(data, count);
    // The column parities are linear in the byte, so those of every byte XOR to those of the
    // XOR of all bytes.
    static const u8 kColumnMasks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    u32 columns = 0;
    for (u32 k = 0; k < 6; ++k) columns |= static_cast<u32>(Hamming::kByteParity[s.columns & kColumnMasks[k]]) << k;
    const u32 cp = 0xFFu ^ columns;
    const u32 a = ~s.rowOdd;
    // NOT i over an odd number of bytes flips every bit once more than i does.
    const u32 b = ~(s.rowOdd ^ (s.total ? 0xFFFFFFFFu : 0u));
    const u32 w = static_cast<u32>(Hamming::BitsInterleave(b, a));
    return (w << 6) | (cp & 0x3Fu);
}

void DclEccBytes(u32 code, u8 out[3]) {
    out[0] = static_cast<u8>(code >> 14);
    out[1] = static_cast<u8>(code >> 6);
    out[2] = static_cast<u8>(((code & 0x3Fu) << 2) | 0x03u);
}
