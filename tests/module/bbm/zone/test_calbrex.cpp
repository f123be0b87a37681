#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/schemes/skip/BBMgr_CalbrexSkipType.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

using testsupport::ExpectHostError;
using zonetest::Blocks;
using zonetest::kNoBlock;
using zonetest::Layout;
using zonetest::SchemePtr;

namespace {

constexpr u32 kCalbrex = 0xCB;
const char kFsLength[] = "Calbrex FileSystem Partition Length";

class CalbrexTest : public zonetest::SchemeTest {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        params.devBlocks = 1024;
        params.imageBlocks = 1024;
    }
    SchemePtr StartWith(u32 fsLength) {
        host.SetFeature(kFsLength, fsLength);
        return Start(kCalbrex);
    }
    static const BBMgr_CalbrexSkipType& Of(const SchemePtr& s) {
        return dynamic_cast<const BBMgr_CalbrexSkipType&>(*s);
    }
};

TEST_F(CalbrexTest, PartitionsSelectionAndAllowedBadBlocksFollowTheFileSystemLength) {
    const struct {
        bool set;
        u32 fsLength;
        u32 allowed;  // bad blocks partition 1 may hold; 0xFFFF: the length is refused
    } cases[] = {
        {false, 0, 160}, {true, 100, 160}, {true, 1010, 6}, {true, 1016, 0},
        // A spare of 116 between 20 and the job maximum: no more bad blocks than the spare.
        {true, 900, 116}, {true, 1017, 0xFFFF}, {true, 0xFFFFFFFFu, 0xFFFF},
    };
    for (const auto& c : cases) {
        host.ClearFeature(kFsLength);
        if (c.set) host.SetFeature(kFsLength, c.fsLength);
        host.SetFeature("Bad block handling type", kCalbrex);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        if (c.allowed == 0xFFFF) {
            const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
            EXPECT_EQ(e.Text(), "the value of 'Calbrex FileSystem Partition Length' is over range!");
            continue;
        }
        const u32 commits = host.BlockFlagCommits();
        s->Initialize();
        const auto& p0 = Of(s).PartitionGet(0);
        const auto& p1 = Of(s).PartitionGet(1);
        EXPECT_EQ((std::vector<u32>{p0.firstBlk, p0.lastBlk, p0.dataBlks, p0.badBlksAllowed}),
                  (std::vector<u32>{0, 7, 4, 4}));
        EXPECT_EQ((std::vector<u32>{p1.firstBlk, p1.lastBlk, p1.dataBlks, p1.badBlksAllowed}),
                  (std::vector<u32>{8, 1023, c.fsLength, c.allowed}))
            << c.fsLength;
        const u32 end = c.fsLength + 4;
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, end - 1));
        EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, end));
        EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 1023));
        EXPECT_EQ(host.BlockFlagCommits(), commits + 1);
        EXPECT_EQ(s->NumBlocksProgGet(), 1024u);
        EXPECT_EQ(s->NumBlocksReadGet(), 1024u);
    }
}

// Per bad-block layout: the map of every socket, which sockets fail and with which lines.
TEST_F(CalbrexTest, BadBlocksAreSkippedInsideEachPartitionAndAFullPartitionFailsTheSocket) {
    const struct {
        const char* name;
        u32 fsLength;
        u8 inJob;
        Layout bad;
        zonetest::Outcome out;
    } cases[] = {
        // The blocks past the room of partition 1 have no physical block left: unmapped.
        {"none", 100, 0xF, {},
         {{{0, {0, 0, 0, 0}}, {3, {3, 3, 3, 3}}, {4, {8, 8, 8, 8}}, {103, {107, 107, 107, 107}},
           {1019, {1023, 1023, 1023, 1023}}, {1020, {kNoBlock, kNoBlock, kNoBlock, kNoBlock}},
           {1023, {kNoBlock, kNoBlock, kNoBlock, kNoBlock}}},
          {}, {}, false}},
        {"scattered", 100, 0xF, {{{}, {2, 9}, {}, {}}},
         {{{2, {2, 3, 2, 2}}, {3, {3, 4, 3, 3}}, {4, {8, 8, 8, 8}}, {5, {9, 10, 9, 9}}},
          {}, {}, false}},
        {"partition 0 at its limit", 100, 0xF, {{{1, 2, 3, 4}, {}, {}, {}}},
         {{{0, {0, 0, 0, 0}}, {1, {5, 1, 1, 1}}, {3, {7, 3, 3, 3}}, {4, {8, 8, 8, 8}}},
          {}, {}, false}},
        {"partition 0 over its limit", 100, 0xF, {{Blocks(1, 5), {}, {}, {}}},
         {{{0, {kNoBlock, 0, 0, 0}}, {4, {kNoBlock, 8, 8, 8}}},
          {0x1}, {"Not enough blocks in partition 0 on skt 4 \n"}, false}},
        {"block 0 bad", 100, 0xF, {{{}, {}, {}, {0}}},
         {{{1, {1, 1, 1, kNoBlock}}},
          {0x8}, {"Block 0 is bad on Skt1"}, false}},
        {"file system at its spare", 1010, 0xF, {{{}, {}, Blocks(8, 6), {}}},
         {{{4, {8, 8, 14, 8}}, {1013, {1017, 1017, 1023, 1017}}},
          {}, {}, false}},
        {"file system over its spare", 1010, 0xF, {{{}, {}, Blocks(500, 7), {}}},
         {{{4, {8, 8, kNoBlock, 8}}, {0, {0, 0, kNoBlock, 0}}},
          {0x4}, {"Not enough blocks in partition 1 on skt 2 \n"}, false}},
        {"file system over a spare below the job maximum", 900, 0xF, {{{}, Blocks(200, 117), {}, {}}},
         {{{903, {907, kNoBlock, 907, 907}}},
          {0x2}, {"Not enough blocks in partition 1 on skt 3 \n"}, false}},
        {"socket out of the job", 100, 0x7, {{{3}, {}, {}, {}}},
         {{{3, {4, 3, 3, kNoBlock}}},
          {}, {}, false}},
        {"no socket left", 100, 0xF, {{Blocks(1, 5), Blocks(2, 5), Blocks(3, 5), Blocks(8, 200)}},
         {{{0, {kNoBlock, kNoBlock, kNoBlock, kNoBlock}}},
          {0x8, 0x1, 0x2, 0x4},
          {"To many bad blocks on Skt1, need:162 blocks", "Not enough blocks in partition 0 on skt 4 \n",
           "Not enough blocks in partition 0 on skt 3 \n", "Not enough blocks in partition 0 on skt 2 \n"},
          true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetSocketsInJob(c.inJob);
        SchemePtr s = StartWith(c.fsLength);
        CheckPowerUp(s.get(), c.bad, c.out);
        // Image blocks 0 to 3 stay in blocks 0 to 7, the others behind them on the device.
        CheckPlacement(s.get(), c.bad, s->NumBlocksReadGet(),
                       [](u32 log, u32 phys, bool) { return phys < 1024 && (phys < 8) == (log < 4); });
        host.SetSocketsInJob(0xF);
    }
}

TEST_F(CalbrexTest, MapsAreRebuiltForEachSetOfDevices) {
    SchemePtr s = StartWith(100);
    EXPECT_FALSE(PowerUp(s.get(), {{{2, 10}, {}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 2)[0], 3u);
    EXPECT_EQ(Translate(s.get(), 6)[0], 11u);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    EXPECT_EQ(Translate(s.get(), 2)[0], 2u);
    EXPECT_EQ(Translate(s.get(), 6)[0], 10u);
}

TEST_F(CalbrexTest, SixteenBitDevicesAreWarnedThatOnlyTheRemappingIsDone) {
    const char kWarning[] =
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
        "16bit mode.\n";
    for (u8 width : {u8{16}, u8{8}}) {
        params.dataWidth = width;
        const size_t from = host.EventLog().size();
        SchemePtr s = StartWith(100);
        const std::vector<std::string> lines = LogSince(from);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kWarning), width == 16 ? 1 : 0);
        EXPECT_TRUE(sim::DebugChannel::Contains("*******StdNand was built at "));
    }
}

}  // namespace
