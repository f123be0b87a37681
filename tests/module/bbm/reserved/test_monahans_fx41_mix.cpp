// "Monahans_FX41_MIX", 0xEC: the two nested schemes built through the registry and released in
// reverse order, the device split between them, the forwarded power-up and translation, the
// marker on the map pages and the on-chip ECC report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>

#include "bbm/schemes/reserved/BBMgr_Monahans_FX41_MIX.h"
#include "module/bbm/vendor/FlashFxMapFixture.h"
#include "platform/LM_Phapi.h"
#include "sim/ose/Ose.h"
#include "support/MonahansTable.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kMix = 0xEC;
const char kMonBlocks[] = "MONFX41_MIX: Monahans blocks";
const char kReserved[] = "MON: Number of Reserved blocks";
// A 4096-block device of this page geometry: with M = 6 and R = 5 the FlashFX scheme sees
// 4085 blocks, a reserve of 95 and an image count of 3992, so the map pages are blocks 3996
// and 3997 and its reserve is blocks 3996 .. 4090 of the device.
constexpr Geometry kDevice4096 = {4096, 4096, 64, 80, 1024, 32, 16};
constexpr u32 kMapBlock = 3996;
const u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

class MonahansFx41MixTest : public FlashFxMapTest {
protected:
    void SetUp() override {
        FlashFxMapTest::SetUp();
        Use(kDevice4096);
        host.SetFeature(kReserved, 5);
    }
    static BBMgr_Monahans_FX41_MIX* Mix(const SchemePtr& s) { return dynamic_cast<BBMgr_Monahans_FX41_MIX*>(s.get()); }
    bool Logged(size_t from, const std::string& line) const {
        const std::vector<std::string> log = LogFrom(from);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST_F(MonahansFx41MixTest, BuildsBothSchemesAfterItselfAndReleasesThemInReverse) {
    const u32 blocksBefore = LM_Phapi::pPSCurPtrNum;
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kMix);
    EXPECT_EQ(typeid(*s), typeid(BBMgr_Monahans_FX41_MIX));
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, blocksBefore + 3);
    const std::vector<std::string> log = LogFrom(logStart);
    const std::vector<std::string> head(log.begin(), log.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"Bad blocking scheme = Monahans_FX41_MIX",
                                              "Monahans Managed Area takes #6 blocks(in the front of the chip) and "
                                              "reserved #5 blocks for BB(at the end of the chip)\n",
                                              "Bad blocking scheme = Monahans BBM",
                                              "Bad blocking scheme = Datalight FlashFX Pro 4.1"}));
    BBMgrDatalightCore* fx = dynamic_cast<BBMgrDatalightCore*>(Mix(s)->FlashFXGet());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->ReserveGet(), 95u);
    EXPECT_EQ(fx->RbaStartGet(), 3990u);
    EXPECT_EQ(fx->NumBlocksProgGet(), 3992u);
    EXPECT_EQ(s->NumBlocksProgGet(), kMapBlock + 2);
    EXPECT_EQ(s->NumBlocksReadGet(), kMapBlock + 2);
    sim::DebugChannel::Clear();
    s.reset();
    EXPECT_EQ(sim::DebugChannel::Text(),
              "BBMgr_Monahans_FX41_MIX: dtor\nBBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: "
              "dtor\nBBMgr_Monahans: dtor\nBadBlockMgr: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, blocksBefore);
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
}

TEST_F(MonahansFx41MixTest, WithoutTheReserveTheMonahansSchemeStopsTheJob) {
    host.ClearFeature(kReserved);
    host.SetFeature("Bad block handling type", kMix);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    const size_t logStart = host.EventLog().size();
    const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Text(), "Missed Special Feature 'MON: Number of Reserved blocks'");
    EXPECT_EQ(e.File(), "..\\BBMgr_Monahans");
    EXPECT_TRUE(Logged(logStart, "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 "
                                 "blocks for BB(at the end of the chip)\n"));
}

TEST_F(MonahansFx41MixTest, RefusesLayoutsTheThreeAreasCannotShare) {
    const struct {
        const char* name;
        Geometry g;
        std::map<std::string, u32> features;
        const char* text;
    } cases[] = {
        {"4096-byte main area", {4096, 4096, 64, 80, 2048, 64, 16}, {}, "Only 2048 page devices supportted by this BBM now"},
        {"512-byte main area", {4096, 4096, 32, 80, 256, 8, 16}, {}, "Only 2048 page devices supportted by this BBM now"},
        {"no room for the FlashFX area", kDevice4096, {{kMonBlocks, 4091}},
         "MONFX41_MIX: Monahans blocks and MON: Number of Reserved blocks leave no FlashFX area"},
        {"pool moved off the device end", kDevice4096, {{"MON: Next Block of Reserved Area", 4000}},
         "MON: Next Block of Reserved Area must be the device end with Monahans_FX41_MIX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.g);
        host.ClearFeature(kMonBlocks);
        host.ClearFeature("MON: Next Block of Reserved Area");
        for (const auto& f : c.features) host.SetFeature(f.first, f.second);
        host.SetFeature("Bad block handling type", kMix);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.File(), "..\\BBMgr_Monahans_FX41_MIX");
    }
}

TEST_F(MonahansFx41MixTest, TheMapBlocksAreSelectedByTheDevicesNumbers) {
    // The FlashFX scheme's own numbers for its map blocks are image blocks here.
    host.SelectBlocks(BLK_FLAG_PROGRAM, 3990);
    SchemePtr s = Start(kMix);
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 3990));
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 3991));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 3989));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, kMapBlock));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, kMapBlock + 1));
    // The Monahans pool is out of the job.
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 4091));
}

TEST_F(MonahansFx41MixTest, EachPartTranslatesItsOwnBlocks) {
    SchemePtr s = Start(kMix);
    // Socket 1: a bad block in each part; it counts in the Monahans table too.
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {2, 7}, {}, {4095}}}));
    EXPECT_EQ(Translate(s.get(), 2), (std::vector<u32>{2, 4095, 2, 2}));
    EXPECT_EQ(Translate(s.get(), 6), std::vector<u32>(4, 6));
    // The FlashFX scheme's block 1 goes to its highest free reserve block, below its map pages.
    EXPECT_EQ(Translate(s.get(), 7), (std::vector<u32>{7, 4088, 7, 7}));
    EXPECT_EQ(Translate(s.get(), kMapBlock), std::vector<u32>(4, 4089));
    EXPECT_EQ(Translate(s.get(), kMapBlock + 1), std::vector<u32>(4, 4090));
    const ProgApiError e = ExpectHostError([&] { Translate(s.get(), 4091); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "BlockNumTranslate() blk over range!");

    WindowAt(0);
    const std::vector<u8> table = PageBytesOf(PageGet(s.get(), 0, 63), 1);
    const montable::Bytes want = montable::TableBytes(5, {{2, 4095}, {7, 4094}}, true);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), table.begin()));
    const montable::Bytes socket3 = montable::TableBytes(5, {{4095, 0xFFFF}}, true);
    EXPECT_TRUE(std::equal(socket3.begin(), socket3.end(), PageBytesOf(PageGet(s.get(), 0, 63), 3).begin()));

    for (int blk : {0, 5}) EXPECT_EQ(s->QueryExpOnChipECCState(blk), 0) << blk;
    for (int blk : {6, 3000}) EXPECT_EQ(s->QueryExpOnChipECCState(blk), 0x0F) << blk;
}

TEST_F(MonahansFx41MixTest, MapPagesCarryTheMarkerOnEverySocket) {
    SchemePtr s = Start(kMix);
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {7}, {}}}));
    for (u32 copy = 0; copy < 2; ++copy)
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE("copy " + std::to_string(copy) + " socket " + std::to_string(i));
            const std::vector<u8> page = PageFor(s.get(), kMapBlock + copy, 0, i);
            ASSERT_EQ(page.size(), PageBytes());
            EXPECT_EQ(std::vector<u8>(page.begin() + 2048, page.begin() + 2056), std::vector<u8>(kMarker, kMarker + 8));
            // Past the marker, the FlashFX scheme's page of its own device, which lists the
            // bad block by its own number.
            const ffxpage::Geometry g = {4085, 2048, 64, true};
            Entries e = {{4084, ffxpage::kMapPage}, {4083, ffxpage::kMapPage}};
            if (i == 2) e[4082] = ffxpage::Replaces(1);
            Bytes want = ffxpage::Stream(g, ffxpage::Pro30Header(4085, 95, 2048 * 64), copy, e);
            ffxpage::V41Spare(want, g, 12, 8, 7);
            want = ffxpage::ToBus(want, true);
            std::copy(kMarker, kMarker + 8, want.begin() + 2048);
            EXPECT_EQ(page, want);
        }
    // The map blocks' other pages are the image's.
    WindowAt(kMapBlock);
    EXPECT_EQ(PageGet(s.get(), kMapBlock, 1).data[0], WindowPage(kMapBlock, 1));
}

TEST_F(MonahansFx41MixTest, ASocketFailedByEitherSchemeIsNotWritten) {
    // R = 100 leaves the FlashFX scheme 3990 blocks and a reserve of 93 (device blocks 3903 ..
    // 3995): 92 bad blocks there fail socket 2 in the FlashFX scheme, while the Monahans
    // scheme's limit takes them; 101 bad blocks outside the FlashFX area fail socket 3 in the
    // Monahans scheme.
    Use({4096, 4096, 64, 200, 1024, 32, 16});
    host.SetFeature(kReserved, 100);
    SchemePtr s = Start(kMix);
    std::vector<std::string> lines;
    EXPECT_FALSE(
        PowerUpLines(s.get(), {{{}, {}, Blocks(3903, 92), testsupport::Join({1}, Blocks(3996, 100))}}, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Found too many bad blocks: 101, on DUT1, max allowed is 100 \n",
                                               "Reserved block array too small, need:92 blocks on DUT3 \n"}));
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x8, 0x4}));
    EXPECT_EQ(Translate(s.get(), 0), (std::vector<u32>{0, 0, kNoBlock, kNoBlock}));
    EXPECT_EQ(Translate(s.get(), 200), (std::vector<u32>{200, 200, kNoBlock, kNoBlock}));
    WindowAt(0);
    const Page table = PageGet(s.get(), 0, 63);
    EXPECT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_NE(table.data[1], nullptr);
    EXPECT_EQ(table.data[2], nullptr);
    EXPECT_EQ(table.data[3], nullptr);
}

}  // namespace
}  // namespace skipvariant
