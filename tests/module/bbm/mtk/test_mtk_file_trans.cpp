// "MTK File Trans format" and "MTK NAND FDM 4.5": the code area and the FS regions placed on
// each socket around its bad blocks, every page the target reads its layout from checked byte
// for byte in the target's stream with the MTK codes in the spare, and the malformed settings
// and map tables refused.
#include <algorithm>
#include <cstring>
#include <set>

#include "bbm/codes/MtkEcc.h"
#include "bbm/schemes/mtk/BBMgr_MTK.h"
#include "bbm/schemes/mtk/BBMgr_MTK_FDM45.h"
#include "byteorder.h"
#include "module/bbm/mtk/MtkFixture.h"
#include "support/MtkLayouts.h"

namespace mtktest {
namespace {

using mtklayout::BootHeader;
using mtklayout::FileTransImage;
using mtklayout::Part;
using mtklayout::Put16;
using mtklayout::Put32;
using mtklayout::PutText;
using mtklayout::Writer1;
using mtklayout::kUnused;

void KeysSet(sim::SimHost& host, const std::vector<Part>& parts, bool fdm45) {
    std::map<std::string, u32> f;
    mtklayout::PartitionKeys(f, parts, fdm45);
    for (const auto& k : f) host.SetFeature(k.first, k.second);
}

template <class Scheme>
class FileTransTest : public SchemeTest<Scheme> {
protected:
    using Base = SchemeTest<Scheme>;
    void SetUp() override {
        Base::SetUp();
        this->Use(ImGeometry{}, 8192, 160);
    }
};

// ---- MTK File Trans format ------------------------------------------------------------------

using MtkTest = FileTransTest<BBMgr_MTK>;

TEST_F(MtkTest, PlacesTheCodeAreaAndTheRegionsAndRebuildsEveryLayoutPage) { ExpectLayout(mtklayout::FileTrans()); }

TEST_F(MtkTest, WithoutAnFsAreaTheWholeDeviceIsCodeAreaAndKeepsItsLists) {
    KeysSet(host, {{0, 4, 1, 0}, {4, 3, 1, 1}, {kUnused, 0, 0, 0}}, false);
    SchemePtr s = Start(FileTransImage(geo, 10, 0, {}));
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {3}, {}, {}}}));
    for (u32 b = 0; b < 10; ++b) EXPECT_EQ(Translate(s.get(), b)[1], b < 3 ? b : b + 1) << b;
    // The code partitions stay what they are: partition 2's list and its partition page.
    const Handed list = Page(s.get(), 4, 0);
    EXPECT_EQ(StreamLe32(geo, list.data[1], 0), 6u);
    const Handed part = Page(s.get(), 4, 63);
    EXPECT_EQ(StreamLe32(geo, part.data[1], 8), 5u);
    EXPECT_EQ(Swapped(geo, part.data[1])[160], 1);
}

// ---- Block lists on a small page: 128 entries a page ------------------------------------

TEST_F(MtkTest, BlockListsFillEveryPageTheirEntriesReach) {
    Use(ImGeometry{8, 512, 16, 1}, 1024, 20);
    struct Case {
        u32 size;
        std::vector<u32> rebuilt;  // entries on each page rebuilt; the pages after are the image's
    };
    // One page and one entry; exactly two pages (the third carries none but is rebuilt);
    // exactly one page.
    const Case cases[] = {{129, {128, 1}}, {256, {128, 128, 0}}, {128, {128, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        KeysSet(host, {{0, 2, 1, 0}, {2, c.size, 1, 1}, {kUnused, 0, 0, 0}}, false);
        SchemePtr s = Start(FileTransImage(geo, c.size + 3, 0, {}));
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, {}}}));
        for (u32 p = 0; p + 1 < geo.pagesPerBlock; ++p) {
            const Handed h = Page(s.get(), 2, p);
            if (p >= c.rebuilt.size()) {
                EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_IMAGE) << p;
                continue;
            }
            EXPECT_TRUE(h.data[0] == Expected(geo, ImagePage(2, p), [&](Bytes& q) {
                for (u32 x = 0; x < c.rebuilt[p]; ++x) Put32(q, 4 * x, 3 + 128 * p + x);
                ASSERT_TRUE(MtkEcc::SetSpareAreaValues({512, 16, 1}, q.data(), 528, false, 0));
            })) << p;
        }
    }
}

// ---- Socket failures of the FS area: one region, 240 FS blocks, room for four bad blocks ----

TEST_F(MtkTest, FailsOnlyTheSocketsWhoseRegionsCannotHoldTheFs) {
    Use(ImGeometry{4, 512, 16, 1}, 1024, 20);
    std::vector<u32> positions;
    for (u32 k = 0; k < 240; ++k) positions.push_back(k);
    KeysSet(host, {{0, 2, 1, 0}, {2, 256, 0, 240}}, false);
    host.SetFeature("Check BB Marker In DataFile", 0);
    SchemePtr s = Start(FileTransImage(geo, 2 + 240 + 1 + 1, 243, positions));
    // Four bad blocks in the region pass; five fail; a bad block past the region counts not.
    EXPECT_FALSE(PowerUp(s.get(), {{{3, 4, 5, 6}, {3, 4, 5, 6, 7}, {3, 4, 5, 6, 258}, {}}}));
    EXPECT_EQ(Reports(host), std::vector<FailReport>{ReadFailure(0x2)});
    EXPECT_EQ(host.EventLog(),
              std::vector<std::string>{"Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n"});
    // With four bad blocks the last FS block leaves the region's 11 last good blocks unused.
    EXPECT_EQ(Translate(s.get(), 2 + 239)[0], 246u);
    EXPECT_EQ(Translate(s.get(), 242)[0], 2u);  // the pattern block: the region's first good block
    EXPECT_EQ(Translate(s.get(), 2)[0], 7u);
}

// ---- MTK NAND FDM 4.5 -----------------------------------------------------------------------

using Fdm45Test = FileTransTest<BBMgr_MTK_FDM45>;

TEST_F(Fdm45Test, ReservedPlacementAndTheFotaPages) { ExpectLayout(mtklayout::Fdm45()); }

TEST_F(Fdm45Test, PlainFormKeepsTheFileTransPagesWithItsMarkers) {
    mtklayout::Layout l;
    mtklayout::PartitionKeys(l.features, {{0, 3, 1, 0, 0}, {3, 2, 1, 2, 0}, {5, 2, 1, 1, 9}, {kUnused, 0, 0, 0, 0}},
                             true);
    l.features["Version"] = 1;
    l.features["Feature set"] = 1;
    l.image = std::make_shared<Bytes>(FileTransImage(geo, 8, 0, {}));
    l.imageBlocks = 8;
    // Skipped from block 0 around bad block 4, Max blocks or not.
    const std::vector<u32> placed = {0, 1, 2, 3, 5, 6, 7, 8};
    std::array<mtklayout::PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = {4};
        for (u32 b = 0; b < 8; ++b) l.sockets[i].placed[b] = placed[b];
        edits[i][{0, 0}] = [](Bytes& p) {
            BootHeader(p, {1, 2});
            Writer1(p, false, 0);
        };
        edits[i][{3, 63}] = [](Bytes& p) {
            Put32(p, 8, 3), PutText(p, 12, "RESB");
            Put32(p, 16 + 8, 6), PutText(p, 16 + 12, "ENFB");
            for (u32 e = 2; e < 10; ++e) Put32(p, 16 * e + 8, 0);
            Put32(p, 160, 2);
            Writer1(p, false, 0);
        };
        edits[i][{5, 0}] = [](Bytes& p) {
            Put32(p, 0, 7), Put32(p, 4, 8);
            Writer1(p, false, 0);
        };
    }
    mtklayout::EditsServe(l, edits);
    ExpectLayout(l);
}

// ---- What Initialize refuses ------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    std::vector<Part> parts;
    u32 imageBlocks;
    u32 tableBlock;
    std::vector<u32> positions;
    std::string text;
    bool fdm45 = false;
    u32 feature = 1;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefused[] = {
    {"StartPastTheDevice", {{8193, 1, 1, 0}}, 2, 0, {}, "Partition Address exceeds device size."},
    {"NoFsPartition", {{0, 2, 1, 0}, {2, 2, 1, 0}}, 4, 0, {},
     "MTK Partition CodeFlag: no partition has CodeFlag 0 (the FS partition; its Start 0xFFFFFFFF when there is no FS)"},
    {"CodeIntoTheFsArea", {{0, 6, 1, 0}, {4, 256, 0, 0}}, 6, 0, {},
     "MTK Partition 1: Start 0 and Size 6 reach past block 3, the end of the code area"},
    {"FsLargerThanItsRegions", {{0, 2, 1, 0}, {2, 256, 0, 245}}, 4, 0, {},
     "MTK Partition 2 MFlag: 245 FS blocks exceed the 244 that 1 regions of 256 blocks hold"},
    {"FsAreaPastTheDevice", {{0, 2, 1, 0}, {8000, 512, 0, 0}}, 4, 0, {},
     "MTK Partition 2 Size: the FS area (blocks 8000 to 8511) reaches past the device's 8192 blocks"},
    {"PatternBlocksPastTheProgrammedBlocks", {{0, 2, 1, 0}, {7900, 256, 0, 200}}, 4, 0, {},
     "MTK Partition 2: the FS area's block 8100 lies at or past the 8032 blocks the scheme programs"},
    {"MapTablePastTheImage", {{0, 2, 1, 0}, {2, 256, 0, 3}}, 5, 0, {},
     "MTK Partition 2: the FS map table (block 6, 3 entries) lies past the image"},
    {"PositionPastTheRegions", {{0, 2, 1, 0}, {2, 256, 0, 2}}, 6, 5, {0, 244},
     "MTK File Trans format FS map table entry 1 (244) lies past the 244 positions of the FS area's regions"},
    {"PositionsGoingBack", {{0, 2, 1, 0}, {2, 256, 0, 3}}, 7, 6, {0, 9, 9},
     "MTK File Trans format FS map table entry 2 (9) does not follow entry 1 (9) in ascending order"},
    {"ReservedRunAfterAnUnusedPartition",
     {{0, 2, 1, 0, 0}, {kUnused, 0, 1, 0, 0}, {4, 2, 1, 1, 4}, {6, 2, 0, 0, 0}}, 8, 0, {},
     "MTK Partition 2: the reserved code placement needs partitions 2 to 3 in use, with blocks", true, 0},
    {"ReservedRunEndsBeforeACodePartition",
     {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 2, 1, 1, 4}, {6, 2, 2, 0, 0}, {8, 2, 1, 0, 0}, {10, 0, 0, 0, 0}}, 10, 0,
     {}, "MTK Partition 4 CodeFlag 2 ends the reserved code placement: code partition 4 would not be placed", true, 0},
};

class FileTransRefusedTest : public SchemeTest<BBMgr_MTK>, public ::testing::WithParamInterface<RefusedCase> {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Use(ImGeometry{}, 8192, 160);
        host.SetFeature("Check BB Marker In DataFile", 0);
    }
    template <class S>
    void Initialize(const Bytes& im) {
        image = im;
        host.SetImage(image);
        params.imageBlocks = static_cast<u32>(im.size() / geo.BlockBytes());
        testsupport::SchemePtr<BadBlockMgr> s(BadBlockMgr::SchemeBuild<S>(&params));
        s->Initialize();
    }
};

TEST_P(FileTransRefusedTest, EndsTheJobWithTheFieldNamed) {
    const RefusedCase& c = GetParam();
    KeysSet(host, c.parts, c.fdm45);
    host.SetFeature("Version", 1);
    host.SetFeature("Feature set", c.feature);
    const Bytes im = FileTransImage(geo, c.imageBlocks, c.tableBlock, c.positions);
    const ProgApiError e = testsupport::ExpectHostError([&] {
        if (c.fdm45)
            Initialize<BBMgr_MTK_FDM45>(im);
        else
            Initialize<BBMgr_MTK>(im);
    });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileTransRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST_F(MtkTest, RefusesTheImageMarkCheckWhereThePatternCodeSitsOnTheMarkWord) {
    KeysSet(host, {{0, 2, 1, 0}, {2, 256, 0, 1}}, false);
    const ProgApiError e = testsupport::ExpectHostError([&] { Start(FileTransImage(geo, 5, 4, {0})); });
    EXPECT_EQ(e.Text(), "MTK File Trans format pages carry ECC where \"Check BB Marker In DataFile\" looks for bad block "
                      "marks: set it to 0");
}

TEST_F(Fdm45Test, TheSecondSpareLayoutLeavesTheMarkWordToTheImageMarkCheck) {
    KeysSet(host, {{0, 2, 1, 0, 0}, {2, 256, 0, 0, 1}}, true);
    host.SetFeature("Version", 2);
    host.SetFeature("Feature set", 1);
    SchemePtr s = Start(FileTransImage(geo, 5, 4, {0}));
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, {}}}));
    const Handed h = Page(s.get(), 3, 0);
    EXPECT_EQ(h.data[0][2048], 0xFF);
    EXPECT_EQ(h.data[0][2049], 0xFF);
}

TEST_F(MtkTest, MissingKeyIsNamed) {
    const mtklayout::Layout l = mtklayout::FileTrans();
    for (const auto& f : l.features) host.SetFeature(f.first, f.second);
    host.ClearFeature("MTK Partition 3 CodeFlag");
    const ProgApiError e = testsupport::ExpectHostError([&] { Start(*l.image); });
    EXPECT_EQ(e.Text(), "Missing parameter: MTK Partition 3 CodeFlag");
}

}  // namespace
}  // namespace mtktest
