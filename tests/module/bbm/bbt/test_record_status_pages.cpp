// "Skip MPF WQRD" (0xED): the QMP partitions with per-partition skip, and pages 0 to 3 of image
// block 0 replaced per socket by the bad-block record and the status page, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/schemes/bbt/BBMgr_MPF_WQRD.h"
#include "module/bbm/bbt/BbtFixture.h"

using testsupport::ExpectHostError;

namespace bbttest {
namespace {

using skipvariant::Blocks;
using skipvariant::Layout;

// The fixture writes the partition keys, and the tests start the scheme, power it up with bad
// blocks per socket and read back the block map and the first pages of image block 0. Expected
// pages come from tablepages, and their leading bytes are also spelled out so that an error shared
// with that model would show. Keys fills in an attribute for all 16 partition numbers, so a test
// about a missing key clears it after calling Keys.
class WqrdTest : public BbtTest {
protected:
    void Keys(const std::vector<Part>& parts) {
        QmpSet(parts);
        for (u32 n = 1; n <= 16; ++n) host.SetFeature("QMP Partition " + std::to_string(n) + " Attribute", n);
    }
    std::vector<u8> Record(const std::vector<u32>& bad) const { return tablepages::WqrdRecord(bad, PageBytes(), 2048); }
    std::vector<u8> Status(const std::vector<u32>& bad) const { return tablepages::WqrdStatus(bad, PageBytes(), 2048); }
};

TEST_F(WqrdTest, IsBuiltUnderItsNameAndAlwaysProgramsBlock0) {
    // A part is first block, last block and data length: 2 with length 90 selects 2 to 91, and 100
    // with length 50 selects 100 to 149.
    Keys({{2, 99, 90}, {100, 199, 50}});
    ExpectIdentity({0xED, "Skip MPF WQRD", typeid(BBMgr_MPF_WQRD),
                    "BBMgr_MPF_WQRD: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    // Block 0 although no partition holds it; the data of the partitions; nothing else.
    EXPECT_EQ(Selected(), (Ranges{{0, 0}, {2, 91}, {100, 149}}));
    SchemePtr s = Start(0xED);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {5}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 0), (std::vector<u32>{0, 0, 0, 0})) << "image block 0 on block 0";
    EXPECT_EQ(Translate(s.get(), 5), (std::vector<u32>{5, 6, 5, 5}));
    // Block 1 lies in no partition and, unlike block 0, is given no place on any socket.
    EXPECT_EQ(Translate(s.get(), 1), std::vector<u32>(4, kNone));
}

TEST_F(WqrdTest, RecordAndStatusPagesListEachSocketsBadBlocks) {
    Keys({{0, 199, 30}, {200, 8191, 100}});
    WindowMake(0, 1);
    // None; two high ones; block 0 bad (the socket fails, its pages are still built); the limit.
    const Layout bad = {{{}, {0x0123, 0x0456}, {0, 9}, Blocks(300, 160, 7)}};
    SchemePtr s = Start(0xED);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    // Only socket 2 fails; the list at the limit on socket 3 is still accepted.
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x4});
    for (u32 page = 0; page < 4; ++page) {
        const Page p = PageGet(s.get(), 0, page);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (u32 sk = 0; sk < 4; ++sk)
            EXPECT_BYTES(PageBytesOf(p, sk), page < 3 ? Record(bad[sk]) : Status(bad[sk])) << "page " << page << " socket " << sk;
    }
    const std::vector<u8> none = PageBytesOf(PageGet(s.get(), 0, 0), 0);
    // The count in bytes 4 and 5 is zero, so the two bytes that close the record follow it
    // directly.
    EXPECT_EQ(std::vector<u8>(none.begin(), none.begin() + 9), (std::vector<u8>{0xBA, 0xDD, 0xB1, 0x0C, 0, 0, 0x34, 0xF7, 0xFF}));
    const std::vector<u8> two = PageBytesOf(PageGet(s.get(), 0, 1), 1);
    // After the four signature bytes come the count, 2, and the block numbers, each as two bytes
    // with the high byte first.
    EXPECT_EQ(std::vector<u8>(two.begin() + 4, two.begin() + 10), (std::vector<u8>{0x00, 0x02, 0x01, 0x23, 0x04, 0x56}));
    const std::vector<u8> stat = PageBytesOf(PageGet(s.get(), 0, 3), 0);
    EXPECT_EQ(std::vector<u8>(stat.begin(), stat.begin() + 16),
              (std::vector<u8>{0x53, 0x54, 0x41, 0x54, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    const Page p4 = PageGet(s.get(), 0, 4);
    EXPECT_EQ(p4.mode, BadBlockMgr::DATA_MODE_IMAGE);
    // The pointers are compared, so an image page has to be handed out from the window itself, not
    // as a copy.
    EXPECT_EQ(p4.data[0], WinPage(0, 4));
    // The reserve of partition 1 holds the full socket's bad blocks there.
    EXPECT_EQ(Translate(s.get(), 29)[3], 29u);
    EXPECT_EQ(Translate(s.get(), 200)[3], GoodBlock(bad[3], 0, 200));
}

TEST_F(WqrdTest, KeysAreReadInTheirOrderAndTheWorkSpaceIsChecked) {
    Keys({{0, 99, 90}});
    host.ClearFeature("QMP Partition 1 Attribute");
    host.ClearFeature("QMP Partition 2 Start");
    // Two keys are missing, and the message names the one read first: partition 1 is read through
    // its attribute before partition 2 is begun.
    EXPECT_EQ(ExpectHostError([&] { Start(0xED); }).Text(), "Missing parameter: QMP Partition 1 Attribute");
    // Keys also puts back the cleared entries. Blocks 100 to 199 are 100 blocks, too few for a
    // length of 120.
    Keys({{0, 99, 90}, {100, 199, 120}});
    EXPECT_EQ(ExpectHostError([&] { Start(0xED); }).Text(),
              "QMP Partition 2 Length (120 blocks) exceeds the partition (100 blocks)");
    Keys({{0, 99, 90}});
    // One byte short of eight pages of 2048 + 64 bytes, which pins the exact limit; the partitions
    // are valid again so that this check is reached.
    host.SetWorkSpaceSize(8 * 2112 - 1);
    const ProgApiError e = ExpectHostError([&] { Start(0xED); });
    EXPECT_EQ(e.Code(), ERR_WORKSPACE_SIZE);
    EXPECT_EQ(e.Text(), "Work Space not large enough, check Database !!!");
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
}

}  // namespace
}  // namespace bbttest
