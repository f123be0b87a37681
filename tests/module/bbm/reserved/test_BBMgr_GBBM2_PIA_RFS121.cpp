#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/schemes/reserved/BBMgr_GBBM2_PIA_RFS121.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using namespace gbbmtest;
using testsupport::ExpectHostError;

namespace {

constexpr u32 kPia = 0x4D;
// This device: U = 8000, R = 8168, A = 24, S = 8050: N = 168.
constexpr u32 kU = 8000, kR = 8168, kA = 24, kS = 8050, kN = 168;

class PiaTest : public GbbmTest {
protected:
    void Configure() override {
        Layout4(kU, kR, kA, kS);
        host.SetFeature("Partition Table Format start size", 0);
        PartitionsClear();
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, 1);
    }
    void Partition(u32 p, u32 start, u32 length) { PartitionSet(p, 0x20 + p, start, length); }
};

TEST_F(PiaTest, RecordsCountPartitionOneAndThoseWithStartAndLength) {
    const struct {
        const char* name;
        std::vector<std::array<u32, 2>> parts;  // Start, Length of partitions 1, 2, ...
        u32 records;
        std::vector<std::string> lines;
    } cases[] = {
        {"partition 1 from block 0",
         {{0, 4}, {4, 8}, {12, 100}},
         3,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   23, Start =    C, m_Length =   64, \n"}},
        // A partition without a length is not counted: partition 1 and partition 3 make two
        // records, the first two partitions.
        {"one without a length",
         {{0, 4}, {4, 0}, {12, 100}},
         2,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   23, Start =    C, m_Length =   64, \n"}},
        // Every partition placed: the count would pass the partitions read; it stops there.
        {"all placed",
         {{1, 4}, {5, 8}},
         2,
         {"Partition info number is 2 \n",
          "Last partition info = 2, ID =    2, Attribute =   22, Start =    5, m_Length =    8, \n"}},
        {"none",
         {},
         0,
         {"Partition info number is 0 \n",
          "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"}},
    };
    for (const auto& c : cases) {
        Fresh();
        for (u32 p = 0; p < c.parts.size(); ++p) Partition(p + 1, c.parts[p][0], c.parts[p][1]);
        const size_t mark = host.EventLog().size() + 1;
        SchemePtr s = Start(kPia);
        const std::vector<std::string> log = LogSince(mark);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), c.lines) << c.name;
        EXPECT_FALSE(PowerUp(s.get(), {})) << c.name;
        EXPECT_EQ(s->PartitionCountGet(), c.records) << c.name;
        const u8* page = s->ControlPageGet(1, 0);
        EXPECT_EQ(Le32Load(page + 12), c.records) << c.name;
        for (u32 i = 0; i < c.records; ++i) EXPECT_EQ(Le32Load(page + 16 + 16 * i), i + 1) << c.name;
        EXPECT_TRUE(Erased(Bytes(page, page + 2048), 16 + 16 * c.records, 2048 - 16 - 16 * c.records)) << c.name;
    }
}

TEST_F(PiaTest, StartAndLengthMayBeGivenInBytes) {
    Partition(1, 0x40000, 0x60000);
    host.SetFeature("Partition Table Format start size", 1);
    SchemePtr s = Start(kPia);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    // 64 pages of 1024 main words a block: 0x20000 bytes.
    EXPECT_EQ(s->PartitionRecordGet(0).start, 2u);
    EXPECT_EQ(s->PartitionRecordGet(0).length, 3u);
    s.reset();

    // The unit is read at the power-up: without it the power-up stops.
    Fresh();
    Partition(1, 0x40000, 0x60000);
    host.ClearFeature("Partition Table Format start size");
    s = Start(kPia);
    const ProgApiError e = ExpectHostError([&] { PowerUp(s.get(), {}); });
    EXPECT_EQ(e.Text(), "Missing parameter: Partition Table Format start size");
}

TEST_F(PiaTest, OneMapSectorHolds127BadBlocks) {
    Layout4(7000, 8052, 140, 7500);
    SchemePtr s = Start(kPia);
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), {{Blocks(7600, 127), Blocks(7600, 128), {}, {}}}, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Map table is too small for 128 blocks on DUT2 \n"}));
    EXPECT_EQ(FailedMasksSince(), (std::vector<u8>{0x2}));
    const u8* map = s->ControlPageGet(3, 0);
    EXPECT_EQ(Le16Load(map + 508), 7726u);
    EXPECT_TRUE(Erased(Bytes(map, map + 2048), 512, 1536));
}

// This device's pages: the PIA code of each control page's first sector in its spare, taken
// before the byte swap and turned with it; the LPCB header names LPCB#1.
TEST_F(PiaTest, LargeControlPagesCarryTheFourByteCodeOfTheirFirstSector) {
    for (int flag : {1, 0}) {
        Fresh();
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, flag);
        host.SetWorkSpaceSize(0);  // its pages live on the heap
        Partition(1, 0, 4);
        SchemePtr s = Start(kPia);
        EXPECT_EQ(s->NumBlocksReadGet(), kN + 6);
        EXPECT_FALSE(PowerUp(s.get(), {{{8010, 8060}, {}, {}, {}}}));
        auto half = [&](const Bytes& content, u32 bytes) {
            const Bytes sector = Cat(content, Bytes(512 - content.size(), 0xFF));
            Bytes group = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
            group.resize(16, 0xFF);
            EccGen3(sector.data(), true);
            std::copy(ecc_gen, ecc_gen + 3, group.begin() + 8);
            u32 ones = 0;
            for (u8 v : sector) ones += static_cast<u32>(__builtin_popcount(v));
            group[11] = (ones & 1) ? 0xA0 : 0xF0;
            Bytes shown = Cat(Slice(sector, 0, bytes), Bytes(512 - bytes, 0xFF));
            return flag ? Cat(shown, group) : Cat(Swapped(shown), Swapped(group));
        };
        const Bytes unlocked = Map({{8060, kR + 4}}, kR), locked = Map({{8010, 8189}}, kR);
        Bytes partition = Cat(Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00});
        partition = Cat(partition, {1, 0, 0, 0, 0x21, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0});
        const Bytes erased(528, 0xFF);
        const struct {
            u32 k, page;
            Bytes a, b;
        } cases[] = {
            {2, 0, half(Header("ULOCKPCH", kR + 3), 512), erased},
            {2, 1, half(unlocked, 512), half(unlocked, 4)},
            {4, 0, half(Header("LOCKPCHD", 8191), 512), half(partition, 512)},
            {4, 1, half(locked, 512), half(locked, 4)},
        };
        ImagePageInfo w = Window(kN, 6);
        for (const auto& c : cases) {
            ExpectHalves(Page(s.get(), kN + c.k, c.page, w)[0], c.a, c.b,
                         "flag " + std::to_string(flag) + ", control block " + std::to_string(c.k) + ", page " +
                             std::to_string(c.page));
        }
        BadBlockMgr::DATA_MODE_E mode;
        for (const auto& kp : {std::pair<u32, u32>{3, 0}, {5, 1}, {2, 2}}) {
            EXPECT_TRUE(Erased(Page(s.get(), kN + kp.first, kp.second, w, &mode)[0], 0, 2112));
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        }
    }
}

}  // namespace
