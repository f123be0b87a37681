#include "bbm/codes/PjnBch.h"

#include <array>

#include "bbm/codes/BchCore.h"

namespace {

using T4 = Bch::Gf2Remainder<52>;

constexpr int kCoveredBytes = 520;  // 512 data bytes and the 8 FDM bytes
constexpr int kMaxT = 12;

// The generators of every strength the controller offers, one bit per t (bit (t - 4) / 2)
// in each of the 157 coefficient codes; code k holds the coefficients of x^k.
constexpr std::array<u8, kBchHwStages + 1> GeneratorCodesMake() {
    std::array<u8, kBchHwStages + 1> codes{};
    for (unsigned t = 4; t <= kMaxT; t += 2) {
        const Bch::Gf2Poly<3> g = Bch::Gf13Generator<3>(t);
        for (unsigned k = 0; k <= kBchHwStages; ++k) {
            if (Bch::Gf2Coefficient(g, k))
                codes[k] = static_cast<u8>(codes[k] | (1u << ((t - 4) / 2)));
        }
    }
    return codes;
}
constexpr std::array<u8, kBchHwStages + 1> kGeneratorCodes = GeneratorCodesMake();

constexpr bool StrengthSupported(int t) { return t >= 4 && t <= kMaxT && t % 2 == 0; }

}  // namespace

void make_ecc_512_4bit_v31(u8* sector) {
    T4::Reg r{};
    Bch::kGf13T4Remainder.FeedBytesLsbFirst(r, sector, kCoveredBytes);
    // The register's top bit is r_51; the serial order wants r_51 in bit 0 of byte 520, so
    // each register byte goes out bit-reversed. The last one carries r_3 .. r_0 in its high
    // nibble, which lands in bits 0..3 of byte 526.
    for (int j = 0; j < 6; ++j) {
        sector[kCoveredBytes + j] = Bch::kBitReverse8[static_cast<u8>(r[0] >> (56 - 8 * j))];
    }
    const u8 last = Bch::kBitReverse8[static_cast<u8>(r[0] >> 8)];
    sector[kCoveredBytes + 6] = static_cast<u8>((sector[kCoveredBytes + 6] & 0xF0u) | last);
}

void TransferByteToBitStream(const u8* bytes, char* bits) {
    for (int i = 0; i < kV31SectorBytes; ++i) {
        for (int j = 0; j < 8; ++j)
            bits[kV31BitEntries - 1 - 8 * i - j] = static_cast<char>((bytes[i] >> j) & 1u);
    }
}

void TransferBitStreamToByte(const char* bits, u8* bytes) {
    for (int i = 0; i < kV31SectorBytes; ++i) {
        unsigned v = 0;
        for (int j = 0; j < 8; ++j) {
            if (bits[kV31BitEntries - 1 - 8 * i - j] != 0) v |= 1u << j;
        }
        bytes[i] = static_cast<u8>(v);
    }
}

int bch_encoder_hw(const char* msg, int msgBits, int t, int bitsPerStep, u8* stages) {
    if (!StrengthSupported(t) || msgBits < 0 || bitsPerStep < 1 || msgBits % bitsPerStep != 0) {
        return -1;
    }
    const unsigned select = 1u << ((t - 4) / 2);
    // The generator sits at the top of the stages: stage base + j carries x^j, and its
    // leading term is the feedback itself.
    const int base = kBchHwStages - 13 * t;
    for (int k = 0; k < kBchHwStages; ++k) stages[k] = 0;
    // One hardware step takes bitsPerStep bits at once; as single-bit steps in the same
    // order it is the same register update.
    auto coefficient = [&](int k) -> unsigned {
        return (k >= base && (kGeneratorCodes[k - base] & select) != 0) ? 1u : 0u;
    };
    for (int e = msgBits - 1; e >= 0; --e) {
        const unsigned f = stages[kBchHwStages - 1] ^ (msg[e] != 0 ? 1u : 0u);
        for (int k = kBchHwStages - 1; k > 0; --k) {
            stages[k] = static_cast<u8>(stages[k - 1] ^ (f & coefficient(k)));
        }
        stages[0] = static_cast<u8>(f & coefficient(0));
    }
    return 0;
}

int BchEccV31::BCHECC_Init(int t, int dataBytes, int spareBytes, int fdmBytes) {
    m_bReady = false;
    if (!StrengthSupported(t) || dataBytes < 0 || spareBytes < 0 || fdmBytes < 0 ||
        fdmBytes > spareBytes || dataBytes > kV31SectorBytes || spareBytes > kV31SectorBytes) {
        return -1;
    }
    const int arrayBits = 8 * (dataBytes + spareBytes);
    const int msgBits = 8 * (dataBytes + fdmBytes);
    const int parityBits = 13 * t;
    if (arrayBits > kV31BitEntries || msgBits + parityBits > arrayBits) return -1;
    m_t = t;
    m_arrayBits = arrayBits;
    m_msgBits = msgBits;
    m_parityBits = parityBits;
    m_codewordBits = msgBits + parityBits;
    m_padBits = (8 - m_codewordBits % 8) % 8;
    m_bReady = true;
    return 0;
}

int BchEccV31::BCHECC_Encode(char* bits) {
    if (!m_bReady) return -1;
    char* message = bits + (m_arrayBits - m_msgBits);
    bch_encoder_hw(message, m_msgBits, m_t, 8, m_stages);
    // Codeword = r_0 .. r_(13t-1) followed by the message, written back where it ends at
    // the array's end.
    char* parity = bits + (m_arrayBits - m_codewordBits);
    const int base = kBchHwStages - m_parityBits;
    for (int j = 0; j < m_parityBits; ++j) parity[j] = static_cast<char>(m_stages[base + j]);
    return 0;
}

void BchEccV31::BCHECC_DeInit() { m_bReady = false; }
