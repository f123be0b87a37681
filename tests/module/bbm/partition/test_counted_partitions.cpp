// The schemes whose partition count is a setting and whose data may start blocks into the image:
// "Qualcomm Multiple Partition v2.1" (0x73) and "Quendrix K418 0.4" (0xB6).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/partition/BBMgr_QD_K418_04.h"
#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"
#include "module/bbm/partition/PartitionFixture.h"

using testsupport::ExpectHostError;

namespace partitiontest {
namespace {

constexpr u32 kV21 = 0x73, kK418 = 0xB6;
constexpr u32 kBlockWords = 64 * 1056;

class CountedPartitionTest : public PartitionTest {
protected:
    // Partitions numbered from 0, with the data offset in blocks.
    void CountedSet(const std::vector<Part>& parts, u32 offsetBlocks = 0) {
        host.SetFeature("QMP Max Partitions", static_cast<u32>(parts.size()));
        host.SetFeature("QMP Data Offset", offsetBlocks * kBlockWords);
        KeysSet("QMP", 0, static_cast<u32>(parts.size()), parts);
    }
};

TEST_F(CountedPartitionTest, BothAreBuiltUnderTheirNamesAndReleaseWhatTheyHold) {
    CountedSet({{0, 99, 90}});
    ExpectIdentity({kV21, "Qualcomm Multiple Partition v2.1", typeid(BBMgr_QualcommMPF_21),
                    "BBMgr_QualcommMPF_21: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    ExpectIdentity({kK418, "Quendrix K418 0.4", typeid(BBMgr_QD_K418_04),
                    "BBMgr_QD_K418_04: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
}

TEST_F(CountedPartitionTest, KeysAreNumberedFromZeroAndTheSelectionIsCommittedOnce) {
    CountedSet({{0, 99, 90}});
    const u32 commits = host.BlockFlagCommits();
    SchemePtr s = Start(kV21);
    EXPECT_EQ(Selected(), (Ranges{{0, 89}}));
    EXPECT_EQ(host.BlockFlagCommits() - commits, 1u);
    host.ClearFeature("QMP Partition 0 End");
    EXPECT_EQ(ExpectHostError([&] { Start(kV21); }).Text(), "Missing parameter: QMP Partition 0 End");
}

// One block of offset: partition 0's data are image blocks 1-90 on the good blocks of 0-99.
TEST_F(CountedPartitionTest, DataAtABlockOffsetLandOnThePartitionsOwnBlocks) {
    CountedSet({{0, 99, 90}}, 1);
    SchemePtr s = Start(kV21);
    EXPECT_EQ(Selected(), (Ranges{{1, 90}}));
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{5}, {}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 1, 0, 8), (std::vector<u32>{kNone, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Placement(s.get(), 0, 0, 8), (std::vector<u32>{kNone, 0, 1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(Placement(s.get(), 0, 99, 2), (std::vector<u32>{99, kNone}));

    // Partition 0's data (image blocks 3-10) run past its End (9) in image numbering; they are
    // still placed on its own blocks and never on blocks of partition 1 (image 13-20 on 10-19).
    CountedSet({{0, 9, 8}, {10, 19, 8}}, 3);
    SchemePtr t = Start(kV21);
    EXPECT_EQ(Selected(), (Ranges{{3, 10}, {13, 20}}));
    EXPECT_FALSE(PowerUp(t.get(), Layout{{{2}, {}, {}, {}}}));
    EXPECT_EQ(Placement(t.get(), 0, 3, 8), (std::vector<u32>{0, 1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Placement(t.get(), 0, 13, 8), Seq(10, 8));
}

TEST_F(CountedPartitionTest, CountsAndOffsetsThatCannotBeLaidOutAreRefused) {
    const struct {
        const char* what;
        u32 count, offset;
        std::vector<Part> parts;
        const char* text;
    } cases[] = {
        {"no partition", 0, 0, {}, "Image Error: Number of Partitions set to 0."},
        {"offset inside a block", 1, kBlockWords + 1, {{0, 99, 90}},
         "This algorithm only supports data beginning at a block offset."},
        {"data past the device", 1, 10 * kBlockWords, {{8100, 8191, 90}},
         "QMP Partition 0 data end past the device (image block 8199)"},
        {"more data than blocks", 1, 0, {{0, 99, 101}}, "QMP Partition 0 Length (101 blocks) exceeds the partition (100 blocks)"},
    };
    for (const auto& c : cases) {
        KeysSet("QMP", 0, static_cast<u32>(c.parts.size()), c.parts);
        host.SetFeature("QMP Max Partitions", c.count);
        host.SetFeature("QMP Data Offset", c.offset);
        for (u32 id : {kV21, kK418}) {
            const ProgApiError e = ExpectHostError([&] { Start(id); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.what;
            EXPECT_EQ(e.Text(), c.text) << c.what;
        }
    }
}

// K418: partition 0 (blocks 0-9) one to one; the others skip as usual; block 7 must be good.
TEST_F(CountedPartitionTest, K418LaysPartitionZeroOutOneToOneAndNeedsBlockSeven) {
    CountedSet({{0, 9, 3}, {10, 19, 8}, {20, 29, 8}});
    SchemePtr s = Start(kK418);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {3, 12}, {7}, {}}}));
    EXPECT_EQ(Placement(s.get(), 1, 0, 10), (std::vector<u32>{0, 1, 2, kNone, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Placement(s.get(), 1, 10, 4), (std::vector<u32>{10, 11, 13, 14}));
    EXPECT_EQ(Placement(s.get(), 2, 0, 30), std::vector<u32>(30, kNone));
    // Socket 2 fails once, for the first partition that checks block 7.
    EXPECT_EQ(LastLog(), "Block#7 is bad on DUT2 \n");
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].mask, 0x4);

    // A bad block among partition 0's data cannot be left out while the socket passes.
    host.SetSocketsInJob(0xF);
    host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    CountedSet({{0, 9, 8}, {10, 19, 8}});
    SchemePtr t = Start(kK418);
    EXPECT_FALSE(PowerUp(t.get(), Layout{{{3}, {}, {}, {}}}));
    EXPECT_EQ(LastLog(), "Image block 3 cannot be placed on DUT4 \n");
}

TEST_F(CountedPartitionTest, TheExtraMarkEntryFollowsBBMarkPosition) {
    const u16 W = BBMARK_WORD_AND, L = BBMARK_LOW_AND, E = BBMARK_END;
    const struct {
        u32 id;
        skipvariant::Geometry geometry;
        int position;  // -1: absent
        std::map<u32, u16> marks;
    } cases[] = {
        {kV21, skipvariant::kThisDevice, 6, {{0, W}, {3, W}, {63, E}}},
        {kK418, skipvariant::kThisDevice, 6, {{0, W}, {6, W}, {63, E}}},
        {kV21, skipvariant::kThisDevice, -1, {{0, W}, {63, E}}},
        {kK418, skipvariant::kSmallPage8, -1, {{5, L}, {63, E}}},
        {kV21, skipvariant::kLargePage8, 9, {{0, L}, {9, L}, {63, E}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        host.ClearFeature("BB Mark position");
        if (c.position >= 0) host.SetFeature("BB Mark position", static_cast<u32>(c.position));
        CountedSet({{1, 9, 5}});
        SchemePtr s = Start(c.id);
        EXPECT_TRUE(s->HasSpecialBBmark());
        const u16* t = s->GetSpecialBBmark();
        for (u32 j = 0; j < 64; ++j)
            EXPECT_EQ(t[j], c.marks.count(j) ? c.marks.at(j) : u16{BBMARK_NONE}) << c.id << " entry " << j;
    }
    // A position past the table would overwrite its end or run past it.
    Use(skipvariant::kThisDevice);
    CountedSet({{1, 9, 5}});
    for (const auto& c : {std::make_pair(kV21, 126u), std::make_pair(kK418, 63u)}) {
        host.SetFeature("BB Mark position", c.second);
        EXPECT_EQ(ExpectHostError([&] { Start(c.first); }).Text(),
                  "BB Mark position " + std::to_string(c.second) + " is outside the mark table (entries 0 to 62)");
    }
}

}  // namespace
}  // namespace partitiontest
