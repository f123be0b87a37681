// The SMP schemes with and without the OMAP boot copy: 0x78 and 0x95.
#include <gtest/gtest.h>

#include <typeinfo>

#include "bbm/schemes/partition/BBMgr_SkipMPF_No_OMAP.h"
#include "bbm/schemes/partition/BBMgr_SkipMPF_OMAP.h"
#include "module/bbm/partition/PartitionFixture.h"

using testsupport::ExpectHostError;

namespace partitiontest {
namespace {

constexpr u32 kOmap = 0x78, kNoOmap = 0x95;
const char kSkipDtor[] = "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

class OmapBootTest : public PartitionTest {};

TEST_F(OmapBootTest, BothAreBuiltUnderTheirNamesWithoutAMarkTable) {
    SmpBlocksSet({{0, 3, 1}, {4, 9, 4}});
    ImageMake(1);
    const std::string omap = std::string("BBMgr_SkipMPF_OMAP: dtor\n") + kSkipDtor;
    const std::string noOmap = std::string("BBMgr_SkipMPF_No_OMAP: dtor\n") + kSkipDtor;
    host.SetImage(image);
    ExpectIdentity({kOmap, "Skip with Partition style", typeid(BBMgr_SkipMPF_OMAP), omap.c_str()});
    ExpectIdentity({kNoOmap, "Skip with Partition style", typeid(BBMgr_SkipMPF_No_OMAP), noOmap.c_str()});
    for (u32 id : {kOmap, kNoOmap}) EXPECT_FALSE(Start(id)->HasSpecialBBmark()) << id;
}

// Partition 1 = blocks 0-3: blocks 0-2 take copies of image block 0, block 3 is the reserve,
// whatever "SMP Partition 1 Length" says; partition 2 = blocks 4-9 with four data blocks.
TEST_F(OmapBootTest, TheBootPartitionCarriesImageBlockZeroInAllButItsLastBlock) {
    for (u32 lengthPages : {1u, 100000u}) {
        SmpSet({{0, 3 * 64 + 63, lengthPages}, {4 * 64, 9 * 64 + 63, 4 * 64}});
        ImageMake(12);
        host.SetImage(image);
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
        SchemePtr s = Start(kOmap);
        EXPECT_EQ(Selected(), (Ranges{{0, 2}, {4, 7}})) << lengthPages;
        EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {1}, {1, 2}, {}}}));
        EXPECT_EQ(Placement(s.get(), 1, 0, 3), (std::vector<u32>{0, 2, 3}));
        EXPECT_EQ(Placement(s.get(), 2, 0, 3), std::vector<u32>(3, kNone));
        EXPECT_EQ(LastLog(), "Not enough blocks in partition 0 on DUT2 \n");
        for (u32 blk : {0u, 2u, 3u})
            for (u32 page : {0u, 63u}) {
                const Page p = PageGet(s.get(), blk, page);
                EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                const std::vector<u8> want(ImagePage(0, page), ImagePage(0, page) + PageBytes());
                for (u32 sk = 0; sk < 4; ++sk) EXPECT_EQ(PageBytesOf(p, sk), want) << blk << "/" << page;
            }
        // Later blocks have their own pages.
        EXPECT_EQ(PageGet(s.get(), 4, 5).data[0], ImagePage(4, 5));
        host.SetSocketsInJob(0xF);
    }
}

TEST_F(OmapBootTest, WithoutTheBootCopyPartitionOneIsAnyPartition) {
    SmpBlocksSet({{0, 9, 8}, {10, 19, 5}});
    ImageMake(12);
    SchemePtr s = Start(kNoOmap);
    EXPECT_EQ(Selected(), (Ranges{{0, 7}, {10, 14}}));
    EXPECT_EQ(PageGet(s.get(), 1, 5).data[0], ImagePage(1, 5));
}

TEST_F(OmapBootTest, SettingsAndAWorkSpaceThatCannotServeAreRefused) {
    SmpBlocksSet({{0, 3, 1}});
    host.SetFeature("SMP Partition Number", 17);
    EXPECT_EQ(ExpectHostError([&] { Start(kOmap); }).Text(), "SMP Partition Number 17 is above the 16 partitions the scheme holds");
    host.SetFeature("SMP Partition Number", 0);
    EXPECT_EQ(ExpectHostError([&] { Start(kOmap); }).Text(), "No partition is used: SMP Partition Number is 0");

    SmpBlocksSet({{0, 3, 1}});
    ImageMake(1);
    host.SetImage(image);
    host.SetWorkSpaceSize(64 * PageBytes() - 1);
    EXPECT_EQ(ExpectHostError([&] { Start(kOmap); }).Text(),
              "Work space of 135167 bytes cannot hold image block 0 (135168 bytes)");
    host.SetWorkSpaceSize(sim::SimHost::kDefaultWorkSpaceBytes);
    host.SetImage(std::vector<u8>(image.begin(), image.begin() + PageBytes()));
    EXPECT_EQ(ExpectHostError([&] { Start(kOmap); }).Text(),
              "Image block 0 could not be read for the boot partition (2112 of 135168 bytes)");
}

}  // namespace
}  // namespace partitiontest
