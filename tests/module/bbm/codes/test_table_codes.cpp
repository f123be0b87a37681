// The check codes of the table formats: CRC-16/MCRF4XX and CRC-32, the Brismal table's 24-bit
// code and spare group, and the BCM5892 driver's software ECC.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/codes/BrismalEcc.h"
#include "bbm/codes/Crc.h"
#include "bbm/codes/NandSwEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

using hamming_ref::Even;
using hamming_ref::Odd;
using V = std::vector<u8>;

const hamming_ref::BitSource kZero = hamming_ref::Const(false);

V Bytes(const std::string& s) { return V(s.begin(), s.end()); }

V Sector(u32 at, u8 value, u8 fill = 0x00) {
    V d(512, fill);
    d[at] = value;
    return d;
}

// Bit-serial forms straight from the polynomials, for any data.
u16 RefCrc16(const V& d) {
    u16 r = 0xFFFF;
    for (u8 b : d)
        for (int k = 0; k < 8; ++k) {
            const bool x = ((r ^ (b >> k)) & 1u) != 0;
            r = static_cast<u16>(r >> 1);
            if (x) r ^= 0x8408;
        }
    return r;
}
u32 RefCrc32(const V& d) {
    u32 r = 0xFFFFFFFFu;
    for (u8 b : d)
        for (int k = 0; k < 8; ++k) {
            const bool x = ((r ^ (b >> k)) & 1u) != 0;
            r >>= 1;
            if (x) r ^= 0xEDB88320u;
        }
    return ~r;
}

u32 Le32(const V& v) { return v[0] | v[1] << 8 | v[2] << 16 | static_cast<u32>(v[3]) << 24; }

// A 32-bit code from the definition: the odd parity of address bit k at bit oddAt + k, the
// even one at evenAt + k (address bits 0-2 the column, 3-11 the row of 512 bytes).
u32 RefCode(const u8* d, size_t oddAt, size_t evenAt) {
    std::array<hamming_ref::BitSource, 32> layout{};
    layout.fill(kZero);
    for (int k = 0; k < 12; ++k) {
        layout[oddAt + static_cast<size_t>(k)] = Odd(k);
        layout[evenAt + static_cast<size_t>(k)] = Even(k);
    }
    return Le32(hamming_ref::CodeBytes(hamming_ref::ByteAddressParities(d, 512, 12), layout, false));
}
// Brismal: bits 0-2 CP1 CP3 CP5, 3-11 LP1 .. LP17, 16-18 CP0 CP2 CP4, 19-27 LP0 .. LP16.
u32 RefBrismal(const u8* s) { return RefCode(s, 0, 16); }
// BCM5892: bits 0-11 the odd parities, 12-23 the even ones.
u32 RefSwEcc(const u8* d) { return RefCode(d, 0, 12); }

TEST(Crc, GivesTheCheckValuesAndMatchesTheBitSerialForm) {
    EXPECT_EQ(Crc16Mcrf4xx(Bytes("123456789").data(), 9), 0x6F91);
    EXPECT_EQ(Crc32Ieee(Bytes("123456789").data(), 9), 0xCBF43926u);
    EXPECT_EQ(Crc16Mcrf4xx(V(512, 0x00).data(), 512), 0x2C68);
    EXPECT_EQ(Crc16Mcrf4xx(V(512, 0xFF).data(), 512) & 0xFF, 0x96);
    EXPECT_EQ(Crc16Mcrf4xx(nullptr, 0), 0xFFFF) << "nothing read for an empty block";
    EXPECT_EQ(Crc32Ieee(nullptr, 0), 0u);
    for (const V& d : hamming_ref::SampleBlocks(97, 105, 12)) {
        EXPECT_EQ(Crc16Mcrf4xx(d.data(), 97), RefCrc16(d));
        EXPECT_EQ(Crc32Ieee(d.data(), 97), RefCrc32(d));
    }
}

TEST(BrismalEcc, GivesTheKnownVectors) {
    const struct {
        const char* name;
        V stream;
        u32 ecc;
        u8 crc;
    } cases[] = {
        {"blank", V(512, 0x00), 0, 0x68},
        {"erased", V(512, 0xFF), 0, 0x96},
        {"stream byte 0 = 01", Sector(0, 0x01), 0x0FFF0000u, static_cast<u8>(RefCrc16(Sector(0, 0x01)))},
        {"stream byte 511 = 80", Sector(511, 0x80), 0x00000FFFu, 0x60},
    };
    for (const auto& c : cases) {
        u32 ecc = 0xDEADBEEF;
        u8 crc = 0;
        GenerateECCandCRC_512(c.stream.data(), &ecc, &crc);
        EXPECT_EQ(ecc, c.ecc) << c.name;
        EXPECT_EQ(crc, c.crc) << c.name;
    }
}

TEST(BrismalEcc, TheSpareGroupHoldsTheCodesOfTheGroupReversedStream) {
    for (const V& sector : hamming_ref::SampleBlocks(512, 7116, 16)) {
        V stream(512);
        for (u32 k = 0; k < 512; ++k) stream[k] = sector[4 * (k / 4) + 3 - k % 4];
        const u32 ecc = RefBrismal(stream.data());
        const u8 crc = static_cast<u8>(RefCrc16(stream));
        V group(16, 0xEE);
        const V copy = sector;
        BrismalSpareGroupMake(copy.data(), group.data());
        EXPECT_EQ(copy, sector);
        V expected = {0x00, crc, crc, crc};
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 4; ++b) expected.push_back(static_cast<u8>(ecc >> (8 * b)));
        EXPECT_EQ(group, expected);
    }
    // Byte 3 of the sector is stream byte 0.
    V group(16);
    BrismalSpareGroupMake(Sector(3, 0x01).data(), group.data());
    EXPECT_EQ(Le32(V(group.begin() + 4, group.begin() + 8)), 0x0FFF0000u);
}

TEST(NandSwEcc, GivesTheKnownVectorsAndMatchesTheDefinition) {
    EXPECT_EQ(NANDCalcSwEcc(V(512, 0xFF).data(), 512), 0u);
    EXPECT_EQ(NANDCalcSwEcc(V(512, 0x00).data(), 512), 0u);
    EXPECT_EQ(NANDCalcSwEcc(Sector(0, 0x01).data(), 512), 0x00FFF000u);
    EXPECT_EQ(NANDCalcSwEcc(Sector(511, 0x01).data(), 512), 0x00007FF8u);
    for (const V& d : hamming_ref::SampleBlocks(512, 8106, 24))
        EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), RefSwEcc(d.data()));
    // The index counts modulo 512: a second sector's byte 0 is a row-0 byte again.
    V two(1024, 0x00);
    two[512] = 0x01;
    EXPECT_EQ(NANDCalcSwEcc(two.data(), 1024), 0x00FFF000u);
}

}  // namespace
