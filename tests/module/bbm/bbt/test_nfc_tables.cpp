// The i.MX controller table schemes: "Generic MPF NFC_IMX_ECC & BBT" (0xAD) and "Generic MPF NFC
// BBT ECC" (0xDC): partition checks, placement with the table partition, the table pages byte
// for byte, the pre-programmed block, and the table-style scan reading tables back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/schemes/bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "bbm/schemes/bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "byteorder.h"
#include "module/bbm/bbt/BbtFixture.h"

using testsupport::ExpectHostError;

namespace bbttest {
namespace {

using skipvariant::Layout;

constexpr u32 kImxEcc = 0xAD;
constexpr u32 kImx35 = 0xDC;
const u8 kPlaceholder[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};

class NfcTableTest : public BbtTest {
protected:
    u32 D() const { return params.devBlocks; }
    // The partitions given, then the unused ones as these schemes want them (Start and End
    // 0xFFFFFFFF).
    void Keys(std::vector<Part> parts) {
        while (parts.size() < 16) parts.push_back({kUnused, kUnused, 0});
        QmpSet(parts);
    }
    // Partition 1 of data, partition 2 the table partition of the device's top `top` blocks.
    void TwoParts(u32 top, u32 length) { Keys({{0, 99, 90}, {D() - top, D() - 1, length}}); }
    // A window over the top blocks whose image page 0 of the last block carries the placeholder.
    void TopWindow(u32 blocks) {
        WindowMake(D() - blocks, blocks);
        std::memcpy(WinPage(D() - 1, 0) + 512, kPlaceholder, sizeof kPlaceholder);
        WindowSet();
    }
    // What the scan reads from a device page: the bus words of the page bytes (high byte first).
    std::vector<u16> Words(const std::vector<u8>& page) const {
        std::vector<u16> w(params.mainWords + params.spareWords);
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = params.dataWidth == 16 ? Be16Load(&page[2 * k]) : page[k];
        return w;
    }
    // One table scan over the four pages, socket s reading pages[s][i] (empty: erased).
    int Scan(BadBlockMgr* s, const std::array<std::array<std::vector<u8>, 4>, 4>& pages, std::vector<u8>* info) {
        EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
        for (int i = 0; i < 4; ++i) {
            std::array<std::vector<u16>, 4> words;
            u16* bufs[4];
            for (u32 k = 0; k < 4; ++k) {
                const std::vector<u8> page = pages[k][i].empty() ? std::vector<u8>(PageBytes(), 0xFF) : pages[k][i];
                words[k] = Words(page);
                bufs[k] = words[k].data();
            }
            EXPECT_EQ(s->BB_TableAnalyzeResult(i, bufs), 1);
        }
        info->assign(params.devBlocks, 0);
        return s->BB_GetBadBlockInfo(info->data());
    }
};

TEST_F(NfcTableTest, BothAreBuiltUnderTheirNamesWithTheControllersMarkTable) {
    TwoParts(4, 4);
    ExpectIdentity({kImxEcc, "Generic MPF NFC_IMX_ECC & BBT", typeid(BBMgr_GMPF_NFC_IMX_ECC_BBT),
                    "BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    EXPECT_EQ(Selected(), (Ranges{{0, 89}, {8188, 8191}}));
    ExpectIdentity({kImx35, "Generic MPF NFC BBT ECC", typeid(BBMgr_GMPF_NFC_IMX35_BBT),
                    "BBMgr_GMPF_NFC_IMX35_BBT: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    for (u32 id : {kImxEcc, kImx35}) {
        SchemePtr s = Start(id);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const u16* t = s->GetSpecialBBmark();
        EXPECT_EQ((std::vector<u16>{t[0], t[5], t[63]}), (std::vector<u16>{BBMARK_WORD_AND, 0, BBMARK_END}));
        EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
        EXPECT_EQ(s->BB_TableGetNumPages(), 4);
        EXPECT_EQ(s->GetNumBlocksPreProg(), 1u);
        int blk = 0, page = 9;
        EXPECT_EQ(s->BB_TableQueryPage(3, blk, page), 1);
        EXPECT_EQ(std::make_pair(blk, page), std::make_pair(8191, 0));
        EXPECT_EQ(s->BB_TableQueryPage(4, blk, page), 0);
        EXPECT_EQ(ExpectHostError([&] { Translate(s.get(), 8192); }).Text(), "Wrong Block # Passed In");
    }
}

TEST_F(NfcTableTest, PartitionsAreCheckedInTheSchemesOrder) {
    const struct {
        const char* name;
        std::vector<Part> parts;
        u32 id;
        std::string text;
    } cases[] = {
        {"a gap", {{0, 9, 5}, {kUnused, kUnused, 0}, {20, 29, 5}}, kImxEcc, "Partition overlap."},
        {"a gap (i.MX35)", {{0, 9, 5}, {kUnused, kUnused, 0}, {20, 29, 5}}, kImx35, "Partition overlap."},
        {"unused with an End", {{0, 9, 5}, {kUnused, 0, 0}}, kImxEcc, "Partition Start address exceeds end address."},
        {"overlap", {{0, 9, 5}, {9, 29, 5}}, kImxEcc, "Partition overlap."},
        {"ends before it starts", {{10, 9, 0}}, kImx35, "Partition Start address exceeds end address."},
        {"longer than itself", {{0, 9, 11}}, kImx35, "Partition length exceeds partition size."},
        {"past the device", {{0, 8193, 5}}, kImxEcc, "Partition End Address exceeds device size."},
    };
    for (const auto& c : cases) {
        Keys(c.parts);
        const ProgApiError e = ExpectHostError([&] { Start(c.id); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(host.OutstandingAllocations(), 0u) << c.name;
    }
    Use(skipvariant::kSmallPage8);
    Keys({{0, 9, 5}});
    EXPECT_EQ(ExpectHostError([&] { Start(kImxEcc); }).Text(),
              "The controller's table page needs a main area of 2048 bytes, not 512");
}

TEST_F(NfcTableTest, ImxEccTablePagesCarryEachSocketsBadBlocks) {
    TwoParts(4, 4);
    TopWindow(4);
    // None; scattered; block 0 bad; one whose state the table cannot hold.
    const Layout bad = {{{}, {5, 1000, 2047}, {0}, {5, 2048}}};
    SchemePtr s = Start(kImxEcc);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x4, 0x8}));
    EXPECT_EQ(LastLog(), "Bad block 2048 on DUT1 cannot be recorded in the bad block table \n");
    const Page p = PageGet(s.get(), D() - 1, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (u32 sk : {0u, 1u})
        EXPECT_BYTES(PageBytesOf(p, sk), tablepages::ImxTablePage(WinPageBytes(D() - 1, 0), bad[sk], 2)) << "socket " << sk;
    // In the target's byte order the codes follow the signature: bytes 518 .. 522 of the sector.
    const std::vector<u8> none = PageBytesOf(p, 0);
    EXPECT_EQ(std::vector<u8>(none.begin() + 512, none.begin() + 518), (std::vector<u8>{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    EXPECT_EQ(PageGet(s.get(), D() - 1, 1).mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(PageGet(s.get(), D() - 2, 0).mode, BadBlockMgr::DATA_MODE_IMAGE);
    // Pre-programmed: the table block, where each socket has it.
    u32 phys[4] = {};
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 8191u);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{8191, 8191, kNone, kNone}));
    EXPECT_EQ(LastLog(), "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 8191 ");
    EXPECT_EQ(Placement(s.get(), 1, 4, 3), (std::vector<u32>{4, 6, 7}));
    EXPECT_EQ(Translate(s.get(), 150), std::vector<u32>(4, kNone)) << "outside every partition";

    WinPage(D() - 1, 0)[512] = 'b';
    WindowSet();
    EXPECT_EQ(ExpectHostError([&] { PageGet(s.get(), D() - 1, 0); }).Text(), "Bbt0 Signature not found in image.bin");
    EXPECT_EQ(LastLog(), "BB-TABLE not found in image.bin - 0");
}

// The table partition's data reach the device's last block, so a bad block in it leaves the
// reserve test short; one without data whose blocks are all bad has no room for the table.
TEST_F(NfcTableTest, TheTablePartitionHoldsTheTableOrFailsTheSocket) {
    Use(kLargePage8);
    Keys({{0, 99, 90}, {1020, 1023, 4}});
    SchemePtr s = Start(kImxEcc);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {1021}, {}, {}}}));
    EXPECT_EQ(LastLog(), "Not enough blocks in partition 1 on DUT3 \n");
    EXPECT_EQ(Placement(s.get(), 0, 1020, 4), (std::vector<u32>{1020, 1021, 1022, 1023}));

    Keys({{0, 99, 90}, {1022, 1023, 0}});
    s = Start(kImxEcc);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {}, {1022, 1023}, {}}}));
    EXPECT_EQ(LastLog(), "Too many bad (2) blocks in partition 1 on DUT2");
    EXPECT_EQ(host.Failures().back().address, 2u);
    EXPECT_EQ(host.Failures().back().data, 0x4444);
}

// i.MX35 programs its table partition from the top: a bad top block moves both tables down,
// and the other blocks stay where they are while they are good and hold no table.
TEST_F(NfcTableTest, Imx35TablesGoOnTheTopGoodBlocksOfTheirPartition) {
    Use(kLargePage8);
    Keys({{0, 99, 90}, {1016, 1023, 2}});
    SchemePtr s = Start(kImx35);
    EXPECT_EQ(Selected(), (Ranges{{0, 89}, {1022, 1023}}));
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1023}, {1021}, {}, {}}}));
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(Translate(s.get(), 1023), (std::vector<u32>{1022, 1023, 1023, 1023}));
    EXPECT_EQ(Translate(s.get(), 1022), (std::vector<u32>{1021, 1022, 1022, 1022}));
    EXPECT_EQ(Translate(s.get(), 1021), (std::vector<u32>{kNone, kNone, 1021, 1021})) << "a table's block, or bad";
    EXPECT_EQ(Translate(s.get(), 1017), (std::vector<u32>{1017, 1017, 1017, 1017}));
    EXPECT_TRUE(Logged("Mapped socket: 4  BB/PP-table blocks to: 1022 "));

    // With four blocks of data, socket 3's image block 1021 has no place beside its tables.
    Keys({{0, 99, 90}, {1016, 1023, 4}});
    s = Start(kImx35);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {}, {}, {1023}}}));
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x8});
    EXPECT_TRUE(Logged("Image block 1021 cannot be placed on DUT1 \n"));
}

TEST_F(NfcTableTest, TheScanReadsEachSocketsOwnTable) {
    TwoParts(4, 4);
    host.SetFeature("Debug Messages in Eventlog", 2);
    TopWindow(4);
    SchemePtr s = Start(kImxEcc);
    const std::vector<u8> image = WinPageBytes(D() - 1, 0);
    // Tables in different pages of the four; socket 2's lists block 8189, the one it is read from.
    std::array<std::array<std::vector<u8>, 4>, 4> pages{};
    pages[0][3] = tablepages::ImxTablePage(image, {7, 100}, 2);
    pages[1][2] = tablepages::ImxTablePage(image, {}, 2);
    pages[2][1] = tablepages::ImxTablePage(image, {1, 2047}, 2);
    pages[3][3] = tablepages::ImxTablePage(image, {7, 9}, 2);
    // A valid signature with a state past the table (the code bytes) must not count.
    std::vector<u8> info;
    EXPECT_EQ(Scan(s.get(), pages, &info), 1);
    EXPECT_EQ(info[7], 0x9);
    EXPECT_EQ(info[9], 0x8);
    EXPECT_EQ(info[100], 0x1);
    EXPECT_EQ(info[1], 0x4);
    EXPECT_EQ(info[2047], 0x4);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), static_cast<long>(info.size()) - 5);
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_TRUE(Logged("BB-Signature found in device: 2  block: 8189  index: 1"));

    // A table that lists the block it lies in records that block as bad, at any debug level.
    pages = {};
    pages[0][2] = tablepages::ImxTablePage(image, {8190 % 2048}, 2);
    std::vector<u8> own = tablepages::ImxTablePage(image, {}, 2);
    for (u32 k = 0; k < 4; ++k) pages[k][3] = own;
    host.SetFeature("Debug Messages in Eventlog", 0);
    EXPECT_EQ(Scan(s.get(), pages, &info), 1);
    EXPECT_EQ(info[8190 % 2048], 0x1);

    // The next device set: socket 3 is fresh while the others carry tables.
    pages = {};
    for (u32 k = 0; k < 3; ++k) pages[k][3] = own;
    EXPECT_EQ(Scan(s.get(), pages, &info), 1);
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].mask, 0x8);
    EXPECT_EQ(host.Failures()[0].address, 0x4242u);
    EXPECT_EQ(LastLog(), "Fresh and Reprogram devices are mixed 3");
    // A set without any table: the scan cannot tell, and the algorithm falls back.
    pages = {};
    EXPECT_EQ(Scan(s.get(), pages, &info), 0);
}

TEST_F(NfcTableTest, Imx35TablesFollowTheControllersSectors) {
    Use(kLargePage8);
    Keys({{0, 99, 90}, {1020, 1023, 4}});
    WindowMake(1020, 4);
    SchemePtr s = Start(kImx35);
    EXPECT_FALSE(PowerUp(s.get(), Layout{}));
    const std::vector<u8> main = PageBytesOf(PageGet(s.get(), 1023, 0), 0);
    EXPECT_EQ(std::vector<u8>(main.begin() + 512, main.begin() + 528),
              (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(std::count(main.begin(), main.end(), 0xFF), static_cast<long>(main.size()) - 14);
    EXPECT_TRUE(Logged("ecc-SanityChk C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), 1022, 0), 1), tablepages::Imx35TablePage({}, true, 1, 2112));

    // This device: 16-bit, states of blocks 2048 .. 4095 in sector 1.
    Use(kThisDevice);
    Keys({{0, 99, 90}, {8184, 8191, 8}});
    WindowMake(8190, 2);
    s = Start(kImx35);
    const Layout bad = {{{2047, 2048, 4095}, {5}, {4096}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x4});
    for (bool mirror : {false, true}) {
        const Page p = PageGet(s.get(), mirror ? 8190 : 8191, 0);
        for (u32 sk : {0u, 1u, 3u})
            EXPECT_BYTES(PageBytesOf(p, sk), tablepages::Imx35TablePage(bad[sk], mirror, 2, 2112)) << sk << " " << mirror;
    }
    const std::vector<u8> t = PageBytesOf(PageGet(s.get(), 8191, 0), 0);
    EXPECT_EQ(t[510], 0x3F) << "block 2047, bits 6-7 of byte 511 as the target reads it";
    EXPECT_EQ(t[529], 0xFC) << "block 2048, bits 0-1 of byte 528";
    EXPECT_EQ(t[518], 0xC8) << "the empty table's first code byte, swapped in";
    // The main table block is pre-programmed; its mirror is programmed in the pass.
    u32 phys[4] = {};
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 8191u);
    EXPECT_EQ(LastLog(), "PreProgram (BB-table) Block # 8191 ");
}

TEST_F(NfcTableTest, Imx35CanTakeItsTablesFromTheImage) {
    Use(kLargePage8);
    Keys({{0, 99, 90}, {1012, 1023, 4}});
    host.SetFeature("BBT Enabled", 1);
    SchemePtr s = Start(kImx35);
    EXPECT_EQ(Selected(), (Ranges{{0, 89}, {1012, 1015}})) << "from the partition's bottom";
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1013}, {}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 1012, 4), (std::vector<u32>{1012, 1014, 1015, 1016})) << "skipped like the rest";
    WindowMake(1023, 1);
    EXPECT_EQ(PageGet(s.get(), 1023, 0).mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(LastLog(), "PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 1");

    host.SetFeature("BBT Enabled", 2);
    EXPECT_EQ(ExpectHostError([&] { Start(kImx35); }).Text(),
              "BBT Enabled = 2: must be 0 (the table built here) or 1 (from the image)");
}

TEST_F(NfcTableTest, Imx35ReadsOnlyAMainTableBack) {
    Keys({{0, 99, 90}, {8184, 8191, 8}});
    SchemePtr s = Start(kImx35);
    std::array<std::array<std::vector<u8>, 4>, 4> pages{};
    for (u32 k = 0; k < 4; ++k) pages[k][2] = tablepages::Imx35TablePage({3000}, true, 2, 2112);
    std::vector<u8> info;
    EXPECT_EQ(Scan(s.get(), pages, &info), 0) << "a mirror alone says nothing";
    for (u32 k = 0; k < 4; ++k) pages[k][3] = tablepages::Imx35TablePage({k, 3000 + k}, false, 2, 2112);
    EXPECT_EQ(Scan(s.get(), pages, &info), 1);
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(info[k], 1u << k);
        EXPECT_EQ(info[3000 + k], 1u << k);
    }
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), static_cast<long>(info.size()) - 8);
}

}  // namespace
}  // namespace bbttest
