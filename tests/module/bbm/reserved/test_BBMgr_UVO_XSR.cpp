#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/codes/XsrEcc.h"
#include "bbm/schemes/reserved/BBMgr_UVO_XSR.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using namespace gbbmtest;
using testsupport::ExpectHostError;

namespace {

constexpr u32 kXsr = 0xAC;
// This device: R = 8100, A = 92 (up to the device's end), S = 4000, four boot blocks: N = 8100.
constexpr u32 kR = 8100, kA = 92, kS = 4000, kB = 4, kN = 8100;

class XsrTest : public GbbmTest {
protected:
    void Configure() override {
        host.SetFeature("Unlocked area: Start block", kS);
        host.SetFeature("RBA area: Start block", kR);
        host.SetFeature("RBA area: Number of blocks", kA);
        host.SetFeature("BootCode SizeBlock", kB);
        host.SetFeature("Partition Table Format start size", 0);
        PartitionsClear();
        Partitions(3);
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, 1);
    }
    // Partitions 1 to n: ID p, Attribute 0x10 + p, Start 0x40000 p, Length 0x20000.
    void Partitions(u32 n) {
        for (u32 p = 1; p <= n; ++p) PartitionSet(p, 0x10 + p, 0x40000 * p, 0x20000);
    }
};

TEST_F(XsrTest, ThePartitionListEndsAtTheFirstMissingKey) {
    const struct {
        const char* name;
        u32 present;        // partitions with all four keys
        const char* extra;  // one more key of the next partition
        u32 count;
        std::vector<std::string> lines;
    } cases[] = {
        {"three",
         3,
         nullptr,
         3,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   13, Start = C0000, m_Length = 20000, \n"}},
        {"a partition cut short",
         1,
         "Attribute",
         1,
         {"Partition info number is 1 \n",
          "Last partition info = 1, ID =    1, Attribute =   11, Start = 40000, m_Length = 20000, \n"}},
        {"none: nothing to show",
         0,
         nullptr,
         0,
         {"Partition info number is 0 \n",
          "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"}},
        {"all 31: no line", 31, nullptr, 31, {}},
    };
    for (const auto& c : cases) {
        Fresh();
        sim::DebugChannel::Clear();
        PartitionsClear();
        Partitions(c.present);
        if (c.extra) {
            host.SetFeature(PartitionKey(c.present + 1, "ID"), 99);
            host.SetFeature(PartitionKey(c.present + 1, c.extra), 99);
        }
        const size_t mark = host.EventLog().size() + 1;  // past the scheme's name
        SchemePtr s = Start(kXsr);
        const std::vector<std::string> log = LogSince(mark);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.end() - 2), c.lines) << c.name;
        EXPECT_EQ(s->PartitionCountGet(), c.count) << c.name;
        EXPECT_TRUE(sim::DebugChannel::Contains("m_partition_num = " + std::to_string(c.count) + "\n")) << c.name;
    }
    // Every other missing key still ends the job.
    Fresh();
    host.ClearFeature("BootCode SizeBlock");
    EXPECT_EQ(ExpectHostError([&] { Start(kXsr); }).Text(), "Missing parameter: BootCode SizeBlock");
}

TEST_F(XsrTest, RefusesALayoutItsControlBlocksAndImageCannotShare) {
    const struct {
        const char* name;
        std::map<std::string, u32> set;
        u32 imageBlocks;
        const char* text;  // null: accepted
    } cases[] = {
        {"image over the device", {}, 8193, "Image blks exceed device blks"},
        {"RBA past the device", {{"RBA area: Start block", 8101}}, 8192, "RBA area exceeds device size."},
        {"unlocked area in the boot area",
         {{"Unlocked area: Start block", 7}},
         8192,
         "Start of second partition is below UBA start"},
        {"unlocked area from block 8", {{"Unlocked area: Start block", 8}}, 8192, nullptr},
        {"unlocked area at the RBA",
         {{"Unlocked area: Start block", kR}},
         8192,
         "Start of second partition overlaps with RBA area"},
        {"boot code over the boot area",
         {{"BootCode SizeBlock", 8}},
         8192,
         "bootloader block size overlaps with XSR area"},
        {"boot code of 7 blocks", {{"BootCode SizeBlock", 7}}, 8192, nullptr},
        // The image laid up to I - A would reach into an RBA that ends before the device does.
        {"RBA short of the end", {{"RBA area: Start block", 8000}}, 8192, "Image blks overlap RBA area"},
        {"image below boot area and RBA", {}, kA + 7, "Image blks below UBA start plus RBA size"},
        {"RBA smaller than six",
         {{"RBA area: Number of blocks", 5}, {"RBA area: Start block", 8187}},
         8192,
         "RBA area: Number of blocks is below the control blocks of the scheme (6)"},
    };
    for (const auto& c : cases) {
        Fresh();
        params.imageBlocks = c.imageBlocks;
        for (const auto& f : c.set) host.SetFeature(f.first, f.second);
        host.SetFeature("Bad block handling type", kXsr);
        SchemePtr s(static_cast<BBMgr_GBBMCore*>(BadBlockMgr::Construct(&params, nullptr)));
        if (!c.text) {
            EXPECT_NO_THROW(s->Initialize()) << c.name;
            continue;
        }
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(e.File(), "..\\BBMgr_UVO_XSR") << c.name;
    }
}

TEST_F(XsrTest, TheBootCodeSkipsBadBlocksOfTheBootLoaderArea) {
    host.SetFeature("BootCode SizeBlock", 5);
    SchemePtr s = Start(kXsr);
    const auto& log = host.EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "m_usRBAStartNo=8100, m_usRBABlkAmount=92 m_dwBootLoaderBlks = 5"),
              log.end());
    // The boot area past the boot code, and everything past the control blocks, is not programmed.
    for (u32 b : {5u, 7u, kN + 6, 8191u}) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    for (u32 b : {kN, kN + 5}) EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    EXPECT_EQ(s->NumBlocksProgGet(), kN + 6);
    EXPECT_EQ(s->NumBlocksReadGet(), kN + 6);

    // Socket 0: four bad boot blocks, one more than the three spare ones; socket 1: three.
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), {{{1, 2, 3, 4}, {2, 3, 6}, {}, {}}}, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "There are too many bad blocks in BootLoader Area on the device need:4 blocks of padding on "
                         "DUT4 \n"}));
    EXPECT_EQ(FailedMasksSince(), (std::vector<u8>{0x1}));
    const u32 boot[8][4] = {{kNoBlock, 0, 0, 0},        {kNoBlock, 1, 1, 1},       {kNoBlock, 4, 2, 2},
                            {kNoBlock, 5, 3, 3},        {kNoBlock, 7, 4, 4},       {kNoBlock, kNoBlock, 5, 5},
                            {kNoBlock, kNoBlock, 6, 6}, {kNoBlock, kNoBlock, 7, 7}};
    for (u32 b = 0; b < 8; ++b)
        EXPECT_EQ(Translate(s.get(), b), (std::array<u32, 4>{boot[b][0], boot[b][1], boot[b][2], boot[b][3]})) << b;
    EXPECT_EQ(Translate(s.get(), 8)[1], 8u);
}

TEST_F(XsrTest, UserAreaBadBlocksAreReplacedAndMappedFromBlock8On) {
    SchemePtr s = Start(kXsr);
    // A boot block, a locked and an unlocked block, one in the RBA and the top block.
    const std::vector<u32> bad = {3, 100, 5000, kR + 1, 8191};
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, bad, {}}}));
    const u32 ctl[6] = {kR, kR + 2, kR + 3, kR + 4, 8190, 8189};
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(s->ControlBlockGet(k, 2), ctl[k]) << k;
        EXPECT_EQ(Translate(s.get(), kN + k)[2], ctl[k]) << k;
    }
    EXPECT_EQ(Translate(s.get(), 100), (std::array<u32, 4>{100, 100, 8188, 100}));
    EXPECT_EQ(Translate(s.get(), 5000), (std::array<u32, 4>{5000, 5000, kR + 5, 5000}));
    EXPECT_EQ(ExpectHostError([&] { Translate(s.get(), kN + 6); }).Code(), ERR_BLOCK_RANGE);
    const u8* locked = s->ControlPageGet(4, 2);
    const u8* unlocked = s->ControlPageGet(3, 2);
    EXPECT_EQ(Bytes(locked, locked + 12), Cat(Map({{100, 8188}}, kR), Bytes(4, 0xFF)));
    EXPECT_EQ(Bytes(unlocked, unlocked + 12), Cat(Map({{5000, kR + 5}}, kR), Bytes(4, 0xFF)));
    EXPECT_TRUE(sim::DebugChannel::Contains(" m_first_UPCB_blk[2] = 8103 m_first_LPCB_blk[2] = 8190\n"));
}

// This device's pages: the header and map sectors with the XSR code, taken before the byte swap;
// LPCB#1 carries the partition page behind its header, UPCB#1 the empty map behind its map.
TEST_F(XsrTest, LargeControlPagesCarryTheXsrCodeOfTheirSectors) {
    for (int flag : {1, 0}) {
        Fresh();
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, flag);
        // Start and Length in bytes: 0x40000 bytes are 2 blocks of 64 x 2048 main bytes.
        host.SetFeature("Partition Table Format start size", 1);
        SchemePtr s = Start(kXsr);
        EXPECT_FALSE(PowerUp(s.get(), {{{100, 5000}, {}, {}, {}}}));
        auto half = [&](const Bytes& sector) {
            Bytes group = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            XsrEcc::GetECC(sector.data(), &group[8], 2);
            return flag ? Cat(sector, group) : Cat(Swapped(sector), Swapped(group));
        };
        auto sector = [](const Bytes& head) { return Cat(head, Bytes(512 - head.size(), 0xFF)); };
        Bytes partition = Cat(Text("XSRPARTI"), {0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00});
        for (u32 p = 1; p <= 3; ++p) {
            const Bytes r(16, 0);
            partition = Cat(partition, r);
            Le32Store(&partition[partition.size() - 16], p);
            Le32Store(&partition[partition.size() - 12], 0x10 + p);
            Le32Store(&partition[partition.size() - 8], 2 * p);
            Le32Store(&partition[partition.size() - 4], 1);
        }
        const Bytes erased = Bytes(528, 0xFF);
        const struct {
            u32 k, page;
            Bytes a, b;  // sector and group of each half
        } cases[] = {
            {2, 0, half(sector(Header("ULOCKPCH", kR + 3))), erased},
            {2, 1, half(sector(Map({{5000, kR + 4}}, kR))), half(sector(Map({}, kR)))},
            {4, 0, half(sector(Header("LOCKPCHD", 8190))), half(sector(partition))},
            {4, 1, half(sector(Map({{100, 8189}}, kR))), half(sector(Map({}, kR)))},
        };
        ImagePageInfo w = Window(kN, 6);
        for (const auto& c : cases) {
            ExpectHalves(Page(s.get(), kN + c.k, c.page, w)[0], c.a, c.b,
                         "flag " + std::to_string(flag) + ", control block " + std::to_string(c.k) + ", page " +
                             std::to_string(c.page));
        }
        BadBlockMgr::DATA_MODE_E mode;
        EXPECT_TRUE(Erased(Page(s.get(), kN, 0, w, &mode)[0], 0, 2112));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
        for (const auto& kp : {std::pair<u32, u32>{3, 0}, {5, 1}, {2, 2}, {4, 63}}) {
            EXPECT_TRUE(Erased(Page(s.get(), kN + kp.first, kp.second, w, &mode)[1], 0, 2112));
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        }
    }
}

TEST_F(XsrTest, SmallPagesRepeatTheirSectorOnA16BitBus) {
    for (u8 width : {8, 16}) {
        Fresh();
        Geometry(2048, 512, 16, width, 32);
        host.SetFeature("RBA area: Start block", 1990);
        host.SetFeature("RBA area: Number of blocks", 58);
        host.SetFeature("Unlocked area: Start block", 1000);
        SchemePtr s = Start(kXsr);
        EXPECT_FALSE(PowerUp(s.get(), {{{100}, {}, {}, {}}}));
        const u32 n = 1990;
        const u32 main = width == 8 ? 512 : 1024;
        ImagePageInfo w = Window(n, 6);
        auto page = [&](u32 k, u32 pg) { return Page(s.get(), n + k, pg, w)[0]; };
        const Bytes upcb = Header("ULOCKPCH", 1993), lpcb = Header("LOCKPCHD", 2046);
        const Bytes locked = Map({{100, 2045}}, 1990);
        const Bytes partition = Cat(Text("XSRPARTI"), {0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00});
        if (width == 8) {
            // Pages as built: headers in 0-1, the partition page in 2-3 of LPCB#1, maps from 4.
            EXPECT_EQ(Slice(page(2, 1), 0, 20), upcb);
            EXPECT_TRUE(Erased(page(2, 3), 0, 528));
            EXPECT_EQ(Slice(page(4, 2), 0, 16), partition);
            const Bytes map = page(4, 4);
            EXPECT_EQ(Slice(map, 0, 8), locked);
            // The locked map's spare carries no page address.
            EXPECT_EQ(Slice(map, 512, 3), (Bytes{0xFE, 0xFF, 0xFF}));
            EXPECT_EQ(Slice(page(2, 4), 512, 3), (Bytes{0xC2, 0xF8, 0x00}));  // 1990 x 32 + 2
        } else {
            // Each page's sector 0 repeated in sector 1; pages 4 on erased; bytes 5 and 21 of the
            // spare 0xFE.
            const struct {
                u32 k, pg;
                Bytes head;
            } held[] = {{2, 0, upcb}, {2, 2, Map({}, 1990)}, {4, 0, lpcb}, {4, 1, partition}, {4, 3, locked}};
            for (const auto& h : held) {
                const Bytes p = page(h.k, h.pg);
                for (u32 c = 0; c < 2; ++c) EXPECT_EQ(Slice(p, 512 * c, h.head.size()), h.head) << h.k << "/" << h.pg;
                Bytes spare(32, 0xFF);
                spare[5] = spare[21] = 0xFE;
                EXPECT_EQ(Slice(p, main, 32), spare);
            }
            EXPECT_TRUE(Erased(page(2, 1), 0, 1056));
            BadBlockMgr::DATA_MODE_E mode;
            EXPECT_TRUE(Erased(Page(s.get(), n + 4, 4, w, &mode)[0], 0, 1056));
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
        }
    }
}

}  // namespace
