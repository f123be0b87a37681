// "QEL NAND Training": replacements from the reserved area at the device's end, the two table
// blocks on each socket's highest good blocks with the replacement cursor, the block bit mask
// and the bad-block table, each page's chunk code, and the settings it refuses.
#include <set>

#include "bbm/schemes/mtk/BBMgr_MTK_QEL.h"
#include "byteorder.h"
#include "module/bbm/mtk/MtkFixture.h"
#include "support/MtkLayouts.h"

namespace mtktest {
namespace {

constexpr u32 kDev = 8192;
constexpr u32 kHeld = 8176;  // the host holds the image's last 16 blocks

class QelTest : public SchemeTest<BBMgr_MTK_QEL> {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Use(ImGeometry{}, kDev, 160);
        host.SetFeature("Bad Block Table Size", 8);
        host.SetFeature("Bit Mask Table Size", 1024);
    }
    SchemePtr Held() { return Start(testsupport::ImFileBuilder(geo, kDev - kHeld, 3).Image(), kHeld, kDev); }
};

TEST_F(QelTest, ReplacesFromTheReservedAreaAndWritesBothTableCopies) {
    const mtklayout::Layout l = mtklayout::Qel();
    ExpectLayout(l);
    // Image blocks laid below R = 8182 keep their place or take their socket's replacement;
    // those over the reserved area have none.
    SchemePtr s = Held();
    EXPECT_EQ(s->ReservedStartGet(), 8182u);
    EXPECT_EQ(s->ImageBlocksPlacedGet(), 8182u);
    for (u32 b = 8182; b < 8190; ++b) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    PerSocket bad;
    for (u32 i = 0; i < 4; ++i) bad[i] = l.sockets[i].bad;
    host.SetSocketsInJob(0xF);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(Translate(s.get(), 100), (std::array<u32, 4>{100, 8182, kNoBlock, 100}));
    EXPECT_EQ(Translate(s.get(), 8185), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
}

TEST_F(QelTest, FailsASocketWhoseBadBlockTheBitMaskCannotRecord) {
    host.SetFeature("Bit Mask Table Size", 16);
    SchemePtr s = Held();
    EXPECT_FALSE(PowerUp(s.get(), {{{100}, {}, {}, {200}}}));
    EXPECT_EQ(Reports(host), std::vector<FailReport>{ReadFailure(0x8)});
    EXPECT_EQ(host.EventLog(), std::vector<std::string>{"Bad block 200 lies past the 16-byte bit mask table on DUT4 \n"});
    EXPECT_EQ(Translate(s.get(), 100)[0], 8182u);
}

struct QelRefused {
    const char* name;
    u32 tableSize, maskSize, imageBlocks, heldBlocks;
    std::string text;
};
void PrintTo(const QelRefused& c, std::ostream* os) { *os << c.name; }

class QelRefusedTest : public QelTest, public ::testing::WithParamInterface<QelRefused> {};

TEST_P(QelRefusedTest, EndsTheJobWithItsText) {
    const QelRefused& c = GetParam();
    host.SetFeature("Bad Block Table Size", c.tableSize);
    host.SetFeature("Bit Mask Table Size", c.maskSize);
    const ProgApiError e = testsupport::ExpectHostError(
        [&] { Start(testsupport::ImFileBuilder(geo, 4, 3).Image(), c.heldBlocks - 4, c.imageBlocks); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), c.text);
}

const QelRefused kQelRefused[] = {
    {"TableSizeWrapsTheAreaStart", 0xFFFFFFFF, 1024, kDev, kDev,
     "Bad Block Table Size 4294967295: its 4294967297 reserved blocks exceed the device's 8192 blocks"},
    {"ReservedAreaOverTheWholeDevice", 8190, 1024, kDev, kDev, "UBA start block is in RBA area."},
    {"ImageShorterThanTheDevice", 8, 1024, 8000, 8000,
     "QEL NAND Training needs an image of the device's 8192 blocks: its last two are the table blocks (the image holds "
     "8000)"},
    // The host hands over the blocks its image holds, whatever the device tables say.
    {"HeldImageEndsBeforeTheTableBlocks", 8, 1024, kDev, 8191,
     "QEL NAND Training needs an image of the device's 8192 blocks: its last two are the table blocks (the image holds "
     "8191)"},
    {"MaskLargerThanItsPage", 8, 2049, kDev, kDev, "Bit Mask Table Size 2049 exceeds the 2048 main bytes of its page"},
};
INSTANTIATE_TEST_SUITE_P(Cases, QelRefusedTest, ::testing::ValuesIn(kQelRefused),
                         [](const ::testing::TestParamInfo<QelRefused>& i) { return std::string(i.param.name); });

TEST_F(QelTest, MissingKeyIsNamed) {
    host.ClearFeature("Bit Mask Table Size");
    const ProgApiError e = testsupport::ExpectHostError([&] { Held(); });
    EXPECT_EQ(e.Text(), "Missing parameter: Bit Mask Table Size");
}

}  // namespace
}  // namespace mtktest
