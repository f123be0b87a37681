#include "bbm/codes/BrismalEcc.h"

#include "bbm/codes/Crc.h"
#include "bbm/codes/HammingParity.h"
#include "byteorder.h"

namespace {
constexpr unsigned kAddressBits = 12;  // 3 column bits, 9 row bits
}  // namespace

void GenerateECCandCRC_512(const u8* s, u32* ecc, u8* crc) {
    const Hamming::Sums sums = Hamming::SumsGet(s, kBrismalSectorBytes);
    const u32 mask = (1u << kAddressBits) - 1u;
    *ecc = (Hamming::EvenParities(sums, kAddressBits) << 16) | (Hamming::OddParities(sums) & mask);
    *crc = static_cast<u8>(Crc16Mcrf4xx(s, kBrismalSectorBytes));
}

void BrismalSpareGroupMake(const u8* sector, u8* group) {
    u8 stream[kBrismalSectorBytes];
    for (u32 k = 0; k < kBrismalSectorBytes; ++k) stream[k] = sector[(k & ~3u) + 3u - (k & 3u)];
    u32 ecc = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(stream, &ecc, &crc);
    group[0] = 0x00;
    for (u32 k = 1; k < 4; ++k) group[k] = crc;
    for (u32 k = 4; k < kBrismalGroupBytes; k += 4) Le32Store(group + k, ecc);
}
