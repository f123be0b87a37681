// "TI X-Loader and FFX3.0", 0x8D: the partition settings and their refusals, the two boot images
// laid with bad blocks skipped inside their own ranges, the padding out of the job, and the
// file-system area's replacements and map pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_TI_XL_FFX3.h"
#include "module/bbm/vendor/FlashFxMapFixture.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

using ffxpage::kBad;
using ffxpage::kMapPage;

const char kImg1Start[] = "TI Parition: 1st Image Start Block";
const char kImg2Start[] = "TI Partition: 2nd Image Start Block";
const char kFsStart[] = "TI Partition: FS Image Start Block";
const char kImg1Size[] = "TI Partition: 1st Image Code Size (blocks)";
const char kImg2Size[] = "TI Partition: 2nd Image Code Size (blocks)";
// This device with the default partitions: a reserve of M = 160 from block 8032.
constexpr u32 kMapBlock = 8032;
const Entries kTopPair = {{8191, kMapPage}, {8190, kMapPage}};

class TiXlFfx3Test : public FlashFxMapTest {
protected:
    void Partitions(u32 s1, u32 s2, u32 f, u32 z1, u32 z2) {
        host.SetFeature(kImg1Start, s1);
        host.SetFeature(kImg2Start, s2);
        host.SetFeature(kFsStart, f);
        host.SetFeature(kImg1Size, z1);
        host.SetFeature(kImg2Size, z2);
    }
    // The target's page: its reserve and user blocks counted from the file-system start F.
    Bytes TiPage(u32 f, u32 copy, const Entries& entries) {
        const ffxpage::Geometry g = PageGeometry();
        const u32 area = params.devBlocks - f;
        const u32 reserve = area * 3 / 128;
        const ffxpage::Header h{ffxpage::Odd32(area - reserve),
                                ffxpage::Odd16(static_cast<u16>(params.mainWords * params.pagesPerBlock)),
                                ffxpage::Odd16(static_cast<u16>(reserve))};
        return ffxpage::ToBus(ffxpage::Stream(g, h, copy, entries), g.wide);
    }
};

TEST_F(TiXlFfx3Test, DefaultPartitionsAndTheirPaddingOutOfTheJob) {
    ExpectIdentity({kTi, "TI X-Loader and FFX3.0", typeid(BBMgr_TI_XL_FFX3), "BBMgr_TI_XL_FFX3: dtor\nBadBlockMgr: dtor\n"});
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kTi);
    const std::vector<std::string> log = LogFrom(logStart);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 4),
              (std::vector<std::string>{"1st ptn, start at blk #0, total #52 blks\n",
                                        "2nd ptn, start at blk #53, total #56 blks\n", "FFX ptn, start at blk #165\n"}));
    EXPECT_EQ(Core(s)->ReserveGet(), 160u);
    EXPECT_EQ(Core(s)->MapLogBlockGet(), kMapBlock);
    EXPECT_EQ(s->NumBlocksProgGet(), kMapBlock + 2);
    EXPECT_FALSE(s->HasSpecialBBmark());
    for (u32 b = 0; b < 170; ++b) {
        const bool padding = b == 52 || (b >= 109 && b < 165);
        EXPECT_EQ(host.BlockSelected(BLK_FLAG_PROGRAM, b), !padding) << b;
    }
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, kMapBlock + 1));
}

TEST_F(TiXlFfx3Test, RefusesPartitionsThatOverlapOrLeaveNoFileSystemArea) {
    const struct {
        const char* name;
        u32 s1, s2, f, z1, z2;
        const char* text;
    } cases[] = {
        {"images at one block", 5, 5, 165, 1, 56, "Image 1 followed by 2 then File System"},
        {"file system before image 2", 0, 53, 40, 52, 10, "Image 1 followed by 2 then File System"},
        {"image 1 into image 2", 0, 53, 165, 54, 56,
         "TI Partition: 1st Image Code Size (blocks) runs past the 2nd image's start block"},
        {"image 2 into the file system", 0, 53, 165, 52, 113,
         "TI Partition: 2nd Image Code Size (blocks) runs past the FS image's start block"},
        {"file system past its map pages", 0, 53, 8033, 52, 56,
         "TI Partition: FS Image Start Block lies past the file-system area's map pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Partitions(c.s1, c.s2, c.f, c.z1, c.z2);
        host.SetFeature("Bad block handling type", kTi);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.File(), "..\\BBMgr_TI_XL_FFX3");
    }
}

std::map<u32, u32> Padding(std::map<u32, u32> moves) {
    for (u32 b : {52u, 109u, 164u}) moves[b] = kNoBlock;
    return moves;
}

const MapCase kDefaultLayouts[] = {
    // A bad block at image 2's first block is image 2's: image 1 keeps its one block of padding.
    {"boot images and file system",
     {{{10}, {5, 40}, {52, 53}, {10, 167, 170}}},
     0x2,
     {"There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT3 \n"},
     {8190, 0, 8190, 8190},
     {{kTopPair, {}, kTopPair,
       {{8191, kMapPage}, {8190, kMapPage}, {8189, ffxpage::Odd32(167 - 165)}, {8188, ffxpage::Odd32(170 - 165)}}}},
     {{Padding({{10, 11}, {51, 52}}), {}, Padding({{53, 54}, {108, 109}}),
       Padding({{10, 11}, {51, 52}, {167, 8189}, {170, 8188}})}}},
};

class TiXlFfx3LayoutTest : public TiXlFfx3Test, public ::testing::WithParamInterface<MapCase> {};

TEST_P(TiXlFfx3LayoutTest, BootImagesSkipAndTheFileSystemIsReplaced) {
    const MapCase& c = GetParam();
    SchemePtr s = Start(kTi);
    CheckMapCase(s, c, {0, 9, 10, 51, 52, 53, 108, 109, 164, 165, 167, 170, 8031},
                 [&](u32 i, u32 copy) { return TiPage(165, copy, c.entries[i]); });
}

INSTANTIATE_TEST_SUITE_P(Defaults, TiXlFfx3LayoutTest, ::testing::ValuesIn(kDefaultLayouts), CaseName);

// Small partitions: image 1 in 2 .. 4 (one block of padding), image 2 in 5 .. 8 with none, the
// file system from 9.
TEST_F(TiXlFfx3Test, EachRangeCountsOnlyItsOwnBadBlocks) {
    Partitions(2, 5, 9, 2, 4);
    SchemePtr s = Start(kTi);
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUpLines(s.get(), {{{1}, {5}, {4}, {9}}}, &lines));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "There are too many bad blocks before Image 1 on the device need:0 blocks of padding on DUT4 \n",
                  "There are too many bad blocks in Image 2 on the device need:0 blocks of padding on DUT3 \n"}));
    EXPECT_EQ(FailedMasks(), Masks(0x3));
    // Socket 2: the bad padding block of image 1 costs nothing; socket 3: the file system's
    // first block is replaced from the top.
    for (const auto& t : std::vector<std::pair<u32, std::array<u32, 4>>>{
             {0, {kNoBlock, kNoBlock, 0, 0}},
             {3, {kNoBlock, kNoBlock, 3, 3}},
             {4, {kNoBlock, kNoBlock, kNoBlock, kNoBlock}},
             {5, {kNoBlock, kNoBlock, 5, 5}},
             {9, {kNoBlock, kNoBlock, 9, 8189}},
         }) {
        const std::vector<u32> got = Translate(s.get(), t.first);
        EXPECT_EQ(got, std::vector<u32>(t.second.begin(), t.second.end())) << "image block " << t.first;
    }
    EXPECT_EQ(MapPage(s, 0, 3), TiPage(9, 0, {{8191, kMapPage}, {8190, kMapPage}, {8189, ffxpage::Odd32(0)}}));
}

TEST_F(TiXlFfx3Test, HeaderCountsTheFileSystemAreaOnly) {
    SchemePtr s = Start(kTi);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const Bytes stream = ffxpage::ToBus(MapPage(s, 1, 0), true);
    // 8027 blocks from 165: R' = 188 with its parity bit clear, U = 7839 with it set; 65536
    // main words a block leave 0 in the low 16 bits, so only the parity bit is set.
    EXPECT_EQ(Bytes(stream.begin() + 8, stream.begin() + 16),
              (Bytes{0x9F, 0x1E, 0x00, 0x80, 0x00, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(stream.begin() + 26, stream.begin() + 30), (Bytes{0xBC, 0x00, 0xBC, 0x00}));
}

}  // namespace
}  // namespace skipvariant
