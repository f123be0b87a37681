// "Datalight FlashFX Pro 3.0", 0x4C: the reserve and layout, the settings it refuses, the map and
// both map-page copies per socket, the replacements, and the sockets failed for themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_Datalight_v3.h"
#include "module/bbm/vendor/FlashFxMapFixture.h"
#include "sim/ose/Ose.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

using ffxpage::kBad;
using ffxpage::kMapPage;
using ffxpage::Replaces;

// This device: a reserve of 192 blocks from block 8000.
constexpr u32 kReserve = 192;
constexpr u32 kRba = 8000;

class DatalightV3Test : public FlashFxMapTest {};

TEST_F(DatalightV3Test, LaysTheImageBelowTheReserveAndSelectsTheMapBlocks) {
    ExpectIdentity({kV3, "Datalight FlashFX Pro 3.0", typeid(BBMgrDatalight_v3), "BBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n"});
    host.SelectBlocks(BLK_FLAG_PROGRAM, 10);
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kV3);
    BBMgrDatalightCore* c = Core(s);
    EXPECT_EQ(c->ReserveGet(), kReserve);
    EXPECT_EQ(c->RbaStartGet(), kRba);
    EXPECT_EQ(c->MapLogBlockGet(), kRba);
    EXPECT_EQ(s->NumBlocksProgGet(), kRba + 2);
    EXPECT_EQ(s->NumBlocksReadGet(), kRba);
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, kRba));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, kRba + 1));
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, kRba - 1));
    // 1056 words of 2 bytes, 64 pages, 8000 blocks.
    const std::vector<std::string> log = LogFrom(logStart);
    EXPECT_NE(std::find(log.begin(), log.end(), "Max user data size = 1081344000 bytes"), log.end());
    // Mark bytes in the low halves of spare words 0 and 2.
    ASSERT_TRUE(s->HasSpecialBBmark());
    const u16* t = s->GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(t, t + 7), (std::vector<u16>{BBMARK_LOW_AND, BBMARK_NONE, BBMARK_LOW_AND, BBMARK_NONE,
                                                             BBMARK_NONE, BBMARK_NONE, BBMARK_END}));
    // Every page of a map block carries its spare, whatever the image's spare setting.
    EXPECT_EQ(s->NumWordsProgPerPageGet(kRba, 1), 1056u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(3, 0), 1056u);
}

TEST_F(DatalightV3Test, AnEightBitDeviceHasNoMarkTable) {
    Use(kLargePage8);
    SchemePtr s = Start(kV3);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

TEST_F(DatalightV3Test, RefusesLayoutsItCannotHold) {
    const struct {
        const char* name;
        Geometry g;
        const char* text;
    } cases[] = {
        {"image past the device", {1024, 1025, 64, 20, 1024, 32, 16}, "Image blks exceed device blks"},
        {"image smaller than the reserve", {8192, 191, 64, 160, 1024, 32, 16}, "Image blks below UBA start plus RBA size"},
        {"reserve below the two map pages", {64, 64, 64, 4, 1024, 32, 16},
         "A reserved area of 1 blocks has no room for the two map pages"},
        {"reserve past the map", {8192, 8192, 32, 160, 512, 16, 8},
         "A reserved area of 192 blocks exceeds the 120 entries of a 512-byte map page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.g);
        host.SetFeature("Bad block handling type", kV3);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.File(), "..\\BBMgr_Datalight_v3");
    }
}

TEST_F(DatalightV3Test, HeaderFieldsCarryTheirParityBits) {
    const struct {
        const char* name;
        Geometry g;
        Bytes users, blockField, reserve;  // stream bytes 8-11, 12-13, 26-27
    } cases[] = {
        {"4096 blocks of 128 KiB", {4096, 4096, 64, 80, 2048, 64, 8}, {0xA0, 0x0F, 0x00, 0x80}, {0x11, 0x80}, {0x60, 0x80}},
        {"this device", {8192, 8192, 64, 160, 1024, 32, 16}, {0x40, 0x1F, 0x00, 0x80}, {0x11, 0x80}, {0xC0, 0x80}},
        {"64 KiB blocks", {1024, 1024, 64, 20, 512, 16, 16}, {0xE8, 0x03, 0x00, 0x80}, {0x10, 0x00}, {0x18, 0x80}},
        {"16 KiB blocks", {1024, 1024, 32, 20, 512, 16, 8}, {0xE8, 0x03, 0x00, 0x80}, {0x00, 0x40}, {0x18, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.g);
        SchemePtr s = Start(kV3);
        EXPECT_FALSE(PowerUp(s.get(), {}));
        const Bytes stream = ffxpage::ToBus(MapPage(s, 0, 1), params.dataWidth == 16);
        EXPECT_EQ(Bytes(stream.begin() + 8, stream.begin() + 12), c.users);
        EXPECT_EQ(Bytes(stream.begin() + 12, stream.begin() + 14), c.blockField);
        EXPECT_EQ(Bytes(stream.begin() + 26, stream.begin() + 28), c.reserve);
        EXPECT_EQ(Bytes(stream.begin() + 16, stream.begin() + 22), Bytes(stream.begin() + 8, stream.begin() + 14));
        EXPECT_EQ(Bytes(stream.begin() + 28, stream.begin() + 30), c.reserve);
    }
}

TEST_F(DatalightV3Test, MapPagesOfThisDeviceAreTheStreamPairSwapped) {
    SchemePtr s = Start(kV3);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const Bytes p = MapPage(s, 0, 0);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0xC0, 0xDB, 0x77, 0x95}));
    ExpectMapPages(s, 0xF, [&](u32, u32 copy) { return Pro30Page(kReserve, copy, {{8191, kMapPage}, {8190, kMapPage}}); });
    EXPECT_EQ(Translate(s.get(), kRba), std::vector<u32>(4, 8190));
    EXPECT_EQ(Translate(s.get(), kRba + 1), std::vector<u32>(4, 8191));
}

std::vector<u32> Alternate(u32 first, u32 count) { return Blocks(first, count, 2); }

const MapCase kPowerUps[] = {
    {"scattered",
     {{{}, {3, 5, 8191}, {10, 8000, 8100}, {7, 8189}}},
     0,
     {},
     {8190, 8189, 8190, 8190},
     {{{{8191, kMapPage}, {8190, kMapPage}},
       {{8191, kBad}, {8190, kMapPage}, {8189, kMapPage}, {8188, Replaces(3)}, {8187, Replaces(5)}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(10)}, {8100, kBad}, {8000, kBad}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, kBad}, {8188, Replaces(7)}}}},
     {{{}, {{3, 8188}, {5, 8187}}, {{10, 8189}}, {{7, 8188}}}}},
    // Reserve - 1 bad blocks inside the area on one socket, and one socket with the area full
    // but its top pair and a bad user block: both fail for themselves, the others go on.
    {"reserve used up",
     {{Blocks(8001, 191), {}, testsupport::Join({7}, Blocks(8000, 190)), {4}}},
     0x5,
     {"Reserved block array too small, need:191 blocks on DUT1 \n",
      "Reserved block array too small, need:191 blocks on DUT3 \n"},
     {0, 8190, 0, 8190},
     {{{}, {{8191, kMapPage}, {8190, kMapPage}}, {}, {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(4)}}}},
     {{{}, {}, {}, {{4, 8189}}}}},
    // Every other block of the area bad: no two adjacent good blocks for the map pages.
    {"no pair",
     {{{}, Alternate(8001, 96), {}, {}}},
     0x2,
     {"No two adjacent good blocks for the map pages in the reserved area on DUT2 \n"},
     {8190, 0, 8190, 8190},
     {{{{8191, kMapPage}, {8190, kMapPage}}, {}, {{8191, kMapPage}, {8190, kMapPage}}, {{8191, kMapPage}, {8190, kMapPage}}}},
     {}},
};

class DatalightV3PowerUpTest : public DatalightV3Test, public ::testing::WithParamInterface<MapCase> {};

TEST_P(DatalightV3PowerUpTest, EachSocketGetsItsMapAndReplacements) {
    const MapCase& c = GetParam();
    SchemePtr s = Start(kV3);
    CheckMapCase(s, c, {0u, 3u, 4u, 5u, 7u, 10u, 7999u},
                 [&](u32 i, u32 copy) { return Pro30Page(kReserve, copy, c.entries[i]); });
}

INSTANTIATE_TEST_SUITE_P(Layouts, DatalightV3PowerUpTest, ::testing::ValuesIn(kPowerUps), CaseName);

TEST_F(DatalightV3Test, TheAreasBadBlocksAreListedFromTheTop) {
    SchemePtr s = Start(kV3);
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUpLines(s.get(), {{{}, {}, {8000, 8100, 8191}, {}}}, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"RBA area bad blocks - Skt:2 Index:0", "RBA area bad blocks - Skt:2 Index:5B",
                                               "RBA area bad blocks - Skt:2 Index:BF"}));
}

TEST_F(DatalightV3Test, PageDataByBlock) {
    SchemePtr s = Start(kV3);
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {3}, {}, {}}}));
    // A user block comes from the image for every socket, also where it is moved.
    WindowAt(3);
    const Page user = PageGet(s.get(), 3, 5);
    EXPECT_EQ(user.mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(user.data[0], WindowPage(3, 5));
    // The map blocks' other pages are erased, spare included.
    for (u32 copy = 0; copy < 2; ++copy) {
        const Bytes erased = PageFor(s.get(), kRba + copy, 63, 2);
        EXPECT_EQ(erased, Bytes(PageBytes(), 0xFF));
    }
    const ProgApiError e = ExpectHostError([&] { PageGet(s.get(), kRba + 2, 0); });
    EXPECT_EQ(e.Code(), ERR_ASSERT);
    EXPECT_EQ(e.Text(), "assert failed: bmp_copy<2 && bmp_copy>=0");
}

TEST_F(DatalightV3Test, EveryPowerUpRebuildsTheMaps) {
    SchemePtr s = Start(kV3);
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {3}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 3)[1], 8189u);
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, {8191}}}));
    EXPECT_EQ(Translate(s.get(), 3), std::vector<u32>(4, 3));
    EXPECT_EQ(Translate(s.get(), kRba), (std::vector<u32>{8190, 8190, 8190, 8189}));
    ExpectMapPages(s, 0xF, [&](u32 i, u32 copy) {
        return Pro30Page(kReserve, copy,
                         i == 3 ? Entries{{8191, kBad}, {8190, kMapPage}, {8189, kMapPage}}
                                : Entries{{8191, kMapPage}, {8190, kMapPage}});
    });
}

}  // namespace
}  // namespace skipvariant
