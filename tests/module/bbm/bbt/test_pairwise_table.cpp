// "Skip in Partitions with Table" (0xB7) on a test-only 8-bit device of 4096 + 128-byte pages,
// 128 pages a block: the pair walk, the table pages of blocks T to T + 7 byte for byte, the
// reserve test and the settings it refuses.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/schemes/bbt/BBMgr_Skip_Partition_Table.h"
#include "module/bbm/bbt/BbtFixture.h"

using testsupport::ExpectHostError;

namespace bbttest {
namespace {

using skipvariant::Layout;

// The tests start the scheme on the fixture's host, and those on placement or page contents then
// power it up with one bad-block list per socket. Block maps and table pages are compared with a
// second model in tablepages fed the same lists, while other values are written out by hand.
// Settings are host features and have to be set before Start, which is where wrong ones are
// refused. The same socket index picks the entry of a Translate result, the bit in a failure mask
// and the data pointer of a page.
constexpr u32 kId = 0xB7;
constexpr u32 kD = 4096;
constexpr u32 kT = 64;

// 208 and 112 are the 0xD0 and 0x70 the scheme logs when no SPWT key is set, so the expected
// layout holds only while these match the scheme's defaults. The free area starts at 4096 - 208 =
// 3888.
const tablepages::PairLayout kDefaults = {kD, kT, 208, 112, 128, 4096};

class PairTableTest : public BbtTest {
protected:
    void SetUp() override {
        // The base set-up has to be called by hand because this override replaces it; the
        // paired-page device is chosen afterwards, as the scheme refuses the usual one.
        BbtTest::SetUp();
        Use(kPairPage);
    }
    using Expect = tablepages::PairSocket;
    static Expect Expected(const std::vector<u32>& bad) { return tablepages::PairPlace(kDefaults, bad); }
    // The image bytes of the same page go into the expected page, so a test makes its window
    // before it calls this.
    std::vector<u8> TablePage(u32 blk, u32 page, const Expect& e) {
        return tablepages::PairTablePage(kDefaults, WinPageBytes(blk, page), blk, page, e);
    }
};

TEST_F(PairTableTest, IsBuiltUnderItsNameAndRefusesThisDevice) {
    ExpectIdentity({kId, "Skip in Partitions with Table", typeid(BBMgr_Skip_Partition_Table),
                    "BBMgr_Skip_Partition_Table: dtor\nBadBlockMgr: dtor\n"});
    EXPECT_EQ(LogFrom(host.EventLog().size() - 2),
              (std::vector<std::string>{
                  "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n",
                  "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"}));
    // The selection runs to the last block, free area included, although the block counts below
    // stop at 3888.
    EXPECT_EQ(Selected(), (Ranges{{64, 4095}}));
    SchemePtr s = Start(kId);
    EXPECT_EQ(s->NumBlocksProgGet(), 3888u);
    EXPECT_EQ(s->NumBlocksReadGet(), 3888u);
    s.reset();
    Use(kThisDevice);
    EXPECT_EQ(ExpectHostError([&] { Start(kId); }).Text(),
              "Skip in Partitions with Table needs pages of 4096 + 128 bytes and an even number of pages a block, not "
              "2048 + 64 bytes and 64 pages");
}

TEST_F(PairTableTest, PairsWithABadBlockArePassedOverWhole) {
    const Layout bad = {{{70, 71}, {64, 65, 66, 67}, {5, 200, 203}, {}}};
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    // Bad 70 and 71 share one pair, so image block 70 moves by two to 72, not by two for each bad
    // block.
    EXPECT_EQ(Placement(s.get(), 0, 64, 10), (std::vector<u32>{64, 65, 66, 67, 68, 69, 72, 73, 74, 75}));
    EXPECT_EQ(Placement(s.get(), 1, 64, 4), (std::vector<u32>{68, 69, 70, 71}));
    // A bad block 5 moves the pair 4/5 and every later one of the first partition up by two;
    // the table partition starts again at T.
    EXPECT_EQ(Placement(s.get(), 2, 2, 4), (std::vector<u32>{2, 3, 6, 7}));
    // Two blocks further on, image block 63 would need block 65, which belongs to the table
    // partition, so it gets no block.
    EXPECT_EQ(Translate(s.get(), 63)[2], kNone);
    EXPECT_EQ(Translate(s.get(), 64)[2], 64u);
    for (u32 sk = 0; sk < 4; ++sk) {
        const Expect e = Expected(bad[sk]);
        // 3887 and 3888 lie on either side of the image block count, and 4095 is the device's last
        // block.
        for (u32 k : {64u, 100u, 3887u, 3888u, 4095u}) EXPECT_EQ(Translate(s.get(), k)[sk], e.map[k]) << sk << " " << k;
    }
}

TEST_F(PairTableTest, TablePagesCarryEachSocketsPairs) {
    // Blocks 63 to 72: the eight table blocks with one neighbour on each side, which are checked
    // below to stay plain image.
    WindowMake(kT - 1, 10);
    // None; one bad pair in the table partition; two blocks of one pair and one of another; a
    // bad block 0 (the socket leaves).
    const Layout bad = {{{}, {70, 71}, {3, 300, 301, 3901}, {0}}};
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    const struct {
        u32 blk, page;
    } pages[] = {{kT, 0}, {kT, 1}, {kT + 2, 5}, {kT + 5, 126}, {kT + 6, 86}, {kT + 7, 86}, {kT + 7, 87}};
    for (const auto& pg : pages) {
        const Page p = PageGet(s.get(), pg.blk, pg.page);
        // A fatal check, because the per-socket buffers read next have a meaning only in this
        // mode.
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << pg.blk << "/" << pg.page;
        // Socket 3 is left out of the comparison since its bad block 0 removes it; its data
        // pointer is null instead.
        for (u32 sk = 0; sk < 3; ++sk)
            EXPECT_BYTES(PageBytesOf(p, sk), TablePage(pg.blk, pg.page, Expected(bad[sk])))
                << "block " << pg.blk << " page " << pg.page << " socket " << sk;
        EXPECT_EQ(p.data[3], nullptr);
    }
    EXPECT_EQ(Expected(bad[2]).bad2, 4u);
    // Without bad blocks, free is half of the 208 free blocks, so it counts pairs.
    EXPECT_EQ(Expected(bad[0]).free, 104u);
    // Past the last group page the two last table blocks hold the image.
    for (const auto& pg : std::vector<std::pair<u32, u32>>{{kT + 6, 88}, {kT + 7, 127}, {kT + 8, 0}, {kT - 1, 0}}) {
        const Page p = PageGet(s.get(), pg.first, pg.second);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_IMAGE) << pg.first << "/" << pg.second;
    }
}

TEST_F(PairTableTest, TooFewPairsForTheTablePartitionFailTheSocket) {
    // Eight free blocks are four spare pairs. The table partition then takes the blocks from 64 up
    // to 4087, so its last image block shows at once when the spares run out.
    host.SetFeature("SPWT:Free Block Numer", 8);
    host.SetFeature("SPWT:Table Partition Block Number", kD - 8 - kT);
    SchemePtr s = Start(kId);
    // Four bad pairs leave image block 4087 on 4095; a fifth pushes it off the device.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{100, 200, 300, 400}, {100, 200, 300, 400, 501}, {}, {}}}));
    // Mask 0x2 is index 1, which the log calls DUT3 because its socket numbers count down from 4.
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x2});
    EXPECT_EQ(LastLog(), "Not enough blocks in partition 1 on DUT3 \n");
    // Four pairs move 4087 by 8 to 4095; the fifth, 500/501, would need 4097.
    EXPECT_EQ(Translate(s.get(), 4087)[0], 4095u);
    EXPECT_EQ(Translate(s.get(), 4087)[1], kNone);
}

TEST_F(PairTableTest, SettingsThatReachPastTheDeviceAreRefused) {
    // Each value breaks one limit. Start block 3884 is even, but its eight table blocks would end
    // beyond 3888. Data start 400 plus 236 * 16 = 3776 blocks gives 4176, past 4096, while 320
    // ends exactly there.
    const struct {
        const char* key;
        u32 value;
        std::string text;
    } cases[] = {
        {"SPWT:Free Block Numer", 207, "SPWT:Free Block Numer = 207: must be an even number below 4088 on a device of 4096 blocks"},
        {"SPWT:Free Block Numer", 514, "SPWT:Free Block Numer = 514: must be at most 512, the free pairs a table page holds on a device of 4096 blocks"},
        {"SPWT:Table Partition Start Block", 3884,
         "SPWT:Table Partition Start Block = 3884: must be even, with the eight table blocks below the free area (block 3888) on "
         "a device of 4096 blocks"},
        {"SPWT:Table Partition Block Number", 0,
         "SPWT:Table Partition Block Number = 0: must be 1 to 3824, the blocks of the table partition on a device of 4096 blocks"},
        {"SPWT:Data Partition Start Block", 400,
         "SPWT:Data Partition Start Block = 400: must be at most 320, so that its 236 groups of 16 blocks lie on the device on a "
         "device of 4096 blocks"},
    };
    for (const auto& c : cases) {
        // The host is kept between cases, so a value left from the previous one could be refused
        // first and hide the setting under test.
        for (const char* k : {"SPWT:Free Block Numer", "SPWT:Table Partition Start Block", "SPWT:Table Partition Block Number",
                              "SPWT:Data Partition Start Block"})
            host.ClearFeature(k);
        host.SetFeature(c.key, c.value);
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.key;
        EXPECT_EQ(e.Text(), c.text);
        // A refused start has to give back whatever it had allocated before it threw.
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
}

}  // namespace
}  // namespace bbttest
