// "BroadCom XOR Remapping" (0x56): the QMP partitions in the processor's XOR-ed window.
#include <gtest/gtest.h>

#include <typeinfo>

#include "bbm/schemes/partition/BBMgr_JX410_Broadcom.h"
#include "module/bbm/partition/PartitionFixture.h"

namespace partitiontest {
namespace {

constexpr u32 kBroadcom = 0x56;
// 128 KiB blocks on an 8-bit bus: 2048-byte pages, 64 a block.
skipvariant::Geometry Blocks128K(u32 blocks) { return {blocks, blocks, 64, 20, 2048, 64, 8}; }

class WindowRemapTest : public PartitionTest {
protected:
    BBMgr_JX410_Broadcom* Window(const SchemePtr& s) { return static_cast<BBMgr_JX410_Broadcom*>(s.get()); }
};

TEST_F(WindowRemapTest, IsBuiltUnderItsNameWithoutAMarkTable) {
    QmpSet({{0, 99, 90}});
    ExpectIdentity({kBroadcom, "BroadCom XOR Remapping", typeid(BBMgr_JX410_Broadcom),
                    "BBMgr_JX410_Broadcom: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kBroadcom);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

// The window of each flash size, worked out from the XOR with 0x1FC00000 and the start offset.
TEST_F(WindowRemapTest, TheWindowDependsOnTheFlashSize) {
    const struct {
        const char* what;
        skipvariant::Geometry geometry;
        u32 offset, windowBlocks;
        std::vector<std::pair<u32, u32>> windowToDevice;
    } cases[] = {
        {"this device, 1 GiB", skipvariant::kThisDevice, 0, 4096, {{0, 4064}, {31, 4095}, {32, 4032}, {4064, 0}}},
        {"128 MiB", Blocks128K(1024), 0x18000000, 4096, {{0, 992}, {31, 1023}, {32, 960}, {64, 928}, {992, 0}}},
        {"256 MiB", Blocks128K(2048), 0x10000000, 4096, {{0, 2016}}},
        {"256 MiB and a block", Blocks128K(2049), 0, 4096, {{0, 4064}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        QmpSet({{0, 9, 5}});
        SchemePtr s = Start(kBroadcom);
        EXPECT_EQ(Window(s)->StartOffsetGet(), c.offset) << c.what;
        EXPECT_EQ(Window(s)->WindowBlocksGet(), c.windowBlocks) << c.what;
        for (const auto& m : c.windowToDevice) {
            EXPECT_EQ(Window(s)->WindowToDevice(m.first), m.second) << c.what << ": window " << m.first;
            EXPECT_EQ(Window(s)->DeviceToWindow(m.second), m.first) << c.what << ": device " << m.second;
        }
    }
}

TEST_F(WindowRemapTest, PartitionsInTheWindowSkipWindowBlocks) {
    // The 128 MiB device: bad device block 992 is window block 0, so window 0 takes window 1.
    Use(Blocks128K(1024));
    QmpSet({{0, 9, 5}});
    SchemePtr s = Start(kBroadcom);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{992}, {993, 994}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 0, 3), (std::vector<u32>{993, 994, 995}));
    EXPECT_EQ(Placement(s.get(), 1, 0, 3), (std::vector<u32>{992, 995, 996}));
    EXPECT_EQ(Placement(s.get(), 2, 8, 3), (std::vector<u32>{1000, 1001, kNone}));
}

// Above the window (this device: from block 4096) a partition is walked in device numbering,
// and its bad blocks are counted there too: device blocks 5000-5010 are eleven bad blocks of
// the partition 5000-5099 with a reserve of ten, although as window blocks they lie elsewhere.
TEST_F(WindowRemapTest, PartitionsAboveTheWindowCountAndSkipDeviceBlocks) {
    QmpSet({{0, 99, 90}, {5000, 5099, 90}});
    SchemePtr s = Start(kBroadcom);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{5001}, skipvariant::Blocks(5000, 11), {4064}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 5000, 3), (std::vector<u32>{5000, 5002, 5003}));
    EXPECT_EQ(Placement(s.get(), 0, 0, 2), (std::vector<u32>{4064, 4065}));
    EXPECT_EQ(Placement(s.get(), 2, 0, 2), (std::vector<u32>{4065, 4066}));
    EXPECT_EQ(LastLog(), "Not enough blocks in partition 1 on DUT3 \n");
    EXPECT_EQ(Placement(s.get(), 1, 0, 2), (std::vector<u32>{kNone, kNone}));
}

}  // namespace
}  // namespace partitiontest
