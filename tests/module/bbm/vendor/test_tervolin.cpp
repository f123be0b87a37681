// "Tervolin NAND" 0xAE: the five table blocks, the replacements from the reserve, the code of
// the table pages and the mark table.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_Tervolin_NAND.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/VendorOracles.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kId = 0xAE;
constexpr u32 kTop = 8191;
constexpr u32 kLastData = 8192 - 160 - 1;  // T
constexpr u32 kTable = 8192 - 160 - 5;     // D-5: the first logical table block
// An 8-bit large page device for the layout as the 8-bit bus sees it.
constexpr Geometry kLarge8 = {1024, 1024, 64, 20, 2048, 64, 8};
constexpr oracle::Geometry kLarge8Oracle{1024, 20, 1024, 64, 2048, 64, false};

class TervolinTest : public VendorTest {
protected:
    void SetUp() override {
        SkipVariantTest::SetUp();
        host.SetFeature("Check BB Marker In DataFile", 0);
    }
    std::vector<u8> TablePage(BadBlockMgr* s, u32 t, u32 page, u32 socket) {
        return PageFor(s, params.imageBlocks - params.blkBadMax - 5 + t, page, socket);
    }
};

TEST_F(TervolinTest, IsBuiltUnderItsNameAndCountsItsTablePages) {
    ExpectIdentity({kId, "Tervolin NAND", typeid(BBMgr_Tervolin_NAND), "BadBlockMgr: dtor\n"});
    SchemePtr s = Start(kId);
    auto* t = dynamic_cast<BBMgr_Tervolin_NAND*>(s.get());
    EXPECT_EQ(t->BBTPagesGet(), 1u);
    EXPECT_EQ(t->BBMPagesGet(), 9u) << "2048-byte pages: 2N / 2048 + 1";
    EXPECT_EQ(s->NumBlocksProgGet(), 8032u);
    EXPECT_EQ(s->NumBlocksReadGet(), 8032u);
}

TEST_F(TervolinTest, CodeFollowsItsWordByWordDefinition) {
    std::vector<u8> sector(512, 0x00);
    for (u32 width : {1u, 2u}) {
        u8 ecc[3];
        BBMgr_Tervolin_NAND::ECC_Hamming_3BYTE(sector.data(), ecc, static_cast<u8>(width));
        EXPECT_EQ(std::vector<u8>(ecc, ecc + 3), (std::vector<u8>{0, 0, 0})) << "all 0x00, width " << width;
        std::vector<u8> ff(512, 0xFF);
        BBMgr_Tervolin_NAND::ECC_Hamming_3BYTE(ff.data(), ecc, static_cast<u8>(width));
        EXPECT_EQ(std::vector<u8>(ecc, ecc + 3), (std::vector<u8>{0, 0, 0})) << "all 0xFF, width " << width;
    }
    // Bit address 0 and the last bit address on the 8-bit reading.
    u8 ecc[3];
    sector[0] = 0x01;
    BBMgr_Tervolin_NAND::ECC_Hamming_3BYTE(sector.data(), ecc, 1);
    EXPECT_EQ(std::vector<u8>(ecc, ecc + 3), (std::vector<u8>{0xFF, 0x00, 0x0F}));
    sector[0] = 0x00;
    sector[511] = 0x80;
    BBMgr_Tervolin_NAND::ECC_Hamming_3BYTE(sector.data(), ecc, 1);
    EXPECT_EQ(std::vector<u8>(ecc, ecc + 3), (std::vector<u8>{0x00, 0xFF, 0xF0}));
    // Any sector, both widths: the page buffer's word reading takes byte 2w as the high byte.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        for (u8& b : sector) b = static_cast<u8>(rng());
        if (round < 4) std::fill(sector.begin(), sector.end() - round * 100, 0);
        for (u32 width : {1u, 2u}) {
            BBMgr_Tervolin_NAND::ECC_Hamming_3BYTE(sector.data(), ecc, static_cast<u8>(width));
            const std::array<u8, 3> want = oracle::TervolinEcc(sector.data(), width);
            EXPECT_EQ(std::vector<u8>(ecc, ecc + 3), std::vector<u8>(want.begin(), want.end()))
                << "round " << round << ", width " << width;
        }
    }
}

TEST_F(TervolinTest, TableBlocksTakeTheTopGoodBlocksOfEachSocket) {
    SchemePtr s = Start(kId);
    // Socket 0: block N-2 bad. Socket 2: the top five blocks bad.
    const Layout bad{{{kTop - 1}, {}, {kTop - 4, kTop - 3, kTop - 2, kTop - 1, kTop}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    const u32 want[4][5] = {{kTop, kTop - 2, kTop - 3, kTop - 4, kTop - 5},
                            {kTop, kTop - 1, kTop - 2, kTop - 3, kTop - 4},
                            {kTop - 5, kTop - 6, kTop - 7, kTop - 8, kTop - 9},
                            {kTop, kTop - 1, kTop - 2, kTop - 3, kTop - 4}};
    for (u32 t = 0; t < 5; ++t)
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Translate(s.get(), kTable + t)[i], want[i][t]) << "table " << t;
    // The markers, "fN0i" on the top block to "m1Bb" on the fifth.
    for (u32 t = 0; t < 5; ++t) {
        const std::vector<u8> p = TablePage(s.get(), t, 0, 0);
        EXPECT_EQ(std::string(p.end() - 4, p.end()), oracle::kTervolinMarkers[t]) << "table " << t;
        EXPECT_EQ(p[2048 + 1], 0x00) << "spare byte 1 as a byte";
        EXPECT_EQ(p[2048], 0xFF);
    }
    // The blocks past the data area are erased, not programmed; the table blocks selected.
    for (u32 b : {kLastData + 1, kTop}) {
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_ERASE, b)) << b;
        EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    }
    for (u32 t = 0; t < 5; ++t) EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, kTable + t));
}

TEST_F(TervolinTest, BadDataBlocksTakeTheReserveInOrderAndTheMapRecordsTheDistance) {
    SchemePtr s = Start(kId);
    // Socket 0: the first replacement T-4 is good (entry 0). Socket 1: T-4 bad, so the first
    // bad data block gets T-3 (entry 1); its bad block T-4 itself, above the data area, is in
    // the BBT only. Socket 3: the allowed number of bad blocks, spread over the device.
    std::vector<u32> atLimit;
    for (u32 k = 0; k < 160; ++k) atLimit.push_back(3 + 50 * k);
    const Layout bad{{{5, 9, 700}, {12, kLastData - 4}, {}, atLimit}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_TRUE(host.Failures().empty());

    EXPECT_EQ(Translate(s.get(), 5)[0], kLastData - 4);
    EXPECT_EQ(Translate(s.get(), 9)[0], kLastData - 3);
    EXPECT_EQ(Translate(s.get(), 700)[0], kLastData - 2);
    EXPECT_EQ(Translate(s.get(), 6)[0], 6u);
    EXPECT_EQ(Translate(s.get(), 12)[1], kLastData - 3);

    for (u32 i = 0; i < 4; ++i) {
        const std::vector<u32> sorted = bad[i];
        // Every logical block of the data and table area has a block of its own, never a bad one.
        std::set<u32> used;
        for (u32 log = 0; log < kTable + 5; ++log) {
            const u32 p = Translate(s.get(), log)[i];
            ASSERT_LT(p, 8192u) << "socket " << i << " log " << log;
            EXPECT_FALSE(oracle::Listed(sorted, p)) << "socket " << i << " log " << log;
            EXPECT_TRUE(used.insert(p).second) << "socket " << i << ": block " << p << " twice";
        }
        for (u32 t = 0; t < 5; ++t)
            for (u32 page : {0u, 1u, 8u, 9u, 63u}) {
                const std::vector<u8> want = oracle::TervolinTablePage(oracle::kThisDevice, sorted, t, page);
                EXPECT_EQ(TablePage(s.get(), t, page, i), want) << "socket " << i << " table " << t << " page " << page;
            }
    }
    // The entries as the target reads them: low byte first at stream byte 2b.
    const std::vector<u8> map0 = TablePage(s.get(), 3, 0, 1);
    EXPECT_EQ(map0[oracle::StreamPos(oracle::kThisDevice, 24)], 0x01) << "block 12: T-3 is one past T-4";
    EXPECT_EQ(map0[oracle::StreamPos(oracle::kThisDevice, 25)], 0x00);
    EXPECT_EQ(map0[oracle::StreamPos(oracle::kThisDevice, 2 * (kLastData - 4) % 2048)], 0xFF)
        << "a bad block above the data area gets no entry";
    const std::vector<u8> bbt = TablePage(s.get(), 0, 0, 1);
    const u32 above = kLastData - 4;
    EXPECT_EQ(bbt[oracle::StreamPos(oracle::kThisDevice, above / 4)] >> (2 * (above % 4)) & 3u, 0u);
}

TEST_F(TervolinTest, EightBitBusKeepsTheStreamInBufferOrder) {
    Use(kLarge8);
    SchemePtr s = Start(kId);
    const Layout bad{{{5, 9}, {}, {}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    const std::vector<u8> bbt = TablePage(s.get(), 1, 0, 0);
    EXPECT_EQ(bbt[0], 0xFF);
    EXPECT_EQ(bbt[1], 0xF3);
    EXPECT_EQ(bbt[2], 0xF3);
    EXPECT_EQ(bbt, oracle::TervolinTablePage(kLarge8Oracle, bad[0], 1, 0));
    // 2048-byte main areas: the four codes fill spare bytes 40 to 51, the marker the last four.
    for (u32 k = 2048 + 52; k < 2048 + 60; ++k) EXPECT_EQ(bbt[k], 0xFF) << k;
    EXPECT_EQ(std::string(bbt.end() - 4, bbt.end()), "bB0t");
    const std::vector<u8> map = TablePage(s.get(), 4, 1, 0);
    EXPECT_EQ(map, oracle::TervolinTablePage(kLarge8Oracle, bad[0], 4, 1));
}

TEST_F(TervolinTest, FailedSocketsGetNoTablesAndNoBlocks) {
    SchemePtr s = Start(kId);
    std::vector<u32> tooMany;
    for (u32 k = 0; k < 161; ++k) tooMany.push_back(2 + k);
    EXPECT_FALSE(PowerUp(s.get(), {{{}, tooMany, {}, {}}}));
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(Translate(s.get(), 3)[1], 0xFFFFFFFFu);
    EXPECT_EQ(Translate(s.get(), kTable)[1], 0xFFFFFFFFu);
    ImageMake(1);
    const Page p = PageGet(s.get(), kTable, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(p.data[1], nullptr);
    EXPECT_NE(p.data[0], nullptr);
}

TEST_F(TervolinTest, SmallerImageMovesTheTablesDownAndLeavesTheRestOut) {
    params.imageBlocks = 200;  // D = 40: table blocks 35 to 39
    SchemePtr s = Start(kId);
    EXPECT_EQ(s->NumBlocksProgGet(), 200u);
    EXPECT_FALSE(PowerUp(s.get(), {{{3}, {}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 35)[0], kTop);
    EXPECT_EQ(Translate(s.get(), 3)[0], kLastData - 4);
    for (u32 b : {40u, 199u}) {
        EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
        EXPECT_EQ(Translate(s.get(), b)[0], 0xFFFFFFFFu) << b;
    }
}

TEST_F(TervolinTest, MarkTableAndTheImageMarkCheck) {
    // The standard table: entry 0 compares the whole word on a 16-bit bus.
    host.SetFeature("Special BB Mark Valid", 1);
    host.SetFeature("Bad Block Marker Offset", 4);
    {
        SchemePtr s = Start(kId);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const u16* t = s->GetSpecialBBmark();
        EXPECT_EQ(t[0], BBMARK_WORD_AND);
        EXPECT_EQ(t[4], BBMARK_WORD_AND);
        EXPECT_EQ(t[5], BBMARK_NONE);
        EXPECT_EQ(t[63], BBMARK_END);
    }
    // With the image-mark check on, a table that compares the low byte of spare word 0 would take
    // page 0 of every table block for a marked page; the high byte (masks 2) is left 0xFF.
    host.ClearFeature("Check BB Marker In DataFile");
    const struct {
        const char* name;
        u32 valid, offset, masks;
        bool refused;
    } cases[] = {
        {"whole word 0", 0, 0, 0, true},
        {"low bytes", 1, 0, 1, true},
        {"high bytes", 1, 0, 2, false},
        {"a clean word 4 beside word 0", 1, 4, 0, false},
        {"word 20, the first code, beside word 0", 1, 20, 0, true},
        {"the marker's word beside word 0", 1, 31, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetFeature("Special BB Mark Valid", c.valid);
        host.SetFeature("Bad Block Marker Offset", c.offset);
        host.SetFeature("Bad Block Mark Masks", c.masks);
        if (!c.refused) {
            EXPECT_NE(Start(kId), nullptr);
            continue;
        }
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_NE(e.Text().find("set \"Check BB Marker In DataFile\" to 0"), std::string::npos) << e.Text();
    }
    // On an 8-bit bus spare byte 1 is not the mark byte: the default table passes.
    Use(kLarge8);
    host.SetFeature("Special BB Mark Valid", 0);
    EXPECT_NE(Start(kId), nullptr);
    // An offset past the table is refused.
    host.SetFeature("Special BB Mark Valid", 1);
    host.SetFeature("Bad Block Marker Offset", 64);
    EXPECT_NE(ExpectHostError([&] { Start(kId); }).Text().find("Bad Block Marker Offset"), std::string::npos);
}

TEST_F(TervolinTest, GeometriesTheTablesCannotTakeAreRefused) {
    const struct {
        const char* name;
        Geometry g;
        const char* text;
    } cases[] = {
        {"more blocks than the map holds", {16384, 16384, 64, 160, 1024, 32, 16}, "BBM table is larger than one block"},
        {"image larger than the device", {4096, 8192, 64, 80, 1024, 32, 16}, "Image blks exceed device blks"},
        {"odd number of sectors on a 16-bit bus", {1024, 1024, 64, 20, 256, 16, 16}, "whole 512-byte sectors"},
        {"spare too small for the codes", {1024, 1024, 64, 20, 2048, 16, 8}, "whole 512-byte sectors"},
        {"image smaller than the reserve and the tables", {1024, 24, 64, 20, 2048, 64, 8}, "no room for the 5 table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.g);
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_NE(e.Text().find(c.text), std::string::npos) << e.Text();
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
}

}  // namespace
}  // namespace skipvariant
