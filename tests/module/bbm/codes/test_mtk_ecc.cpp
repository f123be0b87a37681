#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "bbm/codes/MtkEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

using hamming_ref::BitSource;
using hamming_ref::Const;
using hamming_ref::Even;
using hamming_ref::Odd;

// Output bits from bit 0 of ecc[0] up, as the code tables list them.
const std::array<BitSource, 32> kGetEccValLayout = {
    Even(0), Even(1), Even(2), Even(3), Even(4), Even(5), Even(6), Even(7),
    Even(8), Even(9), Even(10), Even(11), Const(0), Const(0), Const(0), Const(0),
    Odd(0), Odd(1), Odd(2), Odd(3), Odd(4), Odd(5), Odd(6), Odd(7),
    Odd(8), Odd(9), Odd(10), Odd(11), Const(0), Const(0), Const(0), Const(0)};
const std::array<BitSource, 24> kEcc256Layout = {
    Even(4), Even(5), Even(6), Even(7), Even(8), Even(9), Even(10), Const(0),
    Odd(8), Odd(9), Odd(10), Const(0), Even(0), Even(1), Even(2), Even(3),
    Odd(0), Odd(1), Odd(2), Odd(3), Odd(4), Odd(5), Odd(6), Odd(7)};
// Over a 16-byte array whose upper 8 bytes are 0: seven address bits.
const std::array<BitSource, 16> kEcc8Layout = {
    Even(0), Even(1), Even(2), Even(3), Even(4), Even(5), Even(6), Const(0),
    Odd(0), Odd(1), Odd(2), Odd(3), Odd(4), Odd(5), Odd(6), Const(0)};

std::vector<u8> RefGetEccVal(const u8* d) {
    return hamming_ref::CodeBytes(hamming_ref::ByteAddressParities(d, 512, 12), kGetEccValLayout, false);
}
std::vector<u8> RefEcc256(const u8* d) {
    return hamming_ref::CodeBytes(hamming_ref::ByteAddressParities(d, 256, 11), kEcc256Layout, true);
}
std::vector<u8> RefEcc8(const u8* d) {
    std::vector<u8> padded(d, d + 8);
    padded.resize(16, 0);
    return hamming_ref::CodeBytes(hamming_ref::ByteAddressParities(padded.data(), 16, 7), kEcc8Layout, true);
}

std::vector<u8> GetEccVal(const u8* d) {
    std::vector<u8> e(4);
    MtkEcc::GetECCVal(d, e.data());
    return e;
}
std::vector<u8> Ecc256(const u8* d) {
    std::vector<u8> e(3);
    MtkEcc::make_ecc_256_ECC2(e.data(), d);
    return e;
}
std::vector<u8> Ecc8(const u8* d) {
    std::vector<u8> e(2);
    MtkEcc::make_ecc_8_ECC2(e.data(), d);
    return e;
}

std::vector<u8> Block(std::size_t n, u8 fill, std::vector<std::pair<std::size_t, u8>> set = {}) {
    std::vector<u8> d(n, fill);
    for (const auto& [i, v] : set) d[i] = v;
    return d;
}

TEST(MtkEcc, CodesGiveTheKnownVectors) {
    using V = std::vector<u8>;
    V abc = Block(512, 0x00, {{0, 'a'}, {1, 'b'}, {2, 'c'}});
    EXPECT_EQ(GetEccVal(Block(512, 0xFF).data()), (V{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(GetEccVal(Block(512, 0x00).data()), (V{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(GetEccVal(Block(512, 0x00, {{0, 0x01}}).data()), (V{0xFF, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(GetEccVal(Block(512, 0x00, {{1, 0x01}}).data()), (V{0xF7, 0x0F, 0x08, 0x00}));
    EXPECT_EQ(GetEccVal(abc.data()), (V{0x0B, 0x00, 0x0B, 0x00}));

    EXPECT_EQ(Ecc256(Block(256, 0xFF).data()), (V{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(Ecc256(Block(256, 0x00).data()), (V{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(Ecc256(Block(256, 0x00, {{0, 0x01}}).data()), (V{0x00, 0x07, 0xFF}));
    EXPECT_EQ(Ecc256(Block(256, 0x00, {{1, 0x01}}).data()), (V{0x00, 0x87, 0xF7}));

    EXPECT_EQ(Ecc8(Block(8, 0xFF).data()), (V{0x7F, 0x7F}));
    EXPECT_EQ(Ecc8(Block(8, 0x00).data()), (V{0x7F, 0x7F}));
    EXPECT_EQ(Ecc8(Block(8, 0x00, {{0, 0x01}}).data()), (V{0x00, 0x7F}));
}

TEST(MtkEcc, CodesMatchTheBitAddressDefinition) {
    for (const auto& d : hamming_ref::SampleBlocks(512, 6102)) {
        EXPECT_EQ(GetEccVal(d.data()), RefGetEccVal(d.data()));
        EXPECT_EQ(Ecc256(d.data()), RefEcc256(d.data()));
        EXPECT_EQ(Ecc256(d.data() + 256), RefEcc256(d.data() + 256));
    }
    for (const auto& d : hamming_ref::SampleBlocks(8, 8, 200)) {
        const std::vector<u8> e = Ecc8(d.data());
        EXPECT_EQ(e, RefEcc8(d.data()));
        EXPECT_EQ(e[0] & 0x80, 0);
        EXPECT_EQ(e[1] & 0xC0, 0x40);
    }
}

// ---- spare writers ----

struct WriterCase {
    const char* name;
    MtkEcc::PageGeometry geo;
    bool fs;
    bool ver2;
    std::vector<u32> eccAt;  // spare offset of each sector's code (writer 1) or chunk (writer 2)
    int valueAt;             // writer 1, FS form: LE32 value; -1 none
    int sumAt;               // writer 1, normal form: LE16 checksum; -1 none
};

const MtkEcc::PageGeometry kLarge8{2048, 64, 1};  // 2048 + 64 bytes, 8-bit bus
const MtkEcc::PageGeometry kDevice16{1024, 32, 2};  // 2048 + 64 bytes, 16-bit bus
const MtkEcc::PageGeometry kSmall8{512, 16, 1};  // 512 + 16 bytes

u32 PageBytes(const MtkEcc::PageGeometry& g) { return (g.mainWords + g.spareWords) * g.wordSize; }

std::vector<u8> RandomPage(u32 bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<u8> page(bytes);
    for (u8& v : page) v = static_cast<u8>(rng());
    return page;
}

// What the writer must leave: the image page with only the named bytes replaced.
std::vector<u8> ExpectedPage(const WriterCase& c, std::vector<u8> page, int value) {
    const u32 mainBytes = c.geo.mainWords * c.geo.wordSize;
    const u32 spareBytes = c.geo.spareWords * c.geo.wordSize;
    u8* spare = page.data() + mainBytes;
    for (std::size_t s = 0; s < c.eccAt.size(); ++s) {
        const u8* sector = page.data() + 512 * s;
        u8* at = spare + c.eccAt[s];
        if (!c.ver2) {
            const std::vector<u8> e = RefGetEccVal(sector);
            std::copy(e.begin(), e.end(), at);
            continue;
        }
        const std::vector<u8> lo = RefEcc256(sector), hi = RefEcc256(sector + 256);
        std::copy(lo.begin(), lo.end(), at + 8);
        std::copy(hi.begin(), hi.end(), at + 11);
        if (c.fs) {
            const std::vector<u8> f = RefEcc8(at);
            std::copy(f.begin(), f.end(), at + 14);
        }
    }
    if (c.valueAt >= 0)
        for (int k = 0; k < 4; ++k) spare[c.valueAt + k] = static_cast<u8>(static_cast<u32>(value) >> (8 * k));
    if (c.sumAt >= 0) {
        u32 sum = 0;
        for (u32 w = 0; w + 1 < spareBytes / 2; ++w) sum += spare[2 * w] + 256u * spare[2 * w + 1];
        spare[c.sumAt] = static_cast<u8>(sum);
        spare[c.sumAt + 1] = static_cast<u8>(sum >> 8);
    }
    return page;
}

TEST(MtkEcc, SpareWritersPlaceCodesAndChecksumByGeometry) {
    const WriterCase cases[] = {
        {"large, normal", kLarge8, false, false, {44, 48, 52, 56}, -1, 62},
        {"large, FS: first 1024 bytes only", kLarge8, true, false, {8, 24}, 4, -1},
        // 1024 words is a small page although it holds 2048 bytes; the checksum lands at
        // bytes 30-31, inside the words it sums.
        {"16-bit 1024 words, normal", kDevice16, false, false, {8}, -1, 30},
        {"16-bit 1024 words, FS", kDevice16, true, false, {0}, 12, -1},
        {"small, normal", kSmall8, false, false, {8}, -1, 14},
        {"small, FS", kSmall8, true, false, {0}, 12, -1},
        {"ver2 large, normal", kLarge8, false, true, {0, 16, 32, 48}, -1, -1},
        {"ver2 large, FS", kLarge8, true, true, {0, 16}, -1, -1},
        {"ver2 16-bit 1024 words, FS", kDevice16, true, true, {0}, -1, -1},
        {"ver2 small, normal", kSmall8, false, true, {0}, -1, -1},
    };
    const int value = static_cast<int>(0x89ABCDEFu);
    unsigned seed = 1;
    for (const WriterCase& c : cases) {
        const std::vector<u8> image = RandomPage(PageBytes(c.geo), seed++);
        std::vector<u8> page = image;
        const bool ok = c.ver2 ? MtkEcc::SetSpareAreaValues_Ver2(c.geo, page.data(), static_cast<u32>(page.size()), c.fs)
                               : MtkEcc::SetSpareAreaValues(c.geo, page.data(), static_cast<u32>(page.size()), c.fs, value);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(page, ExpectedPage(c, image, value)) << c.name;
    }
}

TEST(MtkEcc, SpareWritersOnAnErasedPageGiveErasedCodes) {
    std::vector<u8> page(PageBytes(kLarge8), 0xFF);
    ASSERT_TRUE(MtkEcc::SetSpareAreaValues_Ver2(kLarge8, page.data(), static_cast<u32>(page.size()), false));
    for (u32 s = 0; s < 4; ++s) {
        const u8* chunk = page.data() + 2048 + 16 * s;
        EXPECT_EQ(std::vector<u8>(chunk + 8, chunk + 14), (std::vector<u8>{0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF}));
    }
    std::fill(page.begin(), page.end(), 0xFF);
    ASSERT_TRUE(MtkEcc::SetSpareAreaValues(kLarge8, page.data(), static_cast<u32>(page.size()), false, 0));
    for (u32 k = 44; k < 60; ++k) EXPECT_EQ(page[2048 + k], 0x00) << k;
}

// A buffer or geometry that cannot hold the layout is refused before a byte is read or
// written past the page.
TEST(MtkEcc, SpareWritersRefuseLayoutsThatDoNotFit) {
    const struct {
        const char* name;
        MtkEcc::PageGeometry geo;
        u32 bufferBytes;
        bool fs;
    } cases[] = {
        {"buffer one byte short", kLarge8, PageBytes(kLarge8) - 1, false},
        {"large spare too small for the codes", {2048, 16, 1}, 2048 + 16, false},
        {"large spare too small for FS codes", {2048, 24, 1}, 2048 + 24, true},
        {"main area below one sector", {256, 8, 1}, 256 + 8, false},
        {"small spare too small", {512, 8, 1}, 512 + 8, false},
        {"small spare too small for FS value", {512, 14, 1}, 512 + 14, true},
        {"word count overflows", {0x80000000u, 0x80000000u, 2}, 4096, false},
    };
    for (const auto& c : cases) {
        std::vector<u8> page = RandomPage(c.bufferBytes, 3);
        const std::vector<u8> before = page;
        EXPECT_FALSE(MtkEcc::SetSpareAreaValues(c.geo, page.data(), c.bufferBytes, c.fs, 1)) << c.name;
        EXPECT_FALSE(MtkEcc::SetSpareAreaValues_Ver2(c.geo, page.data(), c.bufferBytes, c.fs)) << c.name;
        EXPECT_EQ(page, before) << c.name;
    }
    EXPECT_FALSE(MtkEcc::SetSpareAreaValues(kSmall8, nullptr, 528, false, 0));
    EXPECT_FALSE(MtkEcc::SetSpareAreaValues_Ver2(kSmall8, nullptr, 528, false));
}

}  // namespace
