#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bbm/schemes/skip/BBMgr_None.h"
#include "bbm/schemes/skip/BBMgr_Qualcomm.h"
#include "bbm/schemes/skip/BBMgr_Skip.h"
#include "support/BbmFixture.h"

using testsupport::ExpectHostError;

namespace {

using SchemePtr = testsupport::SchemePtr<BadBlockMgr>;

class SkipSchemesTest : public testsupport::BbmTest {
protected:
    // Builds the scheme registered under id and runs it up to the power-up's reports.
    SchemePtr Start(u32 id) {
        host.SetFeature("Bad block handling type", id);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        s->Initialize();
        s->NewDevicesNotify();
        return s;
    }
    static std::vector<u32> Translate(BadBlockMgr* s, u32 log) {
        u32 phys[4] = {log, log, log, log};
        s->BlockNumTranslate(log, phys);
        return std::vector<u32>(phys, phys + 4);
    }
};

TEST_F(SkipSchemesTest, NoneMapsBlockForBlockAndNeverFailsASocket) {
    SchemePtr s = Start(0x00);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(s->NumBlocksReadGet(), 8192u);
    Report(s.get(), {{0xF, 0}, {0x1, 5}});
    s->PostBadBlockInfo();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(host.EventLog()[1], "Skt4 bad blocks= < 2> 0, 5,") << "the lists are still kept and listed";
    EXPECT_EQ(Translate(s.get(), 5), (std::vector<u32>{5, 5, 5, 5}));
}

TEST_F(SkipSchemesTest, NoneLeavesOutImageBlocksTheDeviceDoesNotHave) {
    params.imageBlocks = 8200;
    SchemePtr s = Start(0x00);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(s->NumBlocksReadGet(), 8200u);
    EXPECT_EQ(Translate(s.get(), 8191), (std::vector<u32>(4, 8191)));
    EXPECT_EQ(Translate(s.get(), 8195), (std::vector<u32>(4, 0xFFFFFFFFu)));
}

TEST_F(SkipSchemesTest, NoneMovesTheMarkOnlyOnLargePages) {
    const struct {
        u32 mainWords;
        bool set;
        u32 value;
        u32 offset;  // expected mark offset; 0xFF: refused
    } cases[] = {
        {2048, true, 1, 48}, {2048, true, 2, 0}, {2048, false, 0, 0}, {1024, true, 0, 0}, {1024, true, 1, 0xFF},
    };
    for (const auto& c : cases) {
        params.mainWords = c.mainWords;
        host.ClearFeature("Bad Block Marker Offset");
        if (c.set) host.SetFeature("Bad Block Marker Offset", c.value);
        host.SetFeature("Bad block handling type", 0x00);
        if (c.offset == 0xFF) {
            EXPECT_EQ(ExpectHostError([&] { BadBlockMgr::Construct(&params, nullptr); }).Code(), ERR_ALGO_JOB);
            continue;
        }
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset) << c.mainWords << "/" << c.value;
    }
}

TEST_F(SkipSchemesTest, SkipSchemesPlaceEachImageBlockOnTheNextGoodBlockOfEachSocket) {
    for (u32 id : {0x01u, 0x06u, 0xB5u}) {
        SchemePtr s = Start(id);
        EXPECT_EQ(s->NumBlocksProgGet(), 8032u) << "the last 160 blocks are the reserve";
        EXPECT_EQ(s->NumBlocksReadGet(), 8032u);
        Report(s.get(), {{0x1, 2}, {0x4, 3}, {0x1, 4}});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        EXPECT_EQ(Translate(s.get(), 1), (std::vector<u32>{1, 1, 1, 1})) << id;
        EXPECT_EQ(Translate(s.get(), 2), (std::vector<u32>{3, 2, 2, 2})) << id;
        EXPECT_EQ(Translate(s.get(), 3), (std::vector<u32>{5, 3, 4, 3})) << id;
        EXPECT_EQ(Translate(s.get(), 4), (std::vector<u32>{6, 4, 5, 4})) << id;
    }
}

TEST_F(SkipSchemesTest, TheReserveAtTheDeviceEndHoldsExactlyTheAllowedBadBlocks) {
    SchemePtr s = Start(0x01);
    for (u32 b = 1; b <= 160; ++b) Report(s.get(), {{0x4, b}});    // socket 2: the allowed number
    for (u32 b = 100; b <= 260; ++b) Report(s.get(), {{0x8, b}});  // socket 3: one more
    s->PostBadBlockInfo();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog().back(), "To many bad blocks on Skt1, need:162 blocks");
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].mask, 0x8);
    const u32 last = s->NumBlocksProgGet() - 1;
    EXPECT_EQ(Translate(s.get(), last), (std::vector<u32>{8031, 8031, 8191, 8191}))
        << "the failed socket's capped list still fits the device";
    EXPECT_EQ(Translate(s.get(), 1), (std::vector<u32>{1, 1, 161, 1}));
}

TEST_F(SkipSchemesTest, AppendedTranslationSkipsWithinARegion) {
    host.SetSocketsInJob(0x7);  // socket 3 is out of the job
    SchemePtr s = Start(0x06);
    Report(s.get(), {{0xF, 50}, {0x2, 101}});
    for (u32 b = 8100; b < 8192; ++b) Report(s.get(), {{0x8, b}});
    auto* skip = dynamic_cast<BBMgr_Skip*>(s.get());
    ASSERT_NE(skip, nullptr);
    u32 phys[4];
    skip->BlockNumTranslate(120, phys, 100);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{120, 121, 120, 120}))
        << "bad blocks below the region do not count";
    skip->BlockNumTranslate(8150, phys, 8000);
    EXPECT_EQ(phys[3], 0xFFFFFFFFu) << "pushed past the device on a socket out of the job: left out";
    EXPECT_EQ(phys[0], 8150u);
    s->ReportBadBlock(0x1, 8191);
    skip->BlockNumTranslate(8191, phys, 8000);
    EXPECT_EQ(phys[0], 0xFFFFFFFFu) << "pushed past the device on a socket in the job: left out as well";
}

}  // namespace
