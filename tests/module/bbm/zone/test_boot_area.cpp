#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/schemes/skip/BBMgrTEV_No_Map.h"
#include "bbm/schemes/skip/BBMgrTEV_No_Map_Config.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

using testsupport::ExpectHostError;
using zonetest::Blocks;
using zonetest::Join;
using zonetest::kNoBlock;
using zonetest::Layout;
using zonetest::SchemePtr;

namespace {

constexpr u32 kTev = 0x7F;
constexpr u32 kTevConfig = 0xA9;
const char kAllowance[] = "# of Allowable Bad Blocks in Boot Area";
constexpr u32 kUnset = 0xFFFFFFFFu;

class BootAreaTest : public zonetest::SchemeTest {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        // A large-page geometry of the table: a boot area of 512 blocks with a reserve of 32.
        params.mainWords = 2048;
        params.spareWords = 64;
        params.dataWidth = 8;
    }
};

TEST_F(BootAreaTest, TheBootAreaComesFromThePageGeometry) {
    const struct {
        u32 mainWords, pagesPerBlock, devBlocks, imageBlocks;
        u32 bootBlocks, reserved, progBlocks;  // bootBlocks 0: refused
    } cases[] = {
        {512, 32, 8192, 8192, 1024, 32, 992}, {2048, 64, 8192, 8192, 512, 32, 480},
        {4096, 64, 8192, 8192, 256, 16, 240}, {2048, 64, 8192, 100, 512, 32, 100},
        {2048, 64, 512, 512, 512, 32, 480},
        {1024, 64, 8192, 8192, 0, 0, 0},  // this device
        {2048, 32, 8192, 8192, 0, 0, 0},
        {2048, 64, 500, 500, 0, 0, 0},  // smaller than its boot area
    };
    for (u32 id : {kTev, kTevConfig}) {
        for (const auto& c : cases) {
            params.mainWords = c.mainWords;
            params.pagesPerBlock = c.pagesPerBlock;
            params.devBlocks = c.devBlocks;
            params.imageBlocks = c.imageBlocks;
            host.SetFeature("Bad block handling type", id);
            if (c.bootBlocks == 0) {
                const ProgApiError e = ExpectHostError([&] { BadBlockMgr::Construct(&params, nullptr); });
                EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE);
                EXPECT_EQ(e.Text(), "Device with these parameters is not found in table");
                EXPECT_EQ(e.File(), id == kTev ? "..\\BBMgr_TEV_No_Map" : "..\\BBMgr_TEV_No_Map_Config");
                continue;
            }
            host.SelectBlocks(BLK_FLAG_PROGRAM, c.devBlocks);
            const u32 commits = host.BlockFlagCommits();
            SchemePtr s = Start(id);
            const auto& boot = dynamic_cast<const BBMgr_BootAreaReplace&>(*s);
            EXPECT_EQ(boot.BootBlocksGet(), c.bootBlocks);
            EXPECT_EQ(boot.ReservedBlocksGet(), c.reserved);
            EXPECT_EQ(s->NumBlocksProgGet(), c.progBlocks) << c.mainWords << "/" << c.pagesPerBlock;
            EXPECT_EQ(s->NumBlocksReadGet(), c.progBlocks);
            // The reserve and everything above the boot area are out of the program job.
            const u32 reserveFirst = c.bootBlocks - c.reserved;
            EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, reserveFirst - 1));
            for (u32 b : {reserveFirst, c.bootBlocks - 1, c.devBlocks - 1})
                EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
            EXPECT_EQ(host.BlockFlagCommits(), commits);
        }
    }
}

// Per bad-block layout: the map of every socket, which sockets fail and with which lines.
TEST_F(BootAreaTest, BadDataBlocksAreReplacedFromTheTopOfTheReserve) {
    const struct {
        const char* name;
        u32 id;
        u32 allowance;
        u8 inJob;
        Layout bad;
        zonetest::Outcome out;
        u32 programmed = 480;  // blocks 0 .. programmed-1 selected for programming
    } cases[] = {
        {"none", kTev, kUnset, 0xF, {},
         {{{0, {0, 0, 0, 0}}, {479, {479, 479, 479, 479}}},
          {}, {}, false}},
        {"scattered", kTev, kUnset, 0xF, {{{10, 20}, {}, {30}, {}}},
         {{{10, {511, 10, 10, 10}}, {20, {510, 20, 20, 20}}, {11, {11, 11, 11, 11}}, {30, {30, 30, 511, 30}}},
          {}, {}, false}},
        {"bad reserve block", kTevConfig, kUnset, 0xF, {{{10, 511}, {}, {}, {}}},
         {{{10, {510, 10, 10, 10}}},
          {}, {}, false}},
        {"reserve at its limit", kTev, kUnset, 0xF, {{{}, Blocks(100, 32), {}, {}}},
         {{{100, {100, 511, 100, 100}}, {131, {131, 480, 131, 131}}, {132, {132, 132, 132, 132}}},
          {}, {}, false}},
        {"over the limit on the whole device", kTev, kUnset, 0xF, {{{}, Join(Blocks(100, 32), {5000}), {}, {}}},
         {{{100, {100, kNoBlock, 100, 100}}},
          {0x2}, {"Too many bad blocks in SKT3 (33 bad blks)"}, false}},
        {"only the boot area counts", kTevConfig, kUnset, 0xF, {{{}, Join(Blocks(100, 32), {5000}), {}, {}}},
         {{{100, {100, 511, 100, 100}}, {131, {131, 480, 131, 131}}},
          {}, {}, false}},
        {"allowance below the reserve", kTevConfig, 5, 0xF, {{Blocks(100, 6), {}, {}, {}}},
         {{{100, {kNoBlock, 100, 100, 100}}},
          {0x1}, {"Too many bad blocks in Boot Storage Area of SKT4 (6 bad blks)"}, false}},
        {"allowance above the reserve, reserve enough", kTevConfig, 40, 0xF,
         {{{}, {}, Join(Blocks(100, 20), Blocks(490, 12)), {}}},
         {{{100, {100, 100, 511, 100}}, {109, {109, 109, 502, 109}}, {110, {110, 110, 489, 110}},
           {119, {119, 119, 480, 119}}},
          {}, {}, false}},
        // With an allowance past the reserve the replacement search runs out: the bad blocks
        // left without a replacement map to no block, and a socket fails alone (no error 40)
        // where the job programs one of them.
        {"allowance above the reserve, reserve short", kTevConfig, 40, 0xF,
         {{{}, {}, Join(Blocks(100, 21), Blocks(490, 12)), Blocks(200, 34)}},
         {{{100, {100, 100, kNoBlock, kNoBlock}}},
          {0x4, 0x8},
          {"Bad blocks push image block 120 past the reserved area on Skt2",
           "Bad blocks push image block 232 past the reserved area on Skt1"},
          false}},
        {"reserve short, the blocks without one not programmed", kTevConfig, 40, 0xF,
         {{{}, {}, Join(Blocks(100, 21), Blocks(490, 12)), Blocks(200, 34)}},
         {{{100, {100, 100, 511, 100}}, {119, {119, 119, 480, 119}}, {120, {120, 120, kNoBlock, 120}},
           {231, {231, 231, 231, 480}}, {232, {232, 232, 232, kNoBlock}}},
          {}, {}, false},
         120},
        {"block 0 bad", kTev, kUnset, 0xF, {{{}, {}, {}, {0, 10}}},
         {{{10, {10, 10, 10, kNoBlock}}},
          {0x8}, {"Block 0 is bad on Skt1"}, false}},
        {"socket out of the job", kTevConfig, kUnset, 0x7, {{{10}, {}, {}, {}}},
         {{{10, {511, 10, 10, kNoBlock}}},
          {}, {}, false}},
        {"no socket left", kTev, kUnset, 0xF,
         {{Blocks(1, 33), Blocks(100, 33), Blocks(8000, 33), Blocks(600, 33)}},
         {{{50, {kNoBlock, kNoBlock, kNoBlock, kNoBlock}}},
          {0x1, 0x2, 0x4, 0x8},
          {"Too many bad blocks in SKT4 (33 bad blks)", "Too many bad blocks in SKT3 (33 bad blks)",
           "Too many bad blocks in SKT2 (33 bad blks)", "Too many bad blocks in SKT1 (33 bad blks)"},
          true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetSocketsInJob(c.inJob);
        host.ClearFeature(kAllowance);
        if (c.allowance != kUnset) host.SetFeature(kAllowance, c.allowance);
        host.SelectBlocks(BLK_FLAG_PROGRAM, c.programmed);
        SchemePtr s = Start(c.id);
        CheckPowerUp(s.get(), c.bad, c.out);
        // Good image blocks keep their own block, bad ones go to the reserve, 480 to 511.
        CheckPlacement(s.get(), c.bad, s->NumBlocksProgGet(),
                       [](u32, u32 phys, bool logBad) { return phys < 512 && (phys >= 480) == logBad; });
        host.SetSocketsInJob(0xF);
    }
}

}  // namespace
