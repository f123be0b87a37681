// "MTK_MTD_MP": image partitions that lie back to back placed at their configured places,
// skipping bad blocks counted from block 0, and the partition settings it refuses.
#include "bbm/schemes/mtk/BBMgr_MTK_MTD_MP.h"
#include "module/bbm/mtk/MtkFixture.h"
#include "support/MtkLayouts.h"

namespace mtktest {
namespace {

constexpr u32 kBlockBytes = 2048 * 64;  // main-area bytes of a block

class MtdMpTest : public SchemeTest<BBMgr_MTK_MTD_MP> {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Use(ImGeometry{}, 8192, 160);
    }
    void PartitionSet(u32 i, u32 startBlock, u32 blocks) {
        if (startBlock != kNoBlock)
            host.SetFeature("Partition " + std::to_string(i) + " Physical Start", startBlock * kBlockBytes);
        host.SetFeature("Partition " + std::to_string(i) + " Data Size", blocks * kBlockBytes);
    }
};

TEST_F(MtdMpTest, PlacesEachPartitionAtItsPlaceSkippingBadBlocksFromBlockZero) {
    ExpectLayout(mtklayout::MtdMp());
    EXPECT_EQ(std::vector<std::string>(host.EventLog().begin(), host.EventLog().begin() + 5),
              (std::vector<std::string>{"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#5\n",
                                        "Partition #1: PhyStartBlock#100, DataStartBlock#5, DataBlocks#3\n",
                                        "Partition #2: PhyStartBlock#8180, DataStartBlock#8, DataBlocks#1\n",
                                        "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
                                        "Please note FW >= 5.35.00 required!!!!\n"}));
    // Image block 9 belongs to no partition: not programmed.
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 9));
}

TEST_F(MtdMpTest, APartitionWithoutAPlaceStillTakesItsImageBlocks) {
    PartitionSet(0, 0, 2);
    PartitionSet(1, kNoBlock, 2);
    PartitionSet(2, 50, 2);
    SchemePtr s = Start(testsupport::ImFileBuilder(geo, 6).Image());
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, {}}}));
    const std::vector<u32> want = {0, 1, kNoBlock, kNoBlock, 50, 51};
    for (u32 b = 0; b < 6; ++b) {
        EXPECT_EQ(Translate(s.get(), b)[0], want[b]) << b;
        EXPECT_EQ(host.BlockSelected(BLK_FLAG_PROGRAM, b), want[b] != kNoBlock) << b;
    }
}

struct MtdRefused {
    const char* name;
    std::vector<std::tuple<u32, u32, u32>> parts;  // index, physical start byte, data bytes
    std::string text;
};
void PrintTo(const MtdRefused& c, std::ostream* os) { *os << c.name; }

class MtdMpRefusedTest : public MtdMpTest, public ::testing::WithParamInterface<MtdRefused> {};

TEST_P(MtdMpRefusedTest, EndsTheJobWithTheKeyNamed) {
    for (const auto& p : GetParam().parts) {
        host.SetFeature("Partition " + std::to_string(std::get<0>(p)) + " Physical Start", std::get<1>(p));
        host.SetFeature("Partition " + std::to_string(std::get<0>(p)) + " Data Size", std::get<2>(p));
    }
    const ProgApiError e = testsupport::ExpectHostError([&] { Start(testsupport::ImFileBuilder(geo, 4).Image()); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), GetParam().text);
}

const MtdRefused kMtdRefused[] = {
    {"SizeNotWholeBlocks", {{0, 0, kBlockBytes + 2048}},
     "Partition 0 Data Size 133120 is not a whole number of 131072-byte blocks"},
    {"PartitionsOnTheSameBlocks", {{0, 0, 3 * kBlockBytes}, {1, 2 * kBlockBytes, kBlockBytes}},
     "Partition 0 and Partition 1 lie on the same blocks of the device"},
    {"PartitionPastTheDevice", {{3, 8191 * kBlockBytes, 2 * kBlockBytes}},
     "Partition 3: its 2 blocks from block 8191 reach past the device's 8192 blocks"},
};
INSTANTIATE_TEST_SUITE_P(Cases, MtdMpRefusedTest, ::testing::ValuesIn(kMtdRefused),
                         [](const ::testing::TestParamInfo<MtdRefused>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace mtktest
