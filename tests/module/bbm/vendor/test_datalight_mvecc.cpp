// "FlashFX Pro 3.0 with MarvelECC", 0x8E: the map walked from the top down, the replacements
// kept inside the reserve, and the controller's codes in the map pages' spare.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_Datalight_v3_MVECC.h"
#include "module/bbm/vendor/FlashFxMapFixture.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

using ffxpage::kBad;
using ffxpage::kMapPage;
using ffxpage::Replaces;

constexpr u32 kReserve = 192;
const Entries kTopPair = {{8191, kMapPage}, {8190, kMapPage}};

class DatalightMveccTest : public FlashFxMapTest {
protected:
    Bytes MveccPage(u32 copy, const Entries& entries) {
        Bytes p = Pro30Page(kReserve, copy, entries);
        ffxpage::MarvellSpare(p, PageGeometry());
        return p;
    }
};

TEST_F(DatalightMveccTest, IsTheProThreeLayoutUnderItsOwnName) {
    ExpectIdentity({kMvecc, "FlashFX Pro 3.0 with MarvelECC", typeid(BBMgrDatalight_v3MVECC),
                    "BBMgrDatalight_v3MVECC: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kMvecc);
    EXPECT_EQ(Core(s)->ReserveGet(), kReserve);
    EXPECT_EQ(s->NumBlocksProgGet(), 8002u);
    EXPECT_TRUE(s->HasSpecialBBmark());
}

TEST_F(DatalightMveccTest, RefusesASpareWithoutRoomForTheCodes) {
    Use({1024, 1024, 64, 20, 2048, 32, 8});
    host.SetFeature("Bad block handling type", kMvecc);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "FlashFX Pro 3.0 with MarvelECC needs a spare area of 64 bytes, the page has 32");
    EXPECT_EQ(e.File(), "..\\BBMgr_Datalight_v3_MVECC");
}

const MapCase kWalks[] = {
    {"no bad blocks", {}, 0, {}, {8190, 8190, 8190, 8190}, {{kTopPair, kTopPair, kTopPair, kTopPair}}, {}},
    // D - 2 bad: the good top block is given up with it. A bad reserve block below the last
    // replacement is not met and stays free; one that is met is entered on the way.
    {"given up at the top",
     {{{8190}, {5, 8188}, {5, 6, 8188}, {5, 8100}}},
     0,
     {},
     {8188, 8190, 8190, 8190},
     {{{{8191, kBad}, {8190, kBad}, {8189, kMapPage}, {8188, kMapPage}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(5)}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(5)}, {8188, kBad}, {8187, Replaces(6)}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(5)}}}},
     {{{}, {{5, 8189}}, {{5, 8189}, {6, 8187}}, {{5, 8189}}}}},
    // The area's first block counts with the user blocks: it takes a block of its own, but has
    // no entry.
    {"area first block bad",
     {{{}, {5, 8000}, {}, {}}},
     0,
     {},
     {8190, 8190, 8190, 8190},
     {{kTopPair, {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(5)}}, kTopPair, kTopPair}},
     {{{}, {{5, 8189}}, {}, {}}}},
    {"reserve too small",
     {{{}, {}, Blocks(8001, 191), {}}},
     0x4,
     {"Reserved block array too small, need:191 blocks on DUT3 \n"},
     {8190, 8190, 0, 8190},
     {{kTopPair, kTopPair, {}, kTopPair}},
     {}},
    // Bad and given-up blocks from the top down to the area's first block: no pair.
    {"no pair",
     {{{}, Blocks(8000, 96, 2), {}, {}}},
     0x2,
     {"No two adjacent good blocks for the map pages in the reserved area on DUT2 \n"},
     {8190, 0, 8190, 8190},
     {{kTopPair, {}, kTopPair, kTopPair}},
     {}},
};

class DatalightMveccWalkTest : public DatalightMveccTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(DatalightMveccWalkTest, EachSocketGetsItsMapCodesAndReplacements) {
    const MapCase& c = GetParam();
    SchemePtr s = Start(kMvecc);
    CheckMapCase(s, c, {0u, 5u, 6u, 7999u}, [&](u32 i, u32 copy) { return MveccPage(copy, c.entries[i]); });
}

INSTANTIATE_TEST_SUITE_P(Layouts, DatalightMveccWalkTest, ::testing::ValuesIn(kWalks), CaseName);

TEST_F(DatalightMveccTest, CodesOfAllFourUnitsFromSpareByteForty) {
    SchemePtr s = Start(kMvecc);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const Bytes bus = MapPage(s, 0, 0);
    for (u32 u = 0; u < 4; ++u) {
        u8 ecc[6];
        ECC_Monahans_6BYTE(bus.data() + 512 * u, ecc, 2);
        // The bus words carry the bytes in the controller's order.
        const Bytes stream = ffxpage::ToBus(bus, true);
        EXPECT_EQ(Bytes(stream.begin() + 2048 + 40 + 6 * u, stream.begin() + 2048 + 46 + 6 * u), Bytes(ecc, ecc + 6)) << u;
    }
    EXPECT_EQ(Bytes(bus.begin() + 2048, bus.begin() + 2048 + 40), Bytes(40, 0xFF));
}

// D - 2 bad gives up the top block, so 189 bad user blocks pass the count (190) but only 188
// good blocks are left below the pair: the last one would land below the area.
TEST_F(DatalightMveccTest, AReplacementNeverLeavesTheArea) {
    const std::vector<u32> users = Blocks(10, 189);
    const Layout bad = {{{}, {}, {}, testsupport::Join(users, {8190})}};
    {
        SchemePtr s = Start(kMvecc);
        std::vector<std::string> lines;
        EXPECT_FALSE(PowerUpLines(s.get(), bad, &lines));
        EXPECT_EQ(lines, (std::vector<std::string>{"Bad blocks push image block 198 past the reserved area on Skt1"}));
        EXPECT_EQ(FailedMasks(), Masks(0x8));
        EXPECT_EQ(Translate(s.get(), 10)[3], kNoBlock);
        EXPECT_EQ(Translate(s.get(), 10)[2], 10u);
    }
    // Not programmed, the block is only left out: the socket passes, its other blocks in place.
    host.SetSocketsInJob(0xF);
    host.SelectBlocks(BLK_FLAG_PROGRAM, 198);
    SchemePtr s = Start(kMvecc);
    const size_t failures = host.Failures().size();
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(host.Failures().size(), failures);
    EXPECT_EQ(Translate(s.get(), 198)[3], kNoBlock);
    EXPECT_EQ(Translate(s.get(), 197)[3], 8000u);
    EXPECT_EQ(Translate(s.get(), 10)[3], 8187u);
    Entries e = {{8191, kBad}, {8190, kBad}, {8189, kMapPage}, {8188, kMapPage}};
    for (u32 k = 0; k < 188; ++k) e[8187 - k] = Replaces(10 + k);
    EXPECT_EQ(MapPage(s, 1, 3), MveccPage(1, e));
}

}  // namespace
}  // namespace skipvariant
