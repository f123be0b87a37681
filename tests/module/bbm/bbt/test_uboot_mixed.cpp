// "Multiple Partition Uboot" (0xB8) on a test-only 8-bit device of 2048 + 64-byte pages, and
// "Mixed style Multiple Partition" (0x9C): placement, the table pages byte for byte, and how
// each finds the bad blocks of a device (the page check; the BBMAP copies read back).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/codes/ReedSolomon10.h"
#include "bbm/schemes/bbt/BBMgr_MPF_Uboot.h"
#include "bbm/schemes/bbt/BBMgr_MixedStyleMPF.h"
#include "byteorder.h"
#include "module/bbm/bbt/BbtFixture.h"

using testsupport::ExpectHostError;

namespace bbttest {
namespace {

using skipvariant::Layout;

constexpr u32 kUboot = 0xB8;
constexpr u32 kMixed = 0x9C;

// ---- Multiple Partition Uboot -----------------------------------------------------------------

class UbootTest : public BbtTest {
protected:
    void SetUp() override {
        BbtTest::SetUp();
        Use(kLargePage8);
    }
};

TEST_F(UbootTest, IsBuiltUnderItsNameAndRefusesOtherGeometries) {
    QmpSet({{0, 99, 90}, {100, 1019, 500}});
    ExpectIdentity({kUboot, "Multiple Partition Uboot", typeid(BBMgr_MPF_Uboot),
                    "BBMgr_MPF_Uboot: dtor\nBBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    EXPECT_EQ(Selected(), (Ranges{{0, 89}, {100, 599}, {1022, 1023}}));
    SchemePtr s = Start(kUboot);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(s->BB_MarkGetNumPages(5), 1);
    s.reset();
    const struct {
        Geometry g;
        std::string text;
    } refused[] = {
        {kThisDevice, "Multiple Partition Uboot needs an 8-bit bus and pages of 2048 + 64 bytes, not a 16-bit bus and 2048 + 64 bytes"},
        {{8196, 8196, 64, 20, 2048, 64, 8}, "Bad block manager does not support creating tables larger than 1 page."},
    };
    for (const auto& r : refused) {
        Use(r.g);
        EXPECT_EQ(ExpectHostError([&] { Start(kUboot); }).Text(), r.text);
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
    Use({8195, 8195, 64, 20, 2048, 64, 8});
    EXPECT_NO_THROW(Start(kUboot));
}

TEST_F(UbootTest, TableBlocksHoldEachSocketsTablesInTheControllersSectors) {
    QmpSet({{0, 99, 90}, {100, 1019, 500}});
    WindowMake(1022, 2);
    // None; scattered; block 0 bad; a bad block among the last four (no table there).
    const Layout bad = {{{}, {4, 5, 700}, {0}, {1021}}};
    SchemePtr s = Start(kUboot);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x4, 0x8}));
    EXPECT_EQ(host.Failures().back().op, AlgorithmTypes::BAD_BLOCK_CHECK);
    EXPECT_EQ(host.Failures().back().data, 0);
    EXPECT_EQ(LastLog(), "Device failed due to bad block in table area: skt:3 blkNum:1021");
    for (bool mirror : {false, true}) {
        const u32 blk = mirror ? 1022 : 1023;
        const Page p = PageGet(s.get(), blk, 0);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (u32 sk : {0u, 1u})
            EXPECT_BYTES(PageBytesOf(p, sk), tablepages::UbootTablePage(bad[sk], mirror)) << sk << " " << mirror;
        EXPECT_EQ(Translate(s.get(), blk), (std::vector<u32>{blk, blk, kNone, kNone}));
        const Page rest = PageGet(s.get(), blk, 1);
        EXPECT_EQ(rest.mode, BadBlockMgr::DATA_MODE_IMAGE);
        EXPECT_EQ(std::vector<u8>(rest.data[0], rest.data[0] + PageBytes()), std::vector<u8>(PageBytes(), 0xFF));
    }
    const std::vector<u8> main = PageBytesOf(PageGet(s.get(), 1023, 0), 0);
    EXPECT_EQ(std::vector<u8>(main.begin() + 512, main.begin() + 528),
              (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(std::count(main.begin() + 528, main.end(), 0xFF), 2112 - 528) << "sectors 1 to 3 erased";
}

TEST_F(UbootTest, NoPartitionReachesTheTableBlocks) {
    QmpSet({{0, 99, 90}, {1000, 1023, 22}});
    SchemePtr s = Start(kUboot);
    // Socket 1's bad block would push image block 1021 onto table block 1022.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {1005}, {}, {}}}));
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x2});
    EXPECT_EQ(LastLog(), "Image block 1021 cannot be placed on DUT3 \n");
    EXPECT_EQ(Translate(s.get(), 1021)[0], 1021u);
}

// A block is bad where all three places show a mark: the table's signature sits on byte 512 and
// sector 3's data on byte 2048 of the blocks the scheme programs.
TEST_F(UbootTest, ThePageCheckTakesAMarkInAllThreePlaces) {
    QmpSet({{0, 99, 90}});
    SchemePtr s = Start(kUboot);
    std::vector<u16> data(PageBytes()), mask(PageBytes());
    int page = -1;
    EXPECT_EQ(s->BB_MarkQueryPage(0, 7, page, data.data(), mask.data()), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(std::count(data.begin(), data.end(), 0x00FF), PageBytes());
    // The low byte of each mark place is compared against 0xFF; the rest is not analysed.
    std::vector<u32> compared;
    for (u32 k = 0; k < mask.size(); ++k) {
        if (mask[k] == 0xFF00) compared.push_back(k);
        EXPECT_TRUE(mask[k] == 0xFF00 || mask[k] == 0x00FF) << k;
    }
    EXPECT_EQ(compared, (std::vector<u32>{512, 517, 2048}));

    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    const struct {
        u32 blk;
        u16 at512, at517, at2048;
    } marks[] = {{3, 0, 0, 0x1}, {4, 0x7, 0x6, 0xE}, {5, 0x8, 0x8, 0x8}, {6, 0xF, 0xF, 0}};
    for (const auto& m : marks) {
        std::vector<u16> result(PageBytes(), 0xF);
        result[512] = m.at512;
        result[517] = m.at517;
        result[2048] = m.at2048;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, static_cast<int>(m.blk), result.data()), 0);
    }
    std::vector<u8> info(params.devBlocks, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    EXPECT_EQ((std::vector<u8>{info[3], info[4], info[5], info[6]}), (std::vector<u8>{0x0, 0x6, 0x8, 0x0}));
}

// ---- Mixed style Multiple Partition ---------------------------------------------------------

class MixedTest : public BbtTest {
protected:
    void SetUp() override {
        BbtTest::SetUp();
        host.SetJob(JOB_OP_VERIFY_READ, 0);  // block 0 and the BBMAP keep their turns
    }
    struct Mixed {
        u32 start, end, length;
        std::optional<u32> style, attribute, maxBB;
    };
    void Keys(const std::vector<Mixed>& parts) {
        for (u32 n = 1; n <= 16; ++n)
            for (const char* k : {"Start", "End", "Length", "Style", "Attribute", "maxBB"})
                host.ClearFeature("QMP Partition " + std::to_string(n) + " " + k);
        for (u32 j = 0; j < parts.size(); ++j) {
            const std::string n = "QMP Partition " + std::to_string(j + 1) + " ";
            host.SetFeature(n + "Start", parts[j].start);
            host.SetFeature(n + "End", parts[j].end);
            host.SetFeature(n + "Length", parts[j].length);
            if (parts[j].style) host.SetFeature(n + "Style", *parts[j].style);
            if (parts[j].attribute) host.SetFeature(n + "Attribute", *parts[j].attribute);
            if (parts[j].maxBB) host.SetFeature(n + "maxBB", *parts[j].maxBB);
        }
    }
    BBMgr_MixedStyleMPF* M(const SchemePtr& s) { return static_cast<BBMgr_MixedStyleMPF*>(s.get()); }
};

TEST_F(MixedTest, StylesAndLimitsComeFromTheKeysOrTheAttribute) {
    Keys({{0, 9, 5, {}, 0x00050083u, {}},
          {10, 19, 5, {}, {}, {}},
          {20, 29, 5, 0u, 0x00020081u, {}},
          {30, 39, 5, 3u, {}, {}},
          {40, 49, 5, 2u, {}, 7u},
          {50, 59, 5, {}, 0xFFFF00FFu, {}}});
    ExpectIdentity({kMixed, "Mixed style Multiple Partition", typeid(BBMgr_MixedStyleMPF),
                    "BBMgr_MixedStyleMPF: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kMixed);
    const struct {
        u32 style, maxBB;
        bool noPadding;
    } want[] = {{3, 5, true}, {1, 5, false}, {0, 2, false}, {3, 8, false}, {2, 7, false}, {1, 5, false}};
    for (u32 j = 0; j < 6; ++j) {
        const auto& p = M(s)->PartitionGet(j);
        EXPECT_EQ(p.style, want[j].style) << j;
        EXPECT_EQ(p.maxBB, want[j].maxBB) << j;
        EXPECT_EQ(p.noPadding, want[j].noPadding) << j;
    }
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_TRUE(s->BBMDisturbBlankCheck());
    EXPECT_EQ(s->BB_TableGetNumPages(), 5) << "one page a copy on this device, the first BBMAP partition's five";

    Keys({{0, 9, 5, 1u, {}, {}}, {10, 19, 5, {}, {}, {}}});
    s = Start(kMixed);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_FALSE(s->BBMDisturbBlankCheck());
}

TEST_F(MixedTest, EachStylePlacesItsBlocks) {
    Keys({{0, 9, 6, 0u, {}, {}}, {10, 49, 30, 1u, {}, {}}, {100, 199, 10, 2u, {}, {}}, {200, 209, 2, 3u, {}, {}}});
    SchemePtr s = Start(kMixed);
    EXPECT_EQ(Selected(), (Ranges{{0, 5}, {10, 39}, {190, 201}}));
    EXPECT_EQ(M(s)->BbmapBlockGet(), 201u);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{3, 12, 199, 201}, {}, {}, {}}}));
    // In place, a bad block left out; skipped; from the top downward; in place.
    EXPECT_EQ(Placement(s.get(), 0, 2, 3), (std::vector<u32>{2, kNone, 4}));
    EXPECT_EQ(Placement(s.get(), 0, 11, 3), (std::vector<u32>{11, 13, 14}));
    EXPECT_EQ(Placement(s.get(), 0, 196, 4), (std::vector<u32>{195, 196, 197, 198}));
    EXPECT_EQ(Placement(s.get(), 0, 200, 2), (std::vector<u32>{200, kNone}));
    EXPECT_EQ(Translate(s.get(), 60), std::vector<u32>(4, kNone)) << "in no partition";
    WindowMake(0, 4);
    const Page p = PageGet(s.get(), 3, 0);
    EXPECT_EQ(p.data[0], nullptr);
    EXPECT_EQ(p.data[1], WinPage(3, 0));
}

TEST_F(MixedTest, APartitionWithoutItsReserveMovesTheOthersInTheImage) {
    Keys({{0, 9, 5, {}, 0x80u | 1u, {}}, {10, 19, 5, 1u, {}, {}}});
    SchemePtr s = Start(kMixed);
    EXPECT_EQ(M(s)->PartitionGet(1).dataFileStart, 5u);
    EXPECT_EQ(M(s)->FindPartition(7), 1u);
    EXPECT_EQ(Selected(), (Ranges{{0, 9}})) << "image blocks 5 to 9 are partition 2's";
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{11}, {}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 5, 5), (std::vector<u32>{10, 12, 13, 14, 15}));
}

TEST_F(MixedTest, AProgramJobProgramsTheBbmapFirstInBlock0sTurn) {
    Keys({{0, 9, 5, 1u, {}, {}}, {20, 21, 2, 3u, {}, {}}});
    WindowMake(0, 22);
    SchemePtr s = Start(kMixed);
    EXPECT_FALSE(PowerUp(s.get(), Layout{}));
    for (u32 op : {JOB_OP_PROGRAM, JOB_OP_PROGRAM_VERIFY, JOB_OP_VERIFY_READ}) {
        host.SetJob(op, 0);
        const bool swap = op != JOB_OP_VERIFY_READ;
        EXPECT_EQ(Translate(s.get(), 0)[0], swap ? 21u : 0u) << op;
        EXPECT_EQ(Translate(s.get(), 21)[0], swap ? 0u : 21u) << op;
        const Page p = PageGet(s.get(), 0, 5);
        EXPECT_BYTES(PageBytesOf(p, 0), WinPageBytes(swap ? 21 : 0, 5)) << op;
        // A Read walks the same turns: what block 0's turn reads from the device is the BBMAP
        // block's data, and it goes back to the BBMAP block's place, and the other way round.
        for (u32 blk : {0u, 21u}) {
            u8* buf = nullptr;
            s->PageDataGetRead(blk, 5, buf, win);
            EXPECT_EQ(buf, WinPage(swap ? 21 - blk : blk, 5)) << op << " block " << blk;
        }
    }
    // A window without the other block has no place for what was read: the Read stops, it does
    // not put the BBMAP block's data where block 0's belongs.
    host.SetJob(JOB_OP_PROGRAM, 0);
    WindowMake(0, 16);
    u8* buf = nullptr;
    const ProgApiError e = ExpectHostError([&] { s->PageDataGetRead(0, 5, buf, win); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "A Read in a program job takes image blocks 0 and 21 from each other's place: read them in one "
                        "window, or in a read job");
    EXPECT_EQ(buf, nullptr);
}

TEST_F(MixedTest, BbmapCopiesCarryEachSocketsStates) {
    Keys({{0, 99, 50, 1u, {}, {}}, {200, 201, 2, 3u, {}, {}}, {8190, 8191, 2, 3u, {}, 1u}});
    WindowMake(200, 2);
    const Layout bad = {{{}, {5, 2048, 4097, 8190}, {0}, {100}}};
    SchemePtr s = Start(kMixed);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x4});
    for (u32 sk : {0u, 1u, 3u})
        EXPECT_BYTES(PageBytesOf(PageGet(s.get(), 200, 0), sk),
                     tablepages::MixedTablePage(WinPageBytes(200, 0), bad[sk], 200, 0, 8192, 2048, 2))
            << sk;
    // Page 1 would describe blocks 8192 and up: the image's.
    EXPECT_EQ(PageGet(s.get(), 200, 1).mode, BadBlockMgr::DATA_MODE_IMAGE);
    // The copy in the device's last block says "Bbt0"; in the target's byte order, pairs swapped here.
    WindowMake(8190, 2);
    const std::vector<u8> last = PageBytesOf(PageGet(s.get(), 8191, 0), 0);
    EXPECT_EQ(std::vector<u8>(last.begin() + 514, last.begin() + 518), (std::vector<u8>{0x62, 0x42, 0x30, 0x74}));
    EXPECT_EQ(PageGet(s.get(), 8190, 0).data[1], nullptr) << "socket 1's bad block 8190 gets nothing";
}

TEST_F(MixedTest, TheScanReadsTheCopiesBack) {
    Keys({{0, 99, 50, 1u, {}, {}}, {200, 201, 2, 3u, {}, {}}});
    WindowMake(200, 1);
    SchemePtr s = Start(kMixed);
    std::array<std::vector<u8>, 4> pages;
    for (u32 k = 0; k < 4; ++k) pages[k] = tablepages::MixedTablePage(WinPageBytes(200, 0), {k + 1, 6000 + k}, 200, 0, 8192, 2048, 2);
    // Socket 3's sector 0 code is wrong: nothing from that copy for it.
    pages[3][519] ^= 0x01;
    auto words = [&](const std::vector<u8>& p) {
        std::vector<u16> w(p.size() / 2);
        for (size_t k = 0; k < w.size(); ++k) w[k] = Be16Load(&p[2 * k]);
        return w;
    };
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    for (int i = 0; i < 2; ++i) {
        int blk = 0, page = 0;
        EXPECT_EQ(s->BB_TableQueryPage(i, blk, page), 1);
        EXPECT_EQ(std::make_pair(blk, page), std::make_pair(200 + i, 0));
        std::array<std::vector<u16>, 4> w;
        u16* bufs[4];
        for (u32 k = 0; k < 4; ++k) {
            w[k] = words(i == 0 ? pages[k] : std::vector<u8>(2112, 0xFF));
            bufs[k] = w[k].data();
        }
        EXPECT_EQ(s->BB_TableAnalyzeResult(i, bufs), 1);
    }
    std::vector<u8> info(8192, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0) << "socket 3 has no complete copy";
    host.SetSocketsInJob(0x7);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(info[k + 1], 1u << k);
        EXPECT_EQ(info[6000 + k], 1u << k);
    }
}

TEST_F(MixedTest, TooManyBadBlocksAndBadLayoutsAreRefused) {
    Keys({{0, 9, 5, 1u, {}, 2u}, {10, 19, 5, 0u, {}, {}}});
    SchemePtr s = Start(kMixed);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {1, 2, 3}, {}, {11}}}));
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x2});
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::BAD_BLOCK_CHECK);
    EXPECT_EQ(LastLog(), "There are too many bad blocks(3) in partition#0 on DUT1, only #2 BB allowed\n");
    s.reset();

    const struct {
        std::vector<Mixed> parts;
        std::string text;
    } cases[] = {
        {{{0, 9, 5, 7u, {}, {}}}, "QMP Partition 1 (Start 0, End 9, Length 5, style 7) has a style other than 0 to 3"},
        {{{0, 9, 5, 1u, {}, {}}, {5, 19, 5, 1u, {}, {}}}, "QMP Partition 2 (blocks 5 to 19) overlaps QMP Partition 1 (blocks 0 to 9)"},
        {{{0, 8192, 5, 1u, {}, {}}}, "Partition End Address exceeds device size."},
        {{{0, 9, 12, 1u, {}, {}}}, "QMP Partition 1 (Start 0, End 9, Length 12, style 1) holds more data than blocks"},
    };
    for (const auto& c : cases) {
        Keys(c.parts);
        EXPECT_EQ(ExpectHostError([&] { Start(kMixed); }).Text(), c.text);
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
}

}  // namespace
}  // namespace bbttest
