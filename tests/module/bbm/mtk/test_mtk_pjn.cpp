// "MTK PJN/RB7/VM4 Style" and its V306 form: each layout format and FS version placed on each
// socket around its bad blocks, every page the target reads its layout from byte for byte in the
// target's stream with the MTK codes in the spare, and the settings, map tables and FMD 5.0
// region headers it refuses.
#include "bbm/schemes/mtk/BBMgr_MTK_PJN.h"
#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V306.h"
#include "module/bbm/mtk/MtkFixture.h"
#include "support/MtkLayouts.h"

namespace mtktest {
namespace {

class PjnTest : public SchemeTest<BBMgr_MTK_PJN> {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Use(ImGeometry{}, 8192, 160);
    }
};
class V306Test : public SchemeTest<BBMgr_MTK_PJN_V306> {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Use(ImGeometry{}, 8192, 160);
    }
};

TEST_F(PjnTest, Format3WithFmd4) { ExpectLayout(mtklayout::PjnFormat3Fmd4()); }
TEST_F(PjnTest, Format2WithFmd5) { ExpectLayout(mtklayout::PjnFormat2Fmd5()); }
TEST_F(PjnTest, Format1WithFmd5) { ExpectLayout(mtklayout::PjnFormat1Fmd5()); }
TEST_F(V306Test, Format1WithABImage) { ExpectLayout(mtklayout::PjnV306()); }

// ---- Code-area placements without an FS area ---------------------------------------------------

struct PlacementCase {
    const char* name;
    std::map<std::string, u32> features;
    std::vector<mtklayout::PjnPart> parts;
    PerSocket bad;
    std::array<std::vector<u32>, 4> placed;
    std::vector<std::string> logged;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PjnPlacementTest : public PjnTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PjnPlacementTest, PlacesTheCodeAreaOnEverySocket) {
    const PlacementCase& c = GetParam();
    std::map<std::string, u32> f = c.features;
    mtklayout::PjnPartitionKeys(f, c.parts);
    for (const auto& k : f) host.SetFeature(k.first, k.second);
    SchemePtr s = Start(testsupport::ImFileBuilder(geo, 12, 31).Image());
    EXPECT_FALSE(PowerUp(s.get(), c.bad));
    for (u32 i = 0; i < 4; ++i)
        for (u32 b = 0; b < c.placed[i].size(); ++b)
            EXPECT_EQ(Translate(s.get(), b)[i], c.placed[i][b]) << "socket " << i << ", block " << b;
    EXPECT_EQ(host.EventLog(), c.logged);
}

const u32 N = kNoBlock;
const std::map<std::string, u32> kFmd4NoFs = {{"FMD Version", 0x400}, {"FielSystem Start Block", 0xFFFFFFFF}};
const PlacementCase kPlacements[] = {
    // Partition 3 keeps 4 reserved blocks, partition 4 follows them; socket 1's bad blocks push
    // partition 3's second block to where partition 4's reservation begins.
    {"Format2Reserved",
     [] {
         auto f = kFmd4NoFs;
         f["Feature set"] = 2;
         return f;
     }(),
     {{1, 2}, {3, 1}, {4, 2}, {6, 2, 0, 4}, {8, 2}},
     {{{}, {6, 7, 8}, {2}, {}}},
     {{{N, 0, 1, 2, 3, 4, 5, 6, 9, 10},
       {N, N, N, N, N, N, N, N, N, N},
       {N, 0, 1, 3, 4, 5, 6, 7, 10, 11},
       {N, 0, 1, 2, 3, 4, 5, 6, 9, 10}}},
     {"Bad blocks push image block 8 past the blocks its layout gives it on Skt3"}},
    // Five good blocks stay free before partition 3.
    {"Format1Gap",
     [] {
         auto f = kFmd4NoFs;
         f["Feature set"] = 1;
         return f;
     }(),
     {{1, 2}, {3, 2}, {5, 1}, {6, 2}},
     {{{}, {8}, {}, {}}},
     {{{N, 0, 1, 2, 3, 4, 10, 11}, {N, 0, 1, 2, 3, 4, 11, 12}, {N, 0, 1, 2, 3, 4, 10, 11}, {N, 0, 1, 2, 3, 4, 10, 11}}},
     {}},
    // Without an FS area every block from the header blocks on is skipped from block 0.
    {"Format3WithoutFs",
     [] {
         auto f = kFmd4NoFs;
         f["Feature set"] = 3;
         return f;
     }(),
     {{2, 3}, {5, 4}},
     {{{}, {0 + 4}, {}, {}}},
     {{{N, N, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {N, N, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10}, {N, N, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {N, N, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
     {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, PjnPlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& i) { return std::string(i.param.name); });

TEST_F(PjnTest, Format1WithAnFmd4FsAreaFailsEverySocket) {
    std::map<std::string, u32> f = {{"FMD Version", 0x400}, {"Feature set", 1}};
    mtklayout::PjnPartitionKeys(f, {{1, 2}, {3, 2}, {5, 1}, {6, 2}, {8, 2, 0x04}});
    for (const auto& k : f) host.SetFeature(k.first, k.second);
    SchemePtr s = Start(testsupport::ImFileBuilder(geo, 10, 31).Image());
    EXPECT_TRUE(PowerUp(s.get(), {{{}, {}, {}, {}}}));
    EXPECT_EQ(host.EventLog(), std::vector<std::string>(4, "Format 3 does not use FMD4x \n"));
}

// ---- What Initialize refuses ----------------------------------------------------------------------

struct Refused {
    const char* name;
    mtklayout::Layout (*base)();
    std::map<std::string, u32> features;                 // set over the layout's
    std::function<void(testsupport::ImFileBuilder&)> image;  // stream writes over the layout's image
    std::string text;
    bool atPowerUp = false;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

// The base layout with the case's settings and image writes, started (and powered up).
template <class Base>
class RefusedTest : public Base, public ::testing::WithParamInterface<Refused> {
protected:
    ProgApiError Refusal() {
        const Refused& c = this->GetParam();
        const mtklayout::Layout l = c.base();
        for (const auto& f : l.features) this->host.SetFeature(f.first, f.second);
        for (const auto& f : c.features) this->host.SetFeature(f.first, f.second);
        testsupport::ImFileBuilder b(l.geo, 1);
        b.Image() = *l.image;
        if (c.image) c.image(b);
        return testsupport::ExpectHostError([&] {
            auto s = this->Start(b.Image());
            if (c.atPowerUp) this->PowerUp(s.get(), {{{}, {}, {}, {}}});
        });
    }
};
using PjnRefusedTest = RefusedTest<PjnTest>;

TEST_P(PjnRefusedTest, EndsTheJobWithTheFieldNamed) {
    const ProgApiError e = Refusal();
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), GetParam().text);
}

u64 MapTable3() { return testsupport::ImFileBuilder(ImGeometry{}, 1).Raw(17, 1); }

const Refused kRefused[] = {
    {"NoLayoutFormat", &mtklayout::PjnFormat3Fmd4, {{"Feature set", 4}}, {},
     "Feature set 4 selects no layout format: its bits 0-1 must be 1, 2 or 3"},
    {"NoPartitions", &mtklayout::PjnFormat3Fmd4, {{"Max Partitions", 0}}, {}, "Image Error: Number of Partitions set to 0."},
    {"MorePartitionsThanTheArrays", &mtklayout::PjnFormat3Fmd4, {{"Max Partitions", 17}}, {},
     "Max Partitions 17 exceeds the 16 partitions of the layout"},
    {"StartPastTheDevice", &mtklayout::PjnFormat3Fmd4, {{"MTK Partition 2 Start", 8193}}, {},
     "Partition Address exceeds device size."},
    {"CodePartitionNotInUse", &mtklayout::PjnFormat3Fmd4, {{"MTK Partition 1 Start", 0xFFFFFFFF}}, {},
     "MTK Partition 1 Start: code partition 1 is not in use"},
    {"PartitionsOverlap", &mtklayout::PjnFormat3Fmd4, {{"MTK Partition 2 Start", 5}}, {},
     "MTK Partition 2 Start 5 lies inside the partition before it, which ends at block 5"},
    {"CodeIntoTheFsArea", &mtklayout::PjnFormat3Fmd4, {{"MTK Partition 3 Size", 3}}, {},
     "MTK Partition 3: Start 9 and Size 3 reach past block 10, the end of its area"},
    {"FsBlocksPastTheRegions", &mtklayout::PjnFormat3Fmd4, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(MapTable3(), testsupport::ImFileBuilder::Le32({489})); },
     "Map Table Offset: the image map table's 489 FS blocks exceed the 488 that 2 regions hold"},
    {"FsRegionsPastTheDevice", &mtklayout::PjnFormat3Fmd4, {{"FielSystem Start Physical Block", 8000}}, {},
     "FileSystem Physical number of Blocks 512 from FielSystem Start Physical Block 8000 reach past the device's 8192 "
     "blocks"},
    {"FsPositionsGoingBack", &mtklayout::PjnFormat3Fmd4, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(MapTable3() + 12, testsupport::ImFileBuilder::Le32({2})); },
     "Map Table Offset: image map table entry 2 (2) does not follow entry 1 (3) in ascending order"},
    {"FsPositionPastTheRegions", &mtklayout::PjnFormat3Fmd4, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(MapTable3() + 16, testsupport::ImFileBuilder::Le32({488})); },
     "Map Table Offset: image map table entry 3 (488) lies past the 488 positions of the FS regions"},
    {"NoPatternPageBeforeTheMapTable", &mtklayout::PjnFormat3Fmd4, {{"Map Table Offset", 100}},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(100, testsupport::ImFileBuilder::Le32({4})); },
     "Map Table Offset 100 leaves no pattern page before the map table"},
    {"RegionWithoutGroups", &mtklayout::PjnFormat2Fmd5, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(b.Raw(8, 0, 4), testsupport::ImFileBuilder::Le32({0})); },
     "FS region at block 8: GroupNum is not 1 to 8"},
    {"DataBlockInAGroupPastGroupNum", &mtklayout::PjnFormat2Fmd5, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(b.Raw(8, 0, 52), testsupport::ImFileBuilder::Le32({201 << 8 | 1})); },
     "FS region at block 8: region table entry 1 gives a data block a group beyond GroupNum"},
    {"RegionPastItsDisk", &mtklayout::PjnFormat2Fmd5, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(b.Raw(8, 0, 12), testsupport::ImFileBuilder::Le32({4})); },
     "FS region at block 8: header blocks 1 and DataBlknum 4 reach past its FS disk's last block 12"},
    {"MappingTableLargerThanItsBlock", &mtklayout::PjnFormat2Fmd5, {},
     [](testsupport::ImFileBuilder& b) { b.StreamRaw(b.Raw(8, 0, 28), testsupport::ImFileBuilder::Le32({200000})); },
     "FS region at block 8: mapping_table_size 200000 exceeds its block's 131072 main bytes"},
    {"CodeMapEntryPastTheDevice", &mtklayout::PjnFormat2Fmd5, {},
     [](testsupport::ImFileBuilder& b) { b.StreamMain(12, testsupport::ImFileBuilder::Le32({9000})); },
     "Map Table Offset: image map table entry 2 (9000) names a block past the device's 8192 blocks", true},
    {"Format1WithFewCodePartitions", &mtklayout::PjnFormat1Fmd5, {{"MTK Partition 3 Attribute", 0x04}}, {},
     "Feature set format 1 needs at least 4 code partitions (the layout has 3)"},
    {"UImageNotLast", &mtklayout::PjnFormat1Fmd5, {{"MTK Partition 3 Attribute", 0x10}}, {},
     "U-Image is not the last code image"},
    {"ExHeaderPastItsBlock", &mtklayout::PjnFormat1Fmd5, {{"Ex-Header Addr", 64 * 2048 - 64}}, {},
     "Ex-Header Addr 131008: the 128-byte Ex-Header reaches past a block's 131072 main bytes"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PjnRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

using V306RefusedTest = RefusedTest<V306Test>;

TEST_P(V306RefusedTest, EndsTheJobWithItsText) {
    const ProgApiError e = Refusal();
    EXPECT_EQ(e.Text(), GetParam().text);
}

const Refused kV306Refused[] = {
    {"BImageNotLast", &mtklayout::PjnV306, {{"MTK Partition 4 Attribute", 0x80}}, {}, "B-Image is not the last code image"},
    {"UImageWithoutABImage", &mtklayout::PjnV306, {{"MTK Partition 5 Attribute", 0}}, {},
     "U-Image is not the last code image"},
};
INSTANTIATE_TEST_SUITE_P(Cases, V306RefusedTest, ::testing::ValuesIn(kV306Refused),
                         [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace mtktest
