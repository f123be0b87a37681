#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/schemes/skip/BBMgr_1000_Logical_Block_Skip.h"
#include "bbm/schemes/skip/BBMgr_2_1000_LogBlock_Skip.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

using testsupport::ExpectHostError;
using zonetest::Join;
using zonetest::kNoBlock;
using zonetest::Layout;
using zonetest::Blocks;
using zonetest::SchemePtr;

namespace {

constexpr u32 kV1 = 0x15;
constexpr u32 kV2 = 0x36;

class ZoneSkipTest : public zonetest::SchemeTest {};

TEST_F(ZoneSkipTest, ImageSizeFollowsTheZonesTheDeviceHolds) {
    const struct {
        u32 id, devBlocks, imageBlocks, progBlocks;
    } cases[] = {
        {kV1, 4096, 4096, 4001}, {kV2, 4096, 4096, 4000}, {kV1, 8192, 8192, 8001}, {kV2, 8192, 8192, 8000},
        {kV1, 4096, 50, 50},     {kV2, 1024, 1024, 1000},
        // A partial last zone of 500 blocks keeps its reserve of 24: 476 image blocks.
        {kV1, 2548, 4096, 2477}, {kV2, 2548, 4096, 2476},
        // Shorter than the reserve: the partial zone holds no image block.
        {kV2, 2068, 4096, 2000},
    };
    for (const auto& c : cases) {
        params.devBlocks = c.devBlocks;
        params.imageBlocks = c.imageBlocks;
        SchemePtr s = Start(c.id);
        EXPECT_EQ(s->NumBlocksProgGet(), c.progBlocks) << c.id << " on " << c.devBlocks;
        EXPECT_EQ(s->NumBlocksReadGet(), c.progBlocks);
    }
}

TEST_F(ZoneSkipTest, ADeviceWithoutAWholeZoneIsRefused) {
    params.devBlocks = 1023;
    for (u32 id : {kV1, kV2}) {
        host.SetFeature("Bad block handling type", id);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), "Device does not contain the correct number of blocks for this method");
    }
}

// Per bad-block layout: where image blocks land on each socket, which sockets fail and with
// which lines.
TEST_F(ZoneSkipTest, BadBlocksAreSkippedWithinTheirZoneAndAZoneOverItsLimitFailsTheSocket) {
    const struct {
        const char* name;
        u32 id;
        u32 devBlocks;
        u8 inJob;
        Layout bad;
        zonetest::Outcome out;
    } cases[] = {
        {"v1 none", kV1, 4096, 0xF, {},
         {{{0, {0, 0, 0, 0}}, {1000, {1000, 1000, 1000, 1000}}, {1001, {1024, 1024, 1024, 1024}},
           {4000, {4071, 4071, 4071, 4071}}},
          {}, {}, false}},
        {"v1 scattered", kV1, 4096, 0xF, {{{5, 1030}, {}, {1024}, {}}},
         {{{5, {6, 5, 5, 5}}, {1001, {1024, 1024, 1025, 1024}}, {1007, {1031, 1030, 1031, 1030}}},
          {}, {}, false}},
        {"v1 zones at their limit", kV1, 4096, 0xF, {{{}, Blocks(2048, 22), {}, Blocks(1, 22)}},
         {{{1, {1, 1, 1, 23}}, {1000, {1000, 1000, 1000, 1022}}, {2001, {2048, 2070, 2048, 2048}},
           {3000, {3047, 3069, 3047, 3047}}},
          {}, {}, false}},
        {"v1 zone over its limit", kV1, 4096, 0xF, {{Blocks(2048, 23), {}, {}, {}}},
         {{{2001, {kNoBlock, 2048, 2048, 2048}}, {5, {kNoBlock, 5, 5, 5}}},
          {0x1}, {"Too many bad blocks in DUT1 (Zone 2: 23 blks)"}, false}},
        {"v1 last zone past its reserve", kV1, 4096, 0xF, {{{}, {}, Blocks(3072, 40), {}}},
         {{{4000, {4071, 4071, kNoBlock, 4071}}},
          {0x4}, {"Too many bad blocks in DUT3 (Zone 3: 40 blks)"}, false}},
        {"v1 block 0 bad", kV1, 4096, 0xF, {{{}, {}, {}, Join({0}, Blocks(1024, 23))}},
         {{{1, {1, 1, 1, kNoBlock}}},
          {0x8}, {"Block 0 is bad on Skt1"}, false}},
        {"v1 partial zone at its limit", kV1, 2548, 0xF, {{Blocks(2100, 22), {}, {}, {}}},
         {{{2476, {2545, 2523, 2523, 2523}}},
          {}, {}, false}},
        {"v1 no socket left", kV1, 4096, 0xF, {{Blocks(10, 23), Blocks(1100, 23), Blocks(2100, 23), Blocks(3100, 23)}},
         {{{5, {kNoBlock, kNoBlock, kNoBlock, kNoBlock}}},
          {0x1, 0x2, 0x4, 0x8},
          {"Too many bad blocks in DUT1 (Zone 0: 23 blks)", "Too many bad blocks in DUT2 (Zone 1: 23 blks)",
           "Too many bad blocks in DUT3 (Zone 2: 23 blks)", "Too many bad blocks in DUT4 (Zone 3: 23 blks)"},
          true}},
        {"v2 none", kV2, 4096, 0xF, {},
         {{{0, {0, 0, 0, 0}}, {999, {999, 999, 999, 999}}, {1000, {1024, 1024, 1024, 1024}},
           {3999, {4071, 4071, 4071, 4071}}},
          {}, {}, false}},
        {"v2 zone at its reserve", kV2, 4096, 0xF, {{{}, Blocks(10, 24), {}, {}}},
         {{{999, {999, 1023, 999, 999}}, {1000, {1024, 1024, 1024, 1024}}},
          {}, {}, false}},
        // Image block 999 would land on block 1024, where image block 1000 is: the socket fails
        // for it, as every block is selected.
        {"v2 zone over its reserve", kV2, 4096, 0xF, {{{}, Blocks(10, 25), {}, {}}},
         {{{999, {999, kNoBlock, 999, 999}}, {1000, {1024, kNoBlock, 1024, 1024}}},
          {0x2}, {"Bad blocks push image block 999 past its zone's end on Skt3"}, false}},
        {"v2 last zone past its reserve", kV2, 4096, 0xF, {{Blocks(3100, 30), {}, {}, {}}},
         {{{3999, {kNoBlock, 4071, 4071, 4071}}},
          {0x1}, {"Bad blocks push image block 3994 past its zone's end on Skt4"}, false}},
        {"v2 block 0 bad", kV2, 4096, 0xF, {{{}, {}, {0}, {}}},
         {{{0, {0, 0, kNoBlock, 0}}},
          {0x4}, {"Block 0 is bad on Skt2"}, false}},
        {"v2 partial zone at its reserve", kV2, 2548, 0xF, {{Blocks(2100, 24), {}, {}, {}}},
         {{{2475, {2547, 2523, 2523, 2523}}},
          {}, {}, false}},
        {"v2 partial zone over its reserve", kV2, 2548, 0xF, {{Blocks(2100, 25), {}, {}, {}}},
         {{{2475, {kNoBlock, 2523, 2523, 2523}}},
          {0x1}, {"Bad blocks push image block 2475 past its zone's end on Skt4"}, false}},
        {"v2 socket out of the job", kV2, 4096, 0x7, {{{3}, {}, {}, {}}},
         {{{3, {4, 3, 3, kNoBlock}}},
          {}, {}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetSocketsInJob(c.inJob);
        host.SelectBlocks(BLK_FLAG_PROGRAM, 4096);
        params.devBlocks = c.devBlocks;
        params.imageBlocks = 4096;
        SchemePtr s = Start(c.id);
        CheckPowerUp(s.get(), c.bad, c.out);
        // On every socket still in the job each image block keeps to its own zone.
        CheckPlacement(s.get(), c.bad, s->NumBlocksProgGet(), [&](u32 log, u32 phys, bool) {
            return phys / 1024 == (c.id == kV1 ? (log == 0 ? 0 : (log - 1) / 1000) : log / 1000);
        });
        host.SetSocketsInJob(0xF);
    }
}

// A block pushed past its zone's end is left out on that socket, never placed on the next zone:
// a socket fails for it only when the job programs it.
TEST_F(ZoneSkipTest, ABlockPushedPastItsZoneIsLeftOutAndFailsOnlyWhereProgrammed) {
    params.devBlocks = 4096;
    params.imageBlocks = 4096;
    host.SelectBlocks(BLK_FLAG_PROGRAM, 999);  // image blocks 0-998
    SchemePtr s = Start(kV2);
    EXPECT_FALSE(PowerUp(s.get(), {{Blocks(10, 25), {}, {}, {}}}));
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(Translate(s.get(), 998)[0], 1023u);
    EXPECT_EQ(Translate(s.get(), 999), (std::array<u32, 4>{kNoBlock, 999, 999, 999}));
    EXPECT_EQ(Translate(s.get(), 1000)[0], 1024u) << "the next zone keeps its own blocks";
    // Reported after the check: the zone now holds more than its reserve.
    for (u32 b = 40; b < 65; ++b) s->ReportBadBlock(0x2, b);
    EXPECT_EQ(Translate(s.get(), 998)[1], 1023u);
    EXPECT_EQ(Translate(s.get(), 999)[1], kNoBlock);
}

TEST_F(ZoneSkipTest, PagesComeStraightFromTheImageWindow) {
    params.devBlocks = 4096;
    params.imageBlocks = 4096;
    const u32 page = 2112, block = 64 * page;
    std::vector<u8> window(block);
    ImagePageInfo w{};
    w.buf_p = window.data();
    w.bufEnd_p = window.data() + window.size() - 1;
    w.imageOffset = 4000 * block;
    for (u32 id : {kV1, kV2}) {
        SchemePtr s = Start(id);
        PowerUp(s.get(), {{{7}, {}, {}, {}}});
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        if (id == kV1) {
            s->PageDataGet(4000, 3, mode, data, w);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
            for (u8* d : data) EXPECT_EQ(d, window.data() + 3 * page);
        }
        const u32 past = s->NumBlocksProgGet();
        EXPECT_EQ(ExpectHostError([&] { s->PageDataGet(past, 0, mode, data, w); }).Code(), ERR_BLOCK_RANGE) << id;
    }
}

TEST_F(ZoneSkipTest, VersionOneMovesTheMarkOnlyOnLargePages) {
    const struct {
        u32 id, mainWords;
        bool set;
        u32 value;
        u32 offset;  // expected mark offset; 0xFF: refused
    } cases[] = {
        {kV1, 2048, true, 1, 53}, {kV1, 2048, true, 2, 0}, {kV1, 2048, false, 0, 0},
        {kV1, 1024, true, 1, 0xFF}, {kV2, 1024, true, 1, 0}, {kV2, 2048, true, 1, 0},
    };
    for (const auto& c : cases) {
        params.mainWords = c.mainWords;
        host.ClearFeature("Bad Block Marker Offset");
        if (c.set) host.SetFeature("Bad Block Marker Offset", c.value);
        host.SetFeature("Bad block handling type", c.id);
        if (c.offset == 0xFF) {
            const ProgApiError e = ExpectHostError([&] { BadBlockMgr::Construct(&params, nullptr); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
            EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
            continue;
        }
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset) << c.id << ": " << c.mainWords << "/" << c.value;
    }
}

}  // namespace
