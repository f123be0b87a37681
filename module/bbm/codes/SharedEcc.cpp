#include "bbm/codes/SharedEcc.h"

#include <cstring>

#include "bbm/codes/HammingParity.h"

u8 ecc_gen[3];

namespace {

constexpr u32 kSectorBytes = 512;
constexpr unsigned kSectorAddressBits = 12;  // 3 column bits, 9 row bits
constexpr u32 kYaffsStreamBytes = 256;

// LP00 sits in bit 0: the pairs start with the first row address bit.
u32 EccGen3Value(const u8* data) {
    const Hamming::Sums s = Hamming::SumsGet(data, kSectorBytes);
    return Hamming::PairsPack(Hamming::EvenParities(s, kSectorAddressBits),
                              Hamming::OddParities(s), 3, kSectorAddressBits);
}

void Store24(u32 v, u8* out) {
    out[0] = static_cast<u8>(v);
    out[1] = static_cast<u8>(v >> 8);
    out[2] = static_cast<u8>(v >> 16);
}

// One stream's parities as the YAFFS code names them.
struct YaffsParities {
    u32 lp;     // XOR of the indices of the odd-parity bytes
    u32 lpInv;  // XOR of the complemented (8-bit) indices of the same bytes
    u32 col;    // bit 0 byte parity, bits 2-7 CP0..CP5
};

YaffsParities YaffsParitiesGet(const u8* d) {
    const Hamming::Sums s = Hamming::SumsGet(d, kYaffsStreamBytes);
    const u32 odd = Hamming::OddParities(s);
    const u32 even = Hamming::EvenParities(s, 11);
    YaffsParities p;
    p.lp = (odd >> 3) & 0xFFu;
    p.lpInv = (even >> 3) & 0xFFu;
    p.col = s.total | (Hamming::PairsPack(even, odd, 0, 3) << 2);
    return p;
}

enum YaffsSource : u8 { kLp, kLpInv, kCol, kZero };
struct YaffsField {
    YaffsSource src;
    u8 bit;
};

// Output bytes 8 to 13, each as four fields from bit 7-6 down to bit 1-0; in every field the
// first stream's bit is the higher one.
constexpr YaffsField kYaffsLayout[6][4] = {
    {{kLpInv, 4}, {kLpInv, 3}, {kLpInv, 2}, {kLpInv, 1}},
    {{kLpInv, 0}, {kCol, 6}, {kCol, 4}, {kCol, 2}},
    {{kLp, 1}, {kLp, 0}, {kCol, 7}, {kCol, 5}},
    {{kCol, 3}, {kLpInv, 7}, {kLpInv, 6}, {kLpInv, 5}},
    {{kZero, 0}, {kZero, 0}, {kLp, 7}, {kLp, 6}},
    {{kLp, 5}, {kLp, 4}, {kLp, 3}, {kLp, 2}},
};

u32 YaffsBit(const YaffsParities& p, YaffsField f) {
    switch (f.src) {
        case kLp: return (p.lp >> f.bit) & 1u;
        case kLpInv: return (p.lpInv >> f.bit) & 1u;
        case kCol: return (p.col >> f.bit) & 1u;
        case kZero: break;
    }
    return 0;
}

}  // namespace

void EccGen3(const u8* data, bool invert) {
    const u32 v = EccGen3Value(data);
    Store24(invert ? ~v : v, ecc_gen);
}

void make_ecc_512(const u8* data) {
    u32 v = EccGen3Value(data);
    // Exchange LP00/LP01 and LP02/LP03 (bits 0/1 and 2/3); the rest keeps the EccGen3 order.
    v = (v & ~0xFu) | ((v & 0x5u) << 1) | ((v & 0xAu) >> 1);
    Store24(v, ecc_gen);
}

void EccGen_S(const u8* data, u8* out) { Store24(~EccGen3Value(data), out); }

int stream_split(const u8* words, u8* a, u8* b) {
    Hamming::WordBitsSplit(words, kSectorBytes / 2, false, a, b);
    return 0;
}

void yaffs_ECCCalculate(const u8* s1, const u8* s2, u8* out) {
    const YaffsParities p1 = YaffsParitiesGet(s1);
    const YaffsParities p2 = YaffsParitiesGet(s2);
    std::memset(out, 0xFF, 16);
    for (unsigned b = 0; b < 6; ++b) {
        u32 v = 0;
        for (unsigned f = 0; f < 4; ++f) {
            const unsigned shift = 6 - 2 * f;
            v |= YaffsBit(p1, kYaffsLayout[b][f]) << (shift + 1);
            v |= YaffsBit(p2, kYaffsLayout[b][f]) << shift;
        }
        out[8 + b] = static_cast<u8>(v);
    }
}

void EccGen_OSA6B(const u8* words, u8* out) {
    u8 oddBits[kSectorBytes / 2];
    u8 evenBits[kSectorBytes / 2];
    stream_split(words, oddBits, evenBits);
    yaffs_ECCCalculate(oddBits, evenBits, out);
}
