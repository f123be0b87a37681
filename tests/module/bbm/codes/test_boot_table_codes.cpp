// The check codes of the boot-table and two-bit-table pages: the 24-bit word Hamming code of
// the HLW boot table, the 16-bit code of the YR table pages, and the CRC-16 of the bad-block
// record and status pages. Each against the formats' own vectors and a bit-by-bit reference.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/codes/Crc.h"
#include "bbm/codes/TableHamming.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

using hamming_ref::Const;
using hamming_ref::Even;
using hamming_ref::Odd;
using V = std::vector<u8>;

std::vector<u16> Words(const V& bytes) {
    std::vector<u16> w(bytes.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<u16>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return w;
}

TEST(BootTableCodes, WordHammingCodeGivesItsVectors) {
    std::vector<u16> zero(256, 0);
    EXPECT_EQ(make_ecc_256word(zero.data()), 0xFFFFFFu);
    zero[0] = 0x0001;
    EXPECT_EQ(make_ecc_256word(zero.data()), 0xAAAAAAu);
}

// Word w, bit b has address 16w + b: bits 2k/2k+1 pair word-index bit k, bits 16+2k/17+2k pair
// bit-index bit k, all complemented.
TEST(BootTableCodes, WordHammingCodeIsItsDefinition) {
    std::array<hamming_ref::BitSource, 24> layout{};
    for (int k = 0; k < 8; ++k) {
        layout[2 * k] = Even(4 + k);
        layout[2 * k + 1] = Odd(4 + k);
    }
    for (int k = 0; k < 4; ++k) {
        layout[16 + 2 * k] = Even(k);
        layout[17 + 2 * k] = Odd(k);
    }
    for (const V& block : hamming_ref::SampleBlocks(512, 11)) {
        const std::vector<u16> w = Words(block);
        const hamming_ref::AddressParities p =
            hamming_ref::AddressParitiesOf(4096, 12, [&](size_t a) { return (w[a / 16] >> (a % 16)) & 1; });
        const V want = hamming_ref::CodeBytes(p, layout, true);
        const u32 got = make_ecc_256word(w.data());
        EXPECT_EQ(got, static_cast<u32>(want[0] | want[1] << 8 | want[2] << 16));
    }
}

TEST(BootTableCodes, ChunkCodeGivesItsVectors) {
    const struct {
        const char* name;
        u32 byte;
        u8 value;
        u16 code;
    } cases[] = {
        {"bit 0 of byte 0", 0, 0x01, 0xB000},
        {"bit 0 of byte 1", 1, 0x01, 0x3008},
        {"bit 7 of byte 255", 255, 0x80, 0x07FF},
    };
    for (const auto& c : cases) {
        V chunk(256, 0);
        chunk[c.byte] = c.value;
        u16 code = 0;
        NAND_m_Ecc1Calculate(chunk.data(), &code, 256);
        EXPECT_EQ(code, c.code) << c.name;
    }
    // No complement: erased and blank chunks both give 0; one code per 256 bytes, none for a
    // short tail.
    V two(512 + 100, 0xFF);
    std::fill(two.begin() + 256, two.end(), 0x00);
    u16 codes[3] = {0x1111, 0x2222, 0x3333};
    NAND_m_Ecc1Calculate(two.data(), codes, static_cast<u32>(two.size()));
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(codes[2], 0x3333);
}

TEST(BootTableCodes, ChunkCodeIsItsDefinition) {
    std::array<hamming_ref::BitSource, 16> layout{};
    for (int k = 0; k < 11; ++k) layout[k] = Odd(k);
    layout[11] = Const(false);
    layout[12] = Even(0);
    layout[13] = Even(1);
    layout[14] = Const(false);
    layout[15] = Const(false);
    for (const V& block : hamming_ref::SampleBlocks(256, 5)) {
        const hamming_ref::AddressParities p = hamming_ref::ByteAddressParities(block.data(), 256, 11);
        V want = hamming_ref::CodeBytes(p, layout, false);
        u32 v = want[0] | want[1] << 8;
        u32 fold = 0;
        for (int b : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}) fold ^= v >> b & 1;
        v |= fold << 15;
        u16 code = 0;
        NAND_m_Ecc1Calculate(block.data(), &code, 256);
        EXPECT_EQ(code, v);
    }
}

// The record's CRC-16 bit by bit: polynomial 0x8005, most significant bit first.
u16 RefCrc(const V& data, u16 reg) {
    for (u8 byte : data)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((reg >> 15) ^ (byte >> bit)) & 1u;
            reg = static_cast<u16>(top ? (reg << 1) ^ 0x8005 : reg << 1);
        }
    return reg;
}

TEST(BootTableCodes, RecordCrcGivesItsVectors) {
    const V abc = {'a', 'b', 'c'};
    EXPECT_EQ(Crc16Poly8005(abc.data(), 3, 0x4F4E), 0x6B11);
    // An empty bad-block record: BA DD B1 0C and a count of 0.
    const V record = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
    EXPECT_EQ(Crc16Poly8005(record.data(), 6, 0x4F4E), 0xF734);
    for (const V& block : hamming_ref::SampleBlocks(700, 3, 12))
        EXPECT_EQ(Crc16Poly8005(block.data(), static_cast<u32>(block.size()), 0x1234), RefCrc(block, 0x1234));
}

}  // namespace
