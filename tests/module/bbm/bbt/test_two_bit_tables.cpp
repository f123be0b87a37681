// The two-bit table schemes whose tables sit on the device's top good blocks: "Skip_iMX51_2Kpage"
// (0xC5) on this device and "Skip_YR_BBT" (0xE3) on a test-only 8-bit device. The table pages
// are worked out here from the formats: two bits a block, the signatures, the codes recomputed
// with the shared codes.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/schemes/bbt/BBMgr_Skip_iMX51_2Kpage.h"
#include "bbm/schemes/bbt/BBMgr_YR_BBT.h"
#include "module/bbm/bbt/BbtFixture.h"

using testsupport::ExpectHostError;

namespace bbttest {
namespace {

using skipvariant::Blocks;
using skipvariant::Layout;


// ---- Skip_iMX51_2Kpage -----------------------------------------------------------------------

class IMx51TwoKTest : public BbtTest {
protected:
    static constexpr u32 kBlockBytes = 64 * 2048;  // SMP keys count main-area bytes
    static constexpr u32 kD = 8192;
    void OnePartition(u32 startBlk, u32 endBlk, u32 dataBlocks) {
        host.SetFeature("SMP Partition Number", 1);
        host.SetFeature("SMP Partition 1 Start", startBlk * kBlockBytes);
        host.SetFeature("SMP Partition 1 End", (endBlk + 1) * kBlockBytes - 1);
        host.SetFeature("SMP Partition 1 Length", dataBlocks * kBlockBytes);
    }
    std::vector<u8> Table(const std::vector<u32>& bad, bool mirror) const {
        return tablepages::IMx51Table(bad, mirror, PageBytes());
    }
};

TEST_F(IMx51TwoKTest, IsBuiltUnderItsNameAndSelectsThePartitionsDataAndTheTables) {
    // 4 MiB with 2 MiB of data in 128 KiB blocks.
    OnePartition(0, 31, 16);
    ExpectIdentity({0xC5, "Skip_iMX51_2Kpage", typeid(BBMgr_Skip_iMX51_2Kpage),
                    "BBMgr_Skip_iMX51_2Kpage: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    EXPECT_EQ(Selected(), (Ranges{{0, 15}, {8190, 8191}}));
    SchemePtr s = Start(0xC5);
    EXPECT_EQ(s->NumBlocksProgGet(), kD);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    EXPECT_FALSE(s->HasSpecialBBmark());
}

TEST_F(IMx51TwoKTest, EachSocketGetsBothTablesOnItsTopGoodBlocks) {
    OnePartition(0, 31, 16);
    WindowMake(8189, 3);
    // Socket 2 loses block 0.
    const Layout bad = {{{}, {4, 5, 6}, {0}, {4, 7, 2047}}};
    SchemePtr s = Start(0xC5);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x4});
    for (bool mirror : {false, true}) {
        const u32 blk = mirror ? kD - 2 : kD - 1;
        const Page p = PageGet(s.get(), blk, 0);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (u32 sk : {0u, 1u, 3u}) {
            EXPECT_BYTES(PageBytesOf(p, sk), Table(bad[sk], mirror)) << "socket " << sk << (mirror ? " mirror" : " main");
            EXPECT_EQ(Translate(s.get(), blk)[sk], TopGood(bad[sk], kD, kD - blk)) << sk;
        }
        EXPECT_EQ(Translate(s.get(), blk)[2], kNone);
    }
    // The empty tables' codes, worked out from the code's definition once.
    const std::vector<u8> main0 = PageBytesOf(PageGet(s.get(), kD - 1, 0), 0);
    EXPECT_EQ(std::vector<u8>(main0.begin() + 520, main0.begin() + 528),
              (std::vector<u8>{0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F}));
    const std::vector<u8> mirror0 = PageBytesOf(PageGet(s.get(), kD - 2, 0), 0);
    EXPECT_EQ(std::vector<u8>(mirror0.begin() + 520, mirror0.begin() + 528),
              (std::vector<u8>{0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F}));
    // Bad 4, 5, 6 leave block 7's state; 4 and 7 leave 5 and 6; a byte per socket.
    EXPECT_EQ(PageBytesOf(PageGet(s.get(), kD - 1, 0), 1)[1], 0xC0);
    EXPECT_EQ(PageBytesOf(PageGet(s.get(), kD - 1, 0), 3)[1], 0x3C);
    EXPECT_EQ(PageGet(s.get(), kD - 1, 1).mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(Placement(s.get(), 1, 3, 4), (std::vector<u32>{3, 7, 8, 9}));

    // The next device set, without bad blocks: empty tables again.
    EXPECT_FALSE(PowerUp(s.get(), Layout{}));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), kD - 1, 0), 1), Table({}, false));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), kD - 2, 0), 3), Table({}, true));
}

// On a device the table covers whole (an 8-bit one of 1024 blocks), a bad top block moves both
// tables one block down.
TEST_F(IMx51TwoKTest, ABadTopBlockMovesTheTablesDown) {
    Use(kLargePage8);
    OnePartition(0, 31, 16);
    WindowMake(1021, 3);
    const Layout bad = {{{1023}, {1022}, {}, {}}};
    SchemePtr s = Start(0xC5);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(Translate(s.get(), 1023), (std::vector<u32>{1022, 1023, 1023, 1023}));
    EXPECT_EQ(Translate(s.get(), 1022), (std::vector<u32>{1021, 1021, 1022, 1022}));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), 1023, 0), 0), Table({1023}, false));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), 1022, 0), 1), Table({1022}, true));
}

TEST_F(IMx51TwoKTest, ABadBlockTheTableCannotHoldFailsItsSocket) {
    OnePartition(0, 31, 16);
    SchemePtr s = Start(0xC5);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{2047}, {2048}, {}, {100, 8000}}}));
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x2, 0x8}));
    EXPECT_EQ(LogFrom(host.EventLog().size() - 2),
              (std::vector<std::string>{"Bad block 2048 on Skt3 cannot be recorded in the bad block table",
                                        "Bad block 8000 on Skt1 cannot be recorded in the bad block table"}));
    EXPECT_EQ(Translate(s.get(), 1), (std::vector<u32>{1, kNone, 1, kNone}));
}

// The skip places image blocks below D - B only: a partition whose data reaches further is
// placed on no socket, and every socket is failed for it rather than left without it.
TEST_F(IMx51TwoKTest, DataInTheReserveFailsTheSockets) {
    OnePartition(8000, 8100, 40);
    host.SetSocketsInJob(0x3);
    SchemePtr s = Start(0xC5);
    EXPECT_TRUE(PowerUp(s.get(), Layout{})) << "no socket is left";
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x1, 0x2}));
    EXPECT_EQ(LastLog(), "Bad blocks push image block 8032 past the blocks below the table blocks on Skt3");
}

TEST_F(IMx51TwoKTest, KeysAndGeometryAreChecked) {
    const struct {
        const char* name;
        std::function<void()> setup;
        u32 code;
        std::string text;
    } cases[] = {
        {"missing key", [&] { host.ClearFeature("SMP Partition 1 End"); }, ERR_ALGO_JOB, "Missing parameter: SMP Partition 1 End"},
        {"17 partitions", [&] { host.SetFeature("SMP Partition Number", 17); }, ERR_ALGO_JOB,
         "SMP Partition Number 17 is above the 16 partitions the scheme holds"},
        {"end past the device", [&] { host.SetFeature("SMP Partition 1 End", 8194u * kBlockBytes - 1); }, ERR_ALGO_JOB,
         "Partition End Address exceeds device size."},
        {"mark offset past the spare", [&] { host.SetFeature("Bad Block Marker Offset", 32); }, ERR_ALGO_JOB,
         "Bad Block Marker Offset 32 is outside the spare area (words 0 to 31)"},
        {"512-byte main area", [&] { Use(skipvariant::kSmallPage8); }, ERR_BLOCK_RANGE, ""},
    };
    for (const auto& c : cases) {
        Use(kThisDevice);
        host.ClearFeature("Bad Block Marker Offset");
        OnePartition(0, 31, 16);
        c.setup();
        const ProgApiError e = ExpectHostError([&] { Start(0xC5); });
        EXPECT_EQ(e.Code(), c.code) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(host.OutstandingAllocations(), 0u) << c.name;
    }
    Use(kThisDevice);
    host.SetFeature("Bad Block Marker Offset", 5);
    EXPECT_EQ(Start(0xC5)->GetBadBlockMarkOffset(), 5u);
}

// ---- Skip_YR_BBT -----------------------------------------------------------------------------

class YrTest : public BbtTest {
protected:
    void SetUp() override {
        BbtTest::SetUp();
        Use(kLargePage8);
    }
    static constexpr u32 kD = 1024;
    std::vector<u8> Header(u32 copy, u32 count) const { return tablepages::YrHeader(copy, count, PageBytes(), 2048); }
    std::vector<u8> Table(const std::vector<u32>& bad) const { return tablepages::YrTable(bad, kD, PageBytes(), 2048); }
};

TEST_F(YrTest, IsBuiltUnderItsNameAndRefusesOtherGeometries) {
    ExpectIdentity({0xE3, "Skip_YR_BBT", typeid(BBMgr_YR_BBT), "BBMgr_YR_BBT: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    // The table blocks selected, the image blocks the skip never places not.
    EXPECT_EQ(Selected(), (Ranges{{0, 1003}, {1022, 1023}}));
    SchemePtr s = Start(0xE3);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 48u);
    s.reset();
    for (const Geometry& g : {kThisDevice, kLargePage16}) {
        Use(g);
        const ProgApiError e = ExpectHostError([&] { Start(0xE3); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Line(), 171);
        EXPECT_EQ(e.Text(), "Not supported NAND GEOMETRY ");
    }
    Use(kLargePage8);
    host.SetWorkSpaceSize(16 * 2112 - 1);
    EXPECT_EQ(ExpectHostError([&] { Start(0xE3); }).Code(), ERR_WORKSPACE_SIZE);
}

TEST_F(YrTest, HeaderAndTablePagesFollowEachSocket) {
    WindowMake(1022, 2);
    // Socket 1's top block is bad; socket 2 loses block 0; socket 3's 19 bad blocks would put
    // image block 1003 on its second table block, and it is failed for it.
    const Layout bad = {{{4, 5}, {1023}, {0}, Blocks(2, 19)}};
    SchemePtr s = Start(0xE3);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x4, 0x8}));
    EXPECT_EQ(LastLog(), "Bad blocks push image block 1003 past the blocks below the table blocks on Skt1");
    for (u32 blk : {kD - 1, kD - 2})
        for (u32 page : {0u, 1u}) {
            const Page p = PageGet(s.get(), blk, page);
            ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (u32 sk : {0u, 1u}) {
                const std::vector<u8> want = page == 0 ? Header(blk == kD - 1 ? 0 : 1, static_cast<u32>(bad[sk].size()))
                                                       : Table(bad[sk]);
                EXPECT_BYTES(PageBytesOf(p, sk), want) << "block " << blk << " page " << page << " socket " << sk;
            }
        }
    const std::vector<u8> t0 = PageBytesOf(PageGet(s.get(), kD - 1, 1), 0);
    EXPECT_EQ(t0[1], 0xF0);
    EXPECT_EQ(t0[255], 0xAF);
    EXPECT_EQ(PageBytesOf(PageGet(s.get(), kD - 1, 1), 1)[255], 0x2B) << "1021 and 1022 hold the tables, 1023 is bad";
    EXPECT_EQ(Translate(s.get(), kD - 1), (std::vector<u32>{1023, 1022, kNone, kNone}));
    EXPECT_EQ(Translate(s.get(), kD - 2), (std::vector<u32>{1022, 1021, kNone, kNone}));
    EXPECT_EQ(PageGet(s.get(), kD - 1, 2).mode, BadBlockMgr::DATA_MODE_IMAGE);

    // A device set without bad blocks shows only the table blocks.
    EXPECT_FALSE(PowerUp(s.get(), Layout{}));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), kD - 2, 1), 0), Table({}));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), kD - 2, 0), 1), Header(1, 0));
}

}  // namespace
}  // namespace bbttest
