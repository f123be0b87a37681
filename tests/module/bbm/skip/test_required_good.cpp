// The skip schemes with required good blocks and limits: 0x58, 0x5E, 0x6B, 0xD1.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_Block0OnlyType.h"
#include "bbm/schemes/skip/BBMgr_Skip_PRA.h"
#include "bbm/schemes/skip/BBMgr_Skip_RGB.h"
#include "bbm/schemes/skip/BBMgr_Skip_Trumekon.h"
#include "module/bbm/skip/SkipVariantFixture.h"
#include "sim/ose/Ose.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

class RequiredGoodTest : public SkipVariantTest {
protected:
    void SetUp() override {
        SkipVariantTest::SetUp();
        host.SetFeature("Blocks of Private Area", 1000);
    }
    void AreaSet(u32 start, u32 size) {
        host.SetFeature("Required good block area: Start block", start);
        host.SetFeature("Required good block area: Number of blocks", size);
    }
};

TEST_F(RequiredGoodTest, EachSchemeIsBuiltUnderItsNameAndReleasesWhatItHolds) {
    const SchemeIdentity cases[] = {
        {0x58, "Skip_Trumekon", typeid(BBMgr_Skip_Trumekon),
         "BBMgr_Skip_Trumekon: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {0x5E, "Skip with Required Good Blocks", typeid(BBMgr_Skip_RGB),
         "BBMgr_Skip_RGB: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {0x6B, "Skip Bad Blocks within PrivateArea", typeid(BBMgr_Skip_PRA),
         "BBMgr_Skip_PRA: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {0xD1, "Block 0 Only", typeid(BBMgr_Block0OnlyType),
         "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    Use(kLargePage8);
    AreaSet(0, 0);
    for (const auto& c : cases) ExpectIdentity(c);
    sim::DebugChannel::Clear();
    Start(0xD1);
    EXPECT_TRUE(sim::DebugChannel::Contains("BBMgr_Block0OnlyType: construct\n"));
}

TEST_F(RequiredGoodTest, LargePageSchemesRefuseThisDevice) {
    AreaSet(0, 0);
    for (u32 id : {0x58u, 0x5Eu, 0x6Bu}) {
        host.SetFeature("Bad block handling type", id);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << id;
        EXPECT_EQ(e.Text(), "Only Large page devices supportted by this BBM now") << id;
    }
}

TEST_F(RequiredGoodTest, MarkTablesAreKeptButNotConsulted) {
    const struct {
        u32 id;
        Geometry geometry;
        std::map<u32, u16> marks;
    } cases[] = {
        {0x58, kLargePage8, {{5, BBMARK_LOW_OR}, {21, BBMARK_LOW_OR}, {37, BBMARK_LOW_OR}, {53, BBMARK_LOW_OR}}},
        {0x58, kLargePage16, {{0, BBMARK_WORD_AND}}},
        {0x5E, kLargePage8, {{5, BBMARK_LOW_AND}}},
        {0x5E, kLargePage16, {{0, BBMARK_WORD_AND}}},
    };
    AreaSet(0, 0);
    for (const auto& c : cases) {
        Use(c.geometry);
        SchemePtr s = Start(c.id);
        EXPECT_FALSE(s->HasSpecialBBmark());
        const u16* t = s->GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        for (u32 j = 0; j < 64; ++j) {
            u16 want = BBMARK_NONE;
            if (j == 63)
                want = BBMARK_END;
            else if (c.marks.count(j))
                want = c.marks.at(j);
            EXPECT_EQ(t[j], want) << c.id << " entry " << j;
        }
    }
}

TEST_F(RequiredGoodTest, BadBlocksInsideTheAreaFailTheirSocketAtReportTimeOnce) {
    Use(kLargePage8);
    const struct {
        u32 id;
        u32 start, size;  // the keys (Trumekon's area is blocks 0..9 whatever they say)
        Layout bad;
        u8 failedMask;
        std::vector<u32> addresses;
        const char* trace;
    } cases[] = {
        {0x58, 0, 0, Layout{{{10, 11}, {9}, {3, 5, 20}, {}}}, 0x6, {3 * 4096 + 2048, 9 * 4096 + 2048},
         "BBMgr_Skip_Trumekon::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n"},
        {0x5E, 100, 20, Layout{{{99, 120}, {100}, {0, 119}, {}}}, 0x6, {100 * 4096 + 2048, 119 * 4096 + 2048},
         "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#100 found within the block#100~#119 is not allowed\n"},
        {0x5E, 100, 0, Layout{{{99, 120}, {100}, {5, 119}, {}}}, 0x0, {}, nullptr},
    };
    for (const auto& c : cases) {
        AreaSet(c.start, c.size);
        host.SetSocketsInJob(0xF);
        const size_t failStart = host.Failures().size();
        sim::DebugChannel::Clear();
        SchemePtr s = Start(c.id);
        std::vector<int> results;
        EXPECT_FALSE(PowerUp(s.get(), c.bad, &results));
        EXPECT_TRUE(results.empty()) << "sockets are left";
        std::vector<u32> addresses;
        u8 mask = 0;
        for (size_t k = failStart; k < host.Failures().size(); ++k) {
            const sim::FailureRecord& f = host.Failures()[k];
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.data, 0);
            addresses.push_back(f.address);
            mask |= f.mask;
        }
        EXPECT_EQ(mask, c.failedMask) << c.id;
        EXPECT_EQ(addresses, c.addresses) << c.id << ": one report per socket, none from the later checks";
        if (c.trace) {
            EXPECT_TRUE(sim::DebugChannel::Contains(c.trace)) << sim::DebugChannel::Text();
        }
        // Blocks outside the area are listed and skipped.
        EXPECT_EQ(Translate(s.get(), 99)[0], c.id == 0x58 ? 101u : 100u);
        EXPECT_EQ(Translate(s.get(), 118)[0], c.id == 0x58 ? 120u : 119u);
    }
}

TEST_F(RequiredGoodTest, ReportBadBlockSaysWhenNoSocketIsLeft) {
    Use(kLargePage8);
    host.SetSocketsInJob(0x2);
    SchemePtr s = Start(0x58);
    s->NewDevicesNotify();
    EXPECT_EQ(s->ReportBadBlock(0x2, 4), 1);
    EXPECT_EQ(host.Failures().size(), 1u);
}

TEST_F(RequiredGoodTest, RequiredGoodKeysAreMandatoryForRgb) {
    Use(kLargePage8);
    const struct {
        bool start, size;
        const char* text;
    } cases[] = {
        {false, true, "Missed Special Feature 'Required good block area: Start block'"},
        {true, false, "Missed Special Feature 'Required good block area: Number of blocks'"},
    };
    for (const auto& c : cases) {
        host.ClearFeature("Required good block area: Start block");
        host.ClearFeature("Required good block area: Number of blocks");
        if (c.start) host.SetFeature("Required good block area: Start block", 10);
        if (c.size) host.SetFeature("Required good block area: Number of blocks", 10);
        host.SetFeature("Bad block handling type", 0x5E);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
    }
    AreaSet(1000, 25);
    host.SetFeature("Bad block handling type", 0x5E);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    EXPECT_EQ(ExpectHostError([&] { s->Initialize(); }).Text(), "NeededGoodBlock area exceeds device size.");
    AreaSet(1000, 24);
    s->Initialize();
    EXPECT_TRUE(sim::DebugChannel::Contains("RequiredGood Block start=#1000, Number of Required good block=#24\n"));
}

TEST_F(RequiredGoodTest, PrivateAreaCapsTheImage) {
    Use({8192, 8192, 64, 160, 2048, 64, 8});
    const struct {
        bool set;
        u32 blocks;
        const char* error;  // null: accepted
    } cases[] = {
        {true, 8032, nullptr},
        {true, 8033, "the value of 'Blocks of Private Area' is over range!"},
        {true, 0xFFFFFFFF, "the value of 'Blocks of Private Area' is over range!"},
        {true, 1000, nullptr},
        {false, 0, "Missed Special Feature 'Blocks of Private Area'"},
    };
    for (const auto& c : cases) {
        host.ClearFeature("Blocks of Private Area");
        if (c.set) host.SetFeature("Blocks of Private Area", c.blocks);
        host.SetFeature("Bad block handling type", 0x6B);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        if (c.error) {
            const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
            EXPECT_EQ(e.Text(), c.error);
            continue;
        }
        s->Initialize();
        EXPECT_EQ(s->NumBlocksProgGet(), c.blocks);
        EXPECT_EQ(s->NumBlocksReadGet(), c.blocks);
        const Layout bad = StandardLayout(160);
        EXPECT_FALSE(PowerUp(s.get(), bad));
        EXPECT_EQ(host.Failures().back().mask, 0x4) << "block 0 bad";
        const u32 last = c.blocks - 1;
        const std::vector<u32> phys = Translate(s.get(), last);
        for (u32 i : {0u, 1u, 3u}) EXPECT_EQ(phys[i], GoodBlock(bad[i], last)) << c.blocks;
        host.SetSocketsInJob(0xF);
    }
}

// Without a reserve the blocks after block 0 may lie past a device's end; nobody programs them,
// so they fail no socket and are left out there, until the host selects one of them again.
TEST_F(RequiredGoodTest, Block0OnlySelectsBlockZeroAloneAndFailsOnlyForBlocksItPrograms) {
    SchemePtr s = Start(0xD1);
    EXPECT_TRUE(sim::DebugChannel::Contains("*******StdNand was built at "));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 0));
    for (u32 b : {1u, 2u, 4000u, 8190u, 8191u}) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    EXPECT_EQ(host.BlockFlagCommits(), 1u);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u) << "no reserve";
    EXPECT_EQ(s->NumBlocksReadGet(), 8192u);

    const size_t logStart = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), StandardLayout(160)));
    EXPECT_EQ(LogFrom(logStart).back(), "Block 0 is bad on Skt2");
    ASSERT_EQ(host.Failures().size(), 1u) << "only the base check's bad block 0";
    EXPECT_EQ(host.Failures()[0].mask, 0x4);
    EXPECT_EQ(Translate(s.get(), 8191), (std::vector<u32>{8191, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}))
        << "pushed past the device end (or failed): left out";
    EXPECT_EQ(Translate(s.get(), 0)[0], 0u);

    // A block the host selects again must be placed: the sockets it does not fit fail, named.
    host.SetSocketsInJob(0xF);
    host.BlockFlagSet(BLK_FLAG_PROGRAM, 8188, true);
    const size_t again = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {3, 4, 10, 700}, {9}, Blocks(2, 160, 3)}}));
    const std::vector<std::string> log = LogFrom(again);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Bad blocks push image block 8188 past the device end on Skt3",
                                        "Bad blocks push image block 8188 past the device end on Skt1"}));
    ASSERT_EQ(host.Failures().size(), 3u);
    EXPECT_EQ(host.Failures()[1].mask, 0x2);
    EXPECT_EQ(host.Failures()[2].mask, 0x8);
    EXPECT_EQ(host.Failures()[2].data, 1);
}

}  // namespace
}  // namespace skipvariant
