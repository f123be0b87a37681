// The boot plus file-system layouts: the Qualcomm MSM EFS schemes (0x09, 0x38, 0x2B) and the
// three-partition boot, tokens and OS-image scheme (0x5D).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/partition/BBMgr_DravikMP.h"
#include "bbm/schemes/partition/BBMgr_Qualcomm6280EFS.h"
#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"
#include "bbm/schemes/partition/BBMgr_QualcommSkipEFS.h"
#include "module/bbm/partition/PartitionFixture.h"
#include "sim/ose/Ose.h"

using testsupport::ExpectHostError;

namespace partitiontest {
namespace {

constexpr u32 kEfs = 0x09, kEfs6280 = 0x38, kEfsSkip = 0x2B, kDravik = 0x5D;
const char kQmpDtor[] = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

class EfsTest : public PartitionTest {};

TEST_F(EfsTest, EachSchemeIsBuiltUnderItsName) {
    const std::string efs = std::string("BBMgr_QualcommEFS: dtor\n") + kQmpDtor;
    const std::string e6280 = "BBMgr_Qualcomm6280EFS: dtor\n" + efs;
    const std::string skip = std::string("BBMgr_QualcommSkipEFS: dtor\n") + kQmpDtor;
    ExpectIdentity({kEfs, "Qualcomm MSM6100 EFS style", typeid(BBMgr_QualcommEFS), efs.c_str()});
    ExpectIdentity({kEfs6280, "Qualcomm MSM6280 EFS style", typeid(BBMgr_Qualcomm6280EFS), e6280.c_str()});
    ExpectIdentity({kEfsSkip, "Qualcomm MSM EFS Skip", typeid(BBMgr_QualcommSkipEFS), skip.c_str()});
}

// The defaults: boot/code 900 blocks, the file system from block 1023 in the image and on the
// device; the padding is 123.
TEST_F(EfsTest, TheDefaultsLeaveAGapAndStartTheFileSystemAtBlock1023) {
    SchemePtr s = Start(kEfs);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u - 160u);
    EXPECT_EQ(Selected(), (Ranges{{0, 899}, {1023, 8191}}));
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{5}, {1030}, skipvariant::Blocks(1, 123), {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 898, 4), (std::vector<u32>{899, 900, kNone, kNone}));
    EXPECT_EQ(Placement(s.get(), 0, 1022, 2), (std::vector<u32>{kNone, 1023}));
    EXPECT_EQ(Placement(s.get(), 1, 1029, 3), (std::vector<u32>{1029, 1031, 1032}));
    // 123 bad blocks below the file system: the padding exactly.
    EXPECT_EQ(Placement(s.get(), 2, 899, 1), (std::vector<u32>{1022}));
    EXPECT_EQ(Translate(s.get(), 8031), (std::vector<u32>{8031, 8032, 8031, 8031}));
}

TEST_F(EfsTest, EachSchemeChecksItsSocketsItsOwnWay) {
    const std::string padding =
        "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT4 \n";
    const struct {
        const char* what;
        u32 id;
        std::vector<u32> bad;  // socket index 0's
        std::string line;      // empty: the socket passes
        u32 fsStart;           // where a passing socket puts image block 1023
    } cases[] = {
        {"padding", kEfs, skipvariant::Blocks(1, 124), padding, 0},
        {"padding 6280", kEfs6280, skipvariant::Blocks(1, 124), "Reserved block array too small, need:124 blocks on DUT4 \n", 0},
        {"padding skip", kEfsSkip, skipvariant::Blocks(1, 124), padding, 0},
        {"start block bad", kEfs, {1023}, "Device FS Start block is bad on DUT 4.", 0},
        {"start block bad 6280", kEfs6280, {1023}, "", 1024},
        {"start block bad skip", kEfsSkip, {1023}, "", 1024},
        {"beyond the padding anywhere 6280", kEfs6280, skipvariant::Blocks(2000, 124),
         "Reserved block array too small, need:124 blocks on DUT4 \n", 0},
        {"beyond the padding anywhere", kEfs, skipvariant::Blocks(2000, 124), "", 1023},
    };
    for (const auto& c : cases) {
        host.SetSocketsInJob(0xF);
        const size_t failures = host.Failures().size();
        SchemePtr s = Start(c.id);
        EXPECT_FALSE(PowerUp(s.get(), Layout{{c.bad, {}, {}, {}}}));
        if (c.line.empty()) {
            EXPECT_EQ(host.Failures().size(), failures) << c.what;
            EXPECT_EQ(Translate(s.get(), 1023)[0], c.fsStart) << c.what;
            continue;
        }
        EXPECT_EQ(LastLog(), c.line) << c.what;
        ASSERT_EQ(host.Failures().size(), failures + 1) << c.what;
        EXPECT_EQ(host.Failures().back().mask, 0x1) << c.what;
        EXPECT_EQ(host.Failures().back().data, 0u) << c.what;
    }
}

// The skip scheme goes on through the gap while good blocks remain below the file system.
TEST_F(EfsTest, TheSkipSchemeMapsTheGapBelowTheFileSystem) {
    SchemePtr s = Start(kEfsSkip);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, skipvariant::Blocks(0 + 890, 110), {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 950, 1), (std::vector<u32>{950}));
    // Socket 1: 890 good blocks, then 110 bad ones, then 1000-1022: image 890-912 on 1000-1022.
    EXPECT_EQ(Placement(s.get(), 1, 889, 3), (std::vector<u32>{889, 1000, 1001}));
    EXPECT_EQ(Placement(s.get(), 1, 912, 2), (std::vector<u32>{1022, kNone}));
    EXPECT_EQ(Placement(s.get(), 1, 1022, 2), (std::vector<u32>{kNone, 1023}));
    for (u32 b : {913u, 1022u}) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_ERASE, b)) << b;
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_ERASE, 912));
}

// A file system that starts high on the device runs out of blocks before the image does.
TEST_F(EfsTest, FileSystemDataPastTheDeviceFailTheirSocket) {
    params.imageBlocks = 1100;
    host.SetFeature("EFS: Device Start block", 8100);
    SchemePtr s = Start(kEfs);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, skipvariant::Blocks(8110, 16), {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 1099, 1), (std::vector<u32>{8176}));
    EXPECT_EQ(LastLog(), "Image block 1099 cannot be placed on DUT3 \n");
}

TEST_F(EfsTest, SettingsThatCannotBeLaidOutAreRefused) {
    const struct {
        std::map<std::string, u32> keys;
        const char* text;
    } cases[] = {
        {{{"EFS: Image Start block", 1024}}, "Device FS start is less than the Image FS start."},
        {{{"EFS: Boot/Code Partition Size", 1024}}, "EFS: Boot/Code Partition Size (1024) exceeds EFS: Device Start block (1023)"},
        {{{"EFS: Device Start block", 8192}}, "EFS: Device Start block 8192 lies past the device (8192 blocks)"},
    };
    for (const auto& c : cases) {
        for (const char* k : {"EFS: Image Start block", "EFS: Boot/Code Partition Size", "EFS: Device Start block"})
            host.ClearFeature(k);
        for (const auto& k : c.keys) host.SetFeature(k.first, k.second);
        EXPECT_EQ(ExpectHostError([&] { Start(kEfs); }).Text(), c.text);
    }
}

class DravikTest : public PartitionTest {
protected:
    void DravikSet(u32 bootMax, u32 tokensMax, u32 tokensStart, u32 osStart) {
        host.SetFeature("DMP: BootCode Parition MaxBB", bootMax);
        host.SetFeature("DMP: Tokens Parition MaxBB", tokensMax);
        host.SetFeature("DMP: Tokens Parition Physical Block starts", tokensStart);
        host.SetFeature("DMP: OS Image Parition Physical Block starts", osStart);
    }
};

TEST_F(DravikTest, IsBuiltUnderItsName) {
    DravikSet(2, 2, 10, 20);
    sim::DebugChannel::Clear();
    ExpectIdentity({kDravik, "Dravik MultiPartition", typeid(BBMgr_DravikMP), "BBMgr_DravikMP: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kDravik);
    EXPECT_TRUE(sim::DebugChannel::Contains("BBMgr_DravikMP: contruct\n"));
    EXPECT_TRUE(sim::DebugChannel::Contains("BCPMAXBB=#2, TPMAXBB=#2,TPBS=#10,OPBS=#20\n"));
}

TEST_F(DravikTest, SettingsAreMandatoryAndMustFitTogether) {
    const struct {
        const char* key;
        const char* text;
    } missing[] = {
        {"DMP: BootCode Parition MaxBB", "Missed Special Feature 'DMP: BootCode Parition MaxBB'"},
        {"DMP: Tokens Parition MaxBB", "Missed Special Feature 'DMP: Tokens Parition MaxBB'"},
        {"DMP: Tokens Parition Physical Block starts", "Missed DMP: Tokens Parition Physical Block starts'"},
        {"DMP: OS Image Parition Physical Block starts", "Missed DMP: OS Image Parition Physical Block starts'"},
    };
    for (const auto& m : missing) {
        DravikSet(2, 2, 10, 20);
        host.ClearFeature(m.key);
        EXPECT_EQ(ExpectHostError([&] { Start(kDravik); }).Text(), m.text);
    }
    const struct {
        u32 b, k, t, o;
        const char* text;  // null: accepted
    } cases[] = {
        {3, 2, 2, 20, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {2, 2, 2, 20, nullptr},
        {2, 10, 10, 20, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {2, 9, 10, 20, nullptr},
        {2, 2, 20, 10,
         "DMP: OS Image Parition Physical Block starts (10) must lie between DMP: Tokens Parition Physical Block starts "
         "(20) and the device end (8192 blocks)"},
    };
    for (const auto& c : cases) {
        DravikSet(c.b, c.k, c.t, c.o);
        if (!c.text) {
            Start(kDravik);
            continue;
        }
        const ProgApiError e = ExpectHostError([&] { Start(kDravik); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
    }
    // Empty reserves deselect nothing.
    DravikSet(0, 0, 10, 20);
    host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    SchemePtr s = Start(kDravik);
    EXPECT_EQ(Selected(), (Ranges{{0, 8191}}));
}

// Boot 0-9 with a reserve of 2 (8, 9), tokens 10-19 with 2 (18, 19), the OS from 20.
TEST_F(DravikTest, EachPartitionSkipsFromItsOwnStartAndReservesReachOneBlock) {
    DravikSet(2, 2, 10, 20);
    const u32 commits = host.BlockFlagCommits();
    SchemePtr s = Start(kDravik);
    EXPECT_EQ(Selected(), (Ranges{{0, 7}, {10, 17}, {20, 8191}}));
    EXPECT_EQ(host.BlockFlagCommits() - commits, 1u);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u - 160 + 4);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{3}, {12}, {8191}, {20}}}));
    EXPECT_EQ(Placement(s.get(), 0, 2, 2), (std::vector<u32>{2, 4}));
    EXPECT_EQ(Placement(s.get(), 1, 11, 2), (std::vector<u32>{11, 13}));
    EXPECT_EQ(Placement(s.get(), 3, 19, 3), (std::vector<u32>{8190, 21, 22}));
    // Every reserve block goes to the highest block good on every socket: 8191 is bad on socket 2.
    for (u32 r : {8u, 9u, 18u, 19u}) EXPECT_EQ(Translate(s.get(), r), std::vector<u32>(4, 8190u)) << r;

    // Too few blocks left above the programmed range for it.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{skipvariant::Blocks(8036, 156), {}, {}, {}}}));
    EXPECT_EQ(ExpectHostError([&] { Translate(s.get(), 8); }).Text(),
              "Too many BadBlocks ERROR: Please use another chip to load!");
}

TEST_F(DravikTest, SocketsWithMoreBadBlocksThanAReserveOrRoomAreFailed) {
    DravikSet(2, 2, 10, 20);
    SchemePtr s = Start(kDravik);
    // Block 10 counts for the tokens partition, block 20 for neither.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1, 2, 3}, {10, 11, 12}, {7, 8, 20, 21, 22}, {}}}));
    const std::vector<std::string> lines = LogFrom(host.EventLog().size() - 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"There are too many bad blocks#3 in bootcode partition on DUT0 \n",
                                               "There are too many bad blocks#3 in tokens partition on DUT1 \n"}));
    EXPECT_EQ(Translate(s.get(), 21), (std::vector<u32>{kNone, kNone, 24, 21}));

    // Few bad blocks in the reserved partitions leave the OS image more blocks than the device
    // has after them: the socket is failed rather than the job stopped.
    host.SetSocketsInJob(0xF);
    SchemePtr t = Start(kDravik);
    EXPECT_FALSE(PowerUp(t.get(), Layout{{skipvariant::Blocks(300, 158), {}, {}, {}}}));
    EXPECT_EQ(Placement(t.get(), 0, 8033, 1), (std::vector<u32>{kNone}));
    EXPECT_EQ(LastLog(), "Image block 8034 cannot be placed on DUT4 \n");
    EXPECT_EQ(Placement(t.get(), 1, 8035, 1), (std::vector<u32>{8035}));
}

}  // namespace
}  // namespace partitiontest
