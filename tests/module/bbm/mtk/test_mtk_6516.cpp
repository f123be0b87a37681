// "MTK Android Nand Writer 6516": the image skipped over bad blocks from block 0, the table
// block on every device's last block with its marker pages and the socket's bad-block list,
// and no image block on that block.
#include <cstring>

#include "bbm/schemes/mtk/BBMgr_MTK6516.h"
#include "byteorder.h"
#include "module/bbm/mtk/MtkFixture.h"
#include "support/MtkLayouts.h"

namespace mtktest {
namespace {

constexpr u32 kHeld = 8028;  // the host holds image blocks 8028-8035 of 8192
constexpr u32 kTableBlk = 8032;

class Mtk6516Test : public SchemeTest<BBMgr_MTK6516> {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Use(ImGeometry{}, 8192, 160);
        host.SetFeature("Check BB Marker In DataFile", 0);
    }
    SchemePtr Held() { return Start(testsupport::ImFileBuilder(geo, 8, 5).Image(), kHeld, 8192); }
};

TEST_F(Mtk6516Test, WritesTheTableBlockOnTheLastBlockOfEveryDevice) {
    // The table block lands on the device's last block, bad or not.
    ExpectLayout(mtklayout::Mtk6516());
    SchemePtr s = Held();
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {8191}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), kTableBlk)[1], 8191u);
    EXPECT_EQ(Translate(s.get(), 8031)[1], 8031u);
}

// Where the zero mark goes: at spare byte 2 x "BB: mark position" of the marker pages; 0x0FFFFFFF
// stands for 24.
struct MarkCase {
    const char* name;
    int position;  // -1: the key is absent
    u32 markByte;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class Mtk6516MarkTest : public Mtk6516Test, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(Mtk6516MarkTest, PutsTheZeroMarkAtItsPosition) {
    const MarkCase& c = GetParam();
    if (c.position >= 0) host.SetFeature("BB: mark position", static_cast<u32>(c.position));
    SchemePtr s = Held();
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, {}}}));
    const Bytes erased(geo.PageBytes(), 0xFF);
    for (u32 p : {0u, 1u, 60u, 62u}) {
        const Bytes page = Page(s.get(), kTableBlk, p).data[0];
        ASSERT_EQ(page.size(), erased.size());
        for (u32 k = 2048; k < geo.PageBytes(); ++k) EXPECT_EQ(page[k], k == 2048 + c.markByte ? 0x00 : 0xFF) << p << ":" << k;
        const Bytes stream = Swapped(geo, page);
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + 41), std::string(BBMgr_MTK6516::MARK, 41)) << p;
    }
}

const MarkCase kMarkCases[] = {{"PositionAbsent", -1, 0}, {"Position24", 24, 48}, {"PositionPreset", 0x0FFFFFFF, 48}};
INSTANTIATE_TEST_SUITE_P(Marks, Mtk6516MarkTest, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

struct Refused6516 {
    const char* name;
    u32 position;
    u32 checkMark;
    u32 imageBlocks;
    u32 heldBlocks;  // the blocks the host's image reaches
    std::string text;
};
void PrintTo(const Refused6516& c, std::ostream* os) { *os << c.name; }

class Mtk6516RefusedTest : public Mtk6516Test, public ::testing::WithParamInterface<Refused6516> {};

TEST_P(Mtk6516RefusedTest, EndsTheJobWithItsText) {
    const Refused6516& c = GetParam();
    host.SetFeature("BB: mark position", c.position);
    host.SetFeature("Check BB Marker In DataFile", c.checkMark);
    const ProgApiError e = testsupport::ExpectHostError(
        [&] { Start(testsupport::ImFileBuilder(geo, 4).Image(), c.heldBlocks - 4, c.imageBlocks); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), c.text);
}

const Refused6516 kRefused6516[] = {
    {"MarkPastTheSpare", 32, 0, 8192, 8192, "BB: mark position 32 lies past the spare area's 32 16-bit words"},
    {"ImageMarkCheckOn", 0, 1, 8192, 8192,
     "MTK Android Nand Writer 6516 marks its table block bad on purpose: set \"Check BB Marker In DataFile\" to 0"},
    {"ImageEndsBeforeTheTableBlock", 0, 0, 100, 100,
     "MTK Android Nand Writer 6516 needs an image of more than 100 blocks: its table block is image block 100 (the "
     "image holds 100)"},
    // The host hands over the blocks its image holds, whatever the device tables say.
    {"HeldImageEndsBeforeTheTableBlock", 0, 0, 8192, 8000,
     "MTK Android Nand Writer 6516 needs an image of more than 8032 blocks: its table block is image block 8032 (the "
     "image holds 8000)"},
};
INSTANTIATE_TEST_SUITE_P(Cases, Mtk6516RefusedTest, ::testing::ValuesIn(kRefused6516),
                         [](const ::testing::TestParamInfo<Refused6516>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace mtktest
