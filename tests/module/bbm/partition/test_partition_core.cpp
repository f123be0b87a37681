// The partition core through its reference schemes: "Qualcomm Multiple Partition style" (0x1A),
// "Generic Multiple Partition" (0x74) with "X-Loader Skip" (0x72) and "NFC MPF" (0x81), and the
// SMP schemes "Skip with Partition style" (0x42) and "Skip with Partition V21 style" (0xD7).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/partition/BBMgr_GenericMPF.h"
#include "bbm/schemes/partition/BBMgr_NFC_ECC_Multiple_Parition.h"
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "bbm/schemes/partition/BBMgr_SkipMPF.h"
#include "bbm/schemes/partition/BBMgr_SkipMPF_V21.h"
#include "bbm/schemes/partition/BBMgr_XLoader_Skip.h"
#include "module/bbm/partition/PartitionFixture.h"
#include "sim/ose/Ose.h"

using testsupport::ExpectHostError;

namespace partitiontest {
namespace {

constexpr u32 kQmp = 0x1A, kGeneric = 0x74, kXLoader = 0x72, kNfc = 0x81, kSmp = 0x42, kSmpV21 = 0xD7;
const char kQmpDtor[] = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
const char kSkipDtor[] = "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
// Two partitions: blocks 0-99 with 90 data blocks, 100-199 with 95.
const std::vector<Part> kTwo = {{0, 99, 90}, {100, 199, 95}};

class PartitionCoreTest : public PartitionTest {
protected:
    // The keys of `id`'s family for kTwo-shaped layouts given in blocks.
    void LayoutSet(u32 id, const std::vector<Part>& parts) {
        if (id == kSmp || id == kSmpV21)
            SmpBlocksSet(parts);
        else
            QmpSet(parts);
    }
};

TEST_F(PartitionCoreTest, EachSchemeIsBuiltUnderItsNameAndReleasesWhatItHolds) {
    QmpSet(kTwo);
    SmpBlocksSet(kTwo);
    const std::string qmp = std::string("BBMgr_QualcommMPF: dtor\n") + kQmpDtor;
    const std::string generic = std::string("BBMgr_GenericMPF: dtor\n") + kQmpDtor;
    const std::string smp = std::string("BBMgr_SkipMPF: dtor\n") + kSkipDtor;
    const std::string v21 = std::string("BBMgr_SkipMPF_V21: dtor\n") + kSkipDtor;
    const skipvariant::SchemeIdentity cases[] = {
        {kQmp, "Qualcomm Multiple Partition style", typeid(BBMgr_QualcommMPF), qmp.c_str()},
        {kGeneric, "Generic Multiple Partition", typeid(BBMgr_GenericMPF), generic.c_str()},
        {kXLoader, "X-Loader Skip", typeid(BBMgr_XLoader_Skip), generic.c_str()},
        {kNfc, "NFC MPF", typeid(BBMgr_NFC_ECC_Multiple_Parition), generic.c_str()},
        {kSmp, "Skip with Partition style", typeid(BBMgr_SkipMPF), smp.c_str()},
        {kSmpV21, "Skip with Partition V21 style", typeid(BBMgr_SkipMPF_V21), v21.c_str()},
    };
    for (const auto& c : cases) ExpectIdentity(c);
}

// What each selection rule leaves the host to program. Block 50 was deselected by the host
// beforehand: the QMP and SMP rules keep the host's choice inside the data, the generic rule
// selects the data whatever the host said.
TEST_F(PartitionCoreTest, OnlyTheDataOfTheUsedPartitionsIsLeftSelected) {
    const struct {
        const char* what;
        u32 id;
        std::vector<Part> parts;
        Ranges selected;
        u32 commits;
    } cases[] = {
        {"QMP", kQmp, kTwo, {{0, 49}, {51, 89}, {100, 194}}, 16},
        // Partitions 1 and 16 with 2-15 unused: the blocks after partition 16's data go too.
        {"QMP first and last", kQmp, {{0, 99, 90}, {kUnused, 0, 0}, {kUnused, 0, 0}, {kUnused, 0, 0},
                                      {kUnused, 0, 0}, {kUnused, 0, 0}, {kUnused, 0, 0}, {kUnused, 0, 0},
                                      {kUnused, 0, 0}, {kUnused, 0, 0}, {kUnused, 0, 0}, {kUnused, 0, 0},
                                      {kUnused, 0, 0}, {kUnused, 0, 0}, {kUnused, 0, 0}, {8000, 8191, 191}},
         {{0, 49}, {51, 89}, {8000, 8190}}, 16},
        // Partitions 1 and 3: partition 3's data is kept although partition 2 is unused.
        {"QMP with a gap", kQmp, {{0, 99, 90}, {kUnused, 0, 0}, {300, 399, 10}}, {{0, 49}, {51, 89}, {300, 309}}, 16},
        {"Generic", kGeneric, kTwo, {{0, 89}, {100, 194}}, 0},
        {"X-Loader", kXLoader, kTwo, {{0, 89}, {100, 194}}, 0},
        {"SMP", kSmp, kTwo, {{0, 49}, {51, 89}, {100, 194}}, 1},
    };
    for (const auto& c : cases) {
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
        host.BlockFlagSet(BLK_FLAG_PROGRAM, 50, false);
        LayoutSet(c.id, c.parts);
        const u32 commits = host.BlockFlagCommits();
        SchemePtr s = Start(c.id);
        EXPECT_EQ(Selected(), c.selected) << c.what;
        EXPECT_EQ(host.BlockFlagCommits() - commits, c.commits) << c.what;
    }
}

// Socket 0: bad blocks 5 and 6 in partition 1, 150 in partition 2; socket 1: partition 1 at
// its reserve of 10; socket 2: one bad block over it; socket 3: block 0 bad.
TEST_F(PartitionCoreTest, ImageBlocksGoOntoTheGoodBlocksOfTheirPartitionOnEachSocket) {
    QmpSet(kTwo);
    SchemePtr s = Start(kQmp);
    const Layout bad = {{{5, 6, 150}, skipvariant::Blocks(10, 10), skipvariant::Blocks(20, 11), {0}}};
    const size_t log = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), bad));

    // The reserve blocks pushed past block 99 (image blocks 98, 99 on socket 0) are unmapped.
    EXPECT_EQ(Placement(s.get(), 0, 0, 100), Join(Join(Seq(0, 5), Seq(7, 93)), {kNone, kNone}));
    EXPECT_EQ(Placement(s.get(), 0, 100, 100), Join(Join(Seq(100, 50), Seq(151, 49)), {kNone}));
    EXPECT_EQ(Placement(s.get(), 1, 0, 100), Join(Seq(0, 10), Seq(20, 80, 10)));
    EXPECT_EQ(Placement(s.get(), 1, 100, 100), Seq(100, 100));
    for (u32 sk : {2u, 3u}) EXPECT_EQ(Placement(s.get(), sk, 0, 200), std::vector<u32>(200, kNone)) << sk;
    // Blocks outside every partition have no physical block.
    EXPECT_EQ(Translate(s.get(), 200), std::vector<u32>(4, kNone));
    EXPECT_EQ(Translate(s.get(), 8191), std::vector<u32>(4, kNone));

    // The base check fails socket 3 first; the partition check names partition index 0.
    const std::vector<std::string> lines = LogFrom(log);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Block 0 is bad on Skt1", "Not enough blocks in partition 0 on SKT 2 \n"}));
    ASSERT_EQ(host.Failures().size(), 2u);
    EXPECT_EQ(host.Failures()[0].mask, 0x8);
    EXPECT_EQ(host.Failures()[1].mask, 0x4);
    for (const sim::FailureRecord& f : host.Failures()) {
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
        EXPECT_EQ(f.address, 0u);
        EXPECT_EQ(f.data, 1u);
    }

    // The next power-up maps the new devices afresh; the failed sockets stay out.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1}, {}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 0, 3), (std::vector<u32>{0, 2, 3}));
    EXPECT_EQ(Placement(s.get(), 1, 98, 3), (std::vector<u32>{98, 99, 100}));
}

TEST_F(PartitionCoreTest, ReserveTextsNameThePartitionIndexAndTheSocket) {
    const struct {
        u32 id;
        Layout bad;
        std::string line;
    } cases[] = {
        {kGeneric, Layout{{skipvariant::Blocks(110, 6), {}, {}, {}}}, "Not enough blocks in partition 1 on DUT4 \n"},
        {kNfc, Layout{{{}, {}, {}, skipvariant::Blocks(1, 11)}}, "Not enough blocks in partition 0 on DUT1 \n"},
        {kSmp, Layout{{{}, skipvariant::Blocks(120, 6), {}, {}}}, "Not enough blocks in partition 1 on DUT3 \n"},
    };
    for (const auto& c : cases) {
        LayoutSet(c.id, kTwo);
        host.SetSocketsInJob(0xF);
        SchemePtr s = Start(c.id);
        EXPECT_FALSE(PowerUp(s.get(), c.bad));
        EXPECT_EQ(LastLog(), c.line) << c.id;
    }
}

TEST_F(PartitionCoreTest, AFailureThatLeavesNoSocketIsReportedAsSuch) {
    QmpSet(kTwo);
    host.SetSocketsInJob(0x1);
    SchemePtr s = Start(kQmp);
    EXPECT_TRUE(PowerUp(s.get(), Layout{{skipvariant::Blocks(20, 11), {}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 0), std::vector<u32>(4, kNone));
}

TEST_F(PartitionCoreTest, LayoutsThatCannotBeProgrammedAreRefusedNamingTheKeys) {
    const struct {
        const char* what;
        u32 id;
        std::vector<Part> parts;
        const char* text;
    } cases[] = {
        {"end past the device", kQmp, {{0, 99, 90}, {100, 8193, 95}}, "Partition End Address exceeds device size."},
        {"none used", kQmp, {}, "No partition is used: QMP Partition 1 to 16 Start are all 0xFFFFFFFF"},
        {"overlap", kQmp, {{0, 99, 90}, {99, 199, 95}},
         "QMP Partition 2 (blocks 99 to 199) overlaps or comes before QMP Partition 1 (blocks 0 to 99)"},
        {"out of order", kQmp, {{100, 199, 90}, {0, 99, 95}},
         "QMP Partition 2 (blocks 0 to 99) overlaps or comes before QMP Partition 1 (blocks 100 to 199)"},
        {"end before start", kQmp, {{50, 40, 0}}, "QMP Partition 1 ends (block 40) before it starts (block 50)"},
        {"more data than blocks", kQmp, {{0, 99, 101}}, "QMP Partition 1 Length (101 blocks) exceeds the partition (100 blocks)"},
        {"start past the device", kGeneric, {{8193, kNone, 0}}, "Partition Start Address is invalid value."},
        {"data past the device", kGeneric, {{8000, 8191, 193}}, "Partition Length is invalid value."},
        {"SMP more data than blocks", kSmp, {{10, 19, 11}}, "SMP Partition 1 Length (11 blocks) exceeds the partition (10 blocks)"},
    };
    for (const auto& c : cases) {
        LayoutSet(c.id, c.parts);
        host.SetFeature("Bad block handling type", c.id);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.what;
        EXPECT_EQ(e.Text(), c.text) << c.what;
    }

    // Keys are mandatory, the unused partitions' too.
    QmpSet(kTwo);
    host.ClearFeature("QMP Partition 3 End");
    host.SetFeature("Bad block handling type", kQmp);
    SchemePtr q(BadBlockMgr::Construct(&params, nullptr));
    const ProgApiError m = ExpectHostError([&] { q->Initialize(); });
    EXPECT_EQ(m.Text(), "Missing parameter: QMP Partition 3 End");
    EXPECT_EQ(m.File(), "..\\BBMgr_QualcommMPF");

    const struct {
        u32 number;
        const char* text;
    } counts[] = {{29, "SMP Partition Number 29 is above the 28 partitions the scheme holds"},
                  {0, "No partition is used: SMP Partition Number is 0"}};
    for (const auto& c : counts) {
        SmpBlocksSet(kTwo);
        host.SetFeature("SMP Partition Number", c.number);
        host.SetFeature("Bad block handling type", kSmp);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        EXPECT_EQ(ExpectHostError([&] { s->Initialize(); }).Text(), c.text);
    }
}

// An End equal to the device block count passes the End test and is stopped when the maps
// are built; a partition that starts at the device end with no data is accepted.
TEST_F(PartitionCoreTest, AnEndAtTheDeviceBlockCountStopsThePowerUp) {
    for (u32 id : {kQmp, kGeneric}) {
        QmpSet({{0, 99, 90}, {8100, 8192, 10}});
        SchemePtr s = Start(id);
        const ProgApiError e = ExpectHostError([&] { PowerUp(s.get(), Layout{}); });
        EXPECT_EQ(e.Code(), ERR_ASSERT) << id;
        EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks") << id;
    }
    QmpSet({{0, 99, 90}, {8192, kNone, 0}});
    SchemePtr s = Start(kGeneric);
    EXPECT_EQ(Selected(), (Ranges{{0, 89}}));
}

TEST_F(PartitionCoreTest, SmpKeysCountPagesAndTheDataIsRoundedUpToWholeBlocks) {
    // Blocks 10-19 from a Start page inside block 10 and an End page inside block 19.
    const u32 P = 64;
    SmpSet({{10 * P + 5, 19 * P + 3, 8 * P}});
    SchemePtr s = Start(kSmp);
    EXPECT_EQ(Selected(), (Ranges{{10, 17}}));
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{12, 13}, {12, 13, 15}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 10, 10), Join(Join(Seq(10, 2), Seq(14, 6)), {kNone, kNone}));
    EXPECT_EQ(Placement(s.get(), 2, 9, 11), Join({kNone}, Seq(10, 10)));
    EXPECT_EQ(LastLog(), "Not enough blocks in partition 0 on DUT3 \n");

    SmpSet({{10 * P, 19 * P + 63, 8 * P + 1}});
    host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    SchemePtr t = Start(kSmp);
    EXPECT_EQ(Selected(), (Ranges{{10, 18}})) << "one page more takes a block more";
}

// One partition over blocks 0-4095 holding the default range 509-3708.
TEST_F(PartitionCoreTest, TheSpecialRangeIsLaidOutInPairsOfGoodBlocks) {
    SmpBlocksSet({{0, 4095, 4000}});
    SchemePtr s = Start(kSmpV21);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {510}, {510, 511}, {509, 510, 600}}}));
    EXPECT_EQ(Placement(s.get(), 0, 508, 3), (std::vector<u32>{508, 509, 510}));
    EXPECT_EQ(Placement(s.get(), 1, 508, 3), (std::vector<u32>{508, 511, 512}));
    EXPECT_EQ(Placement(s.get(), 2, 508, 3), (std::vector<u32>{508, 513, 514}));
    EXPECT_EQ(Placement(s.get(), 3, 508, 3), (std::vector<u32>{508, 511, 512}));
    // The pair 599/600 is passed over whole.
    EXPECT_EQ(Placement(s.get(), 3, 596, 3), (std::vector<u32>{598, 601, 602}));
    // Before the range single blocks are skipped as everywhere.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{100}, {}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 99, 2), (std::vector<u32>{99, 101}));
}

// Each bad block in the range costs a pair: three of them use six blocks of a reserve of four.
// The data that no longer fits fails the socket instead of running into the next blocks.
TEST_F(PartitionCoreTest, PairsThatOutgrowTheReserveFailTheirSocket) {
    host.SetFeature("SWP: Special Range Start Block", 4);
    host.SetFeature("SWP: Special Range End Block", 11);
    SmpBlocksSet({{0, 19, 16}, {20, 29, 5}});
    SchemePtr s = Start(kSmpV21);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{4, 6, 8}, {4, 6}, {}, {}}}));
    EXPECT_EQ(LastLog(), "Image block 14 cannot be placed on DUT4 \n");
    EXPECT_EQ(Placement(s.get(), 0, 0, 30), std::vector<u32>(30, kNone));
    // Two bad blocks fit exactly.
    EXPECT_EQ(Placement(s.get(), 1, 4, 16), Join(Seq(8, 12), {kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Placement(s.get(), 1, 20, 3), Seq(20, 3));
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].mask, 0x1);

    // A data block the host does not program fails nothing when it cannot be placed.
    host.SetSocketsInJob(0xF);
    SchemePtr t = Start(kSmpV21);
    host.BlockFlagSet(BLK_FLAG_PROGRAM, 14, false);
    host.BlockFlagSet(BLK_FLAG_PROGRAM, 15, false);
    EXPECT_FALSE(PowerUp(t.get(), Layout{{{4, 6, 8}, {}, {}, {}}}));
    EXPECT_EQ(Placement(t.get(), 0, 12, 4), (std::vector<u32>{18, 19, kNone, kNone}));
    EXPECT_EQ(host.Failures().size(), 1u);
}

TEST_F(PartitionCoreTest, AnOddSpecialRangeIsRefusedBeforeAnyPartitionKey) {
    host.SetFeature("SWP: Special Range End Block", 3709);
    host.SetFeature("Bad block handling type", kSmpV21);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Text(), "The special Range must have even number of blocks!");
    EXPECT_EQ(e.File(), "..\\BBMgr_Skip_Partition_V21");
}

TEST_F(PartitionCoreTest, MarkTablesAndWhenTheyAreHandedOut) {
    const u16 W = BBMARK_WORD_AND, L = BBMARK_LOW_AND, H = BBMARK_HIGH_AND, E = BBMARK_END;
    const struct {
        const char* what;
        u32 id;
        skipvariant::Geometry geometry;
        std::map<std::string, u32> keys;
        bool handedOut;
        u32 entries;               // up to the end marker: the entries the scan reads
        std::map<u32, u16> marks;  // every other entry BBMARK_NONE
    } cases[] = {
        {"QMP", kQmp, skipvariant::kThisDevice, {}, true, 64, {{0, W}, {63, E}}},
        {"QMP marker and masks", kQmp, skipvariant::kThisDevice,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}}, true, 64,
         {{0, H}, {3, H}, {63, E}}},
        {"QMP small page", kQmp, skipvariant::kSmallPage8, {}, true, 16, {{0, L}, {5, L}, {15, E}}},
        {"Generic", kGeneric, skipvariant::kThisDevice, {}, false, 7, {{0, W}, {5, W}, {6, E}}},
        {"Generic small page", kGeneric, skipvariant::kSmallPage8, {}, true, 7, {{0, L}, {5, L}, {6, E}}},
        {"NFC", kNfc, skipvariant::kThisDevice, {}, true, 7, {{0, W}, {5, W}, {6, E}}},
        {"NFC 8-bit", kNfc, skipvariant::kLargePage8, {}, true, 55, {{0, L}, {53, L}, {54, E}}},
        {"SMP", kSmp, skipvariant::kThisDevice, {}, true, 64, {{0, W}, {63, E}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        for (const char* k : {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"})
            host.ClearFeature(k);
        for (const auto& k : c.keys) host.SetFeature(k.first, k.second);
        LayoutSet(c.id, {{1, 9, 5}});
        SchemePtr s = Start(c.id);
        EXPECT_EQ(s->HasSpecialBBmark(), c.handedOut) << c.what;
        const u16* t = s->GetSpecialBBmark();
        ASSERT_NE(t, nullptr) << c.what;
        for (u32 j = 0; j < c.entries; ++j)
            EXPECT_EQ(t[j], c.marks.count(j) ? c.marks.at(j) : u16{BBMARK_NONE}) << c.what << " entry " << j;
        EXPECT_EQ(s->FillBadBlocksWithZeros(), c.id == kNfc) << c.what;
    }
}

// Without host memory for the table a scheme has none, and never says it has.
TEST_F(PartitionCoreTest, WithoutMemoryForItsTableASchemeHandsNoneOut) {
    QmpSet(kTwo);
    host.SetFeature("Bad block handling type", kQmp);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    host.FailAllocAtCall(5);  // the four maps come first, the table last
    s->Initialize();
    host.FailAllocAtCall(0);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

// A second Initialize reads the keys and sets the selection again, keeping maps and table.
TEST_F(PartitionCoreTest, ASecondInitializeKeepsMapsAndTable) {
    QmpSet(kTwo);
    SchemePtr s = Start(kQmp);
    const u16* table = s->GetSpecialBBmark();
    const size_t held = host.OutstandingAllocations();
    QmpSet({{0, 49, 40}});
    s->Initialize();
    EXPECT_EQ(s->GetSpecialBBmark(), table);
    EXPECT_EQ(host.OutstandingAllocations(), held);
    EXPECT_EQ(Selected(), (Ranges{{0, 39}}));
}

}  // namespace
}  // namespace partitiontest
