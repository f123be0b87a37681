#include "bbm/codes/Bch13.h"

#include <cstring>

#include "bbm/codes/BchCore.h"

namespace Bch {

namespace {

using T8 = Gf2Remainder<104>;

constexpr std::array<std::array<u8, 13>, 256> EncodeLutMake() {
    std::array<std::array<u8, 13>, 256> lut{};
    for (unsigned v = 0; v < 256; ++v) {
        const T8::Reg& e = kGf13T8Remainder.Entry(v);
        for (unsigned i = 0; i < 13; ++i) lut[v][i] = T8::RegByte(e, 15 - i);
    }
    return lut;
}

constexpr std::array<std::array<u8, 13>, 256> kEncodeLut = EncodeLutMake();

}  // namespace

const std::array<std::array<u8, 13>, 256> _encode_LUT_data = kEncodeLut;

}  // namespace Bch

namespace {

using Bch::kGf13T4Remainder;
using Bch::kGf13T8Remainder;
using T8 = Bch::Gf2Remainder<104>;
using T4 = Bch::Gf2Remainder<52>;

// Feeds n bytes taken as 16-bit little-endian words, high byte first, every bit complemented:
// the i.MX controller reads its buffer as words and computes over the inverted data, so that
// an erased sector has an erased parity.
template <class Engine>
void FeedWordsComplemented(const Engine& engine, typename Engine::Reg& r, const u8* data, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        engine.Feed(r, static_cast<u8>(~data[i + 1]));
        engine.Feed(r, static_cast<u8>(~data[i]));
    }
}

}  // namespace

int build_bch_encoder(codeparams* cp) {
    if (cp == nullptr) return -1;
    cp->parityBits = 8 * kBch8ParityBytes;
    cp->dataBits = 8 * kBch8DataBytes;
    cp->codeBits = cp->dataBits + cp->parityBits;
    cp->codeBytes = kBch8DataBytes + kBch8ParityBytes;
    cp->dataBytes = kBch8DataBytes;
    cp->parityBytes = kBch8ParityBytes;
    // The generator's 104 low coefficients, x^103 first: the first entry of the table.
    std::memcpy(cp->generator, Bch::_encode_LUT_data[1].data(), 13);
    cp->tableEntries = 256;
    cp->tableEntryBytes = 13;
    cp->bitsPerStep = 8;
    cp->table = Bch::_encode_LUT_data.data();
    return 0;
}

int initialize_BCH(codeparams* cp, decparams* /*dp*/) {
    if (cp == nullptr) return -1;
    cp->m = Bch::kGf13Bits;
    cp->twoT = 16;
    cp->twoTPlus1 = 17;
    cp->t = 8;
    cp->one = 1;
    cp->codeBytesCopy = kBch8DataBytes + kBch8ParityBytes;
    cp->dataBytesCopy = kBch8DataBytes;
    cp->fieldOrder = Bch::kGf13Order;
    return build_bch_encoder(cp);
}

void free_bch_encoder(codeparams* /*cp*/) {}

int bch_compute_checks(const codeparams* cp, const u8* data, u8* parity) {
    // The record's lengths steer the loop; only the one code the table serves is accepted.
    if (cp == nullptr || cp->parityBits != 8u * kBch8ParityBytes ||
        cp->dataBits != 8u * kBch8DataBytes || cp->parityBytes != kBch8ParityBytes ||
        cp->table != Bch::_encode_LUT_data.data()) {
        return -1;
    }
    T8::Reg r{};
    kGf13T8Remainder.FeedBytes(r, data, kBch8DataBytes);
    T8::StoreMsbFirst(r, parity);
    return 0;
}

int make_gf_tables(int m, long** /*exp_table*/, u32** /*log_table*/, u32* /*size*/, int /*flags*/) {
    return build_gf(m);
}

int make_gf_explicit(int m) { return build_gf(m); }

int build_gf(int m) { return m == static_cast<int>(Bch::kGf13Bits) ? 0 : -1; }

void free_gf_tables() {}

u32 gfmul_explicit(u32 a, u32 b) { return Bch::Gf13Mul(a, b); }

u32 alphapower_explicit(int i) {
    const int order = static_cast<int>(Bch::kGf13Order);
    int e = i % order;
    if (e < 0) e += order;
    return Bch::Gf13Pow(2, static_cast<u32>(e));
}

u32 gfpow_explicit(u32 a, int e) {
    const int order = static_cast<int>(Bch::kGf13Order);
    int k = e % order;
    if (k < 0) k += order;
    return Bch::Gf13Pow(a, static_cast<u32>(k));
}

int xor_chunks_n(const u8* a, const u8* b, u8* out, int nbits) {
    if (nbits < 0) return -1;
    const int n = (nbits + 7) / 8;
    for (int i = 0; i < n; ++i) out[i] = static_cast<u8>(a[i] ^ b[i]);
    return 0;
}

int shift_chunkarray_left(const u8* src, int s, u8* dst, int nbits) {
    if (s < 0 || nbits < 0) return -1;
    const int n = (nbits + 7) / 8;
    const int q = s / 8;
    const int r = s % 8;
    // Front to back, so that dst may be src: byte i reads only src bytes i + q and after.
    for (int i = 0; i < n; ++i) {
        const int j = i + q;  // q < n or the byte is zero; no index past n - 1 is read
        const unsigned hi = j < n ? src[j] : 0u;
        const unsigned lo = (r != 0 && j + 1 < n) ? src[j + 1] : 0u;
        dst[i] = static_cast<u8>(r == 0 ? hi : ((hi << r) | (lo >> (8 - r))));
    }
    return 0;
}

int shift_chunkarray_left_limited(const u8* src, int s, u8* dst, int nbits) {
    if (s == 0) return 0;
    if (s < 0 || s > 7 || nbits < 0) return -1;
    return shift_chunkarray_left(src, s, dst, nbits);
}

void Compute512_ECC_TYPE_18(const u8* data, u8* out) {
    codeparams cp{};
    build_bch_encoder(&cp);
    bch_compute_checks(&cp, data, out);
}

void CalcECC(const u8* data, u8* out) {
    codeparams cp{};
    decparams dp{};
    initialize_BCH(&cp, &dp);
    for (int s = 0; s < 4; ++s) {
        bch_compute_checks(&cp, data + kBch8DataBytes * s, out + 4 + 14 * s);
    }
}

void ECC_Skip_MX51_14BYTE(const u8* data, u8* out) {
    T8::Reg r{};
    FeedWordsComplemented(kGf13T8Remainder, r, data, kMx51DataBytes);
    // The controller stores the complemented parity and a 0xFF pad as little-endian words.
    u8 x[14];
    T8::StoreMsbFirst(r, x);
    for (int i = 0; i < 13; ++i) x[i] = static_cast<u8>(~x[i]);
    x[13] = 0xFF;
    for (int j = 0; j < 7; ++j) {
        out[2 * j] = x[2 * j + 1];
        out[2 * j + 1] = x[2 * j];
    }
    out[14] = 0x00;
    out[15] = 0x00;
}

void ECC_Skip_iMX51_8BYTE(const u8* data, u8* out) {
    T4::Reg r{};
    FeedWordsComplemented(kGf13T4Remainder, r, data, kIMx51DataBytes);
    // The register holds R * 2^12; its complement is the complemented parity followed by
    // twelve 1 bits. Written most significant byte first, each byte pair exchanged.
    const u64 v = ~r[0];
    for (int j = 0; j < 4; ++j) {
        out[2 * j] = static_cast<u8>(v >> (56 - 16 * j - 8));
        out[2 * j + 1] = static_cast<u8>(v >> (56 - 16 * j));
    }
}

int Ecc_13B_BCH(const u8* data, u8* out, int len) {
    if (len != kEcc13bDataBytes) return -1;
    // The controller sees the sector as byte-swapped 16-bit words and the three spare bytes
    // in reverse order; feeding the bytes in that order is the same as swapping a copy.
    T8::Reg r{};
    for (int i = 0; i < kBch8DataBytes; i += 2) {
        kGf13T8Remainder.Feed(r, Bch::kBitReverse8[data[i + 1]]);
        kGf13T8Remainder.Feed(r, Bch::kBitReverse8[data[i]]);
    }
    kGf13T8Remainder.Feed(r, Bch::kBitReverse8[data[514]]);
    kGf13T8Remainder.Feed(r, Bch::kBitReverse8[data[513]]);
    kGf13T8Remainder.Feed(r, Bch::kBitReverse8[data[512]]);
    // Least significant byte first: out[j] bit k = x^(8j + k); the pad takes the low 3 bytes.
    for (unsigned j = 0; j < kEcc13bOutBytes; ++j) out[j] = T8::RegByte(r, j + T8::kPad / 8);
    return 0;
}
