// The boot-table skip schemes: "Skip with HLW" (0x54) on a test-only 8-bit device, "Skip_MX31"
// (0x86) on this device and "Skip_MX51" (0xB1) on a test-only 4096 + 224-byte device. Each
// socket's boot-table pages are worked out here from the format: the block numbers as that
// socket's bad blocks move them, the counts, and the sector codes recomputed with the shared
// codes (whose own vectors are tested with the codes).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/schemes/bbt/BBMgr_Skip_HLW.h"
#include "bbm/schemes/bbt/BBMgr_Skip_MX31.h"
#include "bbm/schemes/bbt/BBMgr_Skip_MX51.h"
#include "byteorder.h"
#include "module/bbm/bbt/BbtFixture.h"

using testsupport::ExpectHostError;

namespace bbttest {
namespace {

using skipvariant::Blocks;
using skipvariant::Layout;

using tablepages::BootTable;

// Record n set to (flag, block).
BootTable Records(std::vector<std::pair<u32, std::pair<u32, u32>>> set, u32 field52 = 0) {
    // Records that set doesn't list keep BootTable's own defaults, and where a number occurs twice
    // the later entry wins.
    BootTable t;
    t.field52 = field52;
    for (const auto& r : set) t.records[r.first] = r.second;
    return t;
}
u32 RecordAt(u32 n, u32 shift) { return tablepages::RecordAt(n, shift); }
u32 Forward(const std::vector<u32>& bad, u32 b) { return tablepages::SkipPlace(bad, b); }

// ---- Skip with HLW ------------------------------------------------------------------------

class HlwTest : public BbtTest {
protected:
    void SetUp() override {
        BbtTest::SetUp();
        Use(kLargePage8);
    }
    static constexpr u32 kD = 1024;
    static constexpr u32 kN = 1004;  // the image's blocks less the 20 bad blocks allowed

    std::vector<u8> Expected(const std::vector<u8>& page, const std::vector<u32>& bad) const {
        return tablepages::HlwPage(page, bad, kD);
    }
};

TEST_F(HlwTest, IsBuiltUnderItsNameAndRefusesOtherGeometries) {
    ExpectIdentity({0x54, "Skip with HLW", typeid(BBMgr_Skip_HLW), "BBMgr_Skip_HLW: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(0x54);
    EXPECT_EQ(s->NumBlocksProgGet(), kN);
    EXPECT_EQ(s->NumBlocksReadGet(), kN - 4) << "the boot blocks are not read back";
    ASSERT_TRUE(s->HasSpecialBBmark());
    const u16* t = s->GetSpecialBBmark();
    EXPECT_EQ((std::vector<u16>{t[0], t[1], t[53], t[54]}), (std::vector<u16>{3, 0, 3, 15}));
    // The scheme goes before the refused starts below, because their check for zero outstanding
    // allocations would also count whatever a live scheme still holds.
    s.reset();

    const struct {
        Geometry g;
        const char* text;
    } refused[] = {
        {kThisDevice, "device data width specified niether 16 nor 8!?"},
        {skipvariant::kSmallPage8, "Skip with HLW needs pages of 2048 + 64 bytes, not 512 + 16"},
    };
    for (const auto& r : refused) {
        Use(r.g);
        const ProgApiError e = ExpectHostError([&] { Start(0x54); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), r.text);
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
}

// Image blocks 1000 to 1003 are placed from the top of the device and the rest by skipping forward
// from block 0. On socket 0, with 1020 and 1023 bad, the four highest good blocks are 1022, 1021,
// 1019 and 1018, so in rising order image block 1000 gets 1018 and 1003 gets 1022.
TEST_F(HlwTest, TheTopFourImageBlocksGoOnTheTopGoodBlocks) {
    // Socket 0 as in the format's own example; socket 2 loses block 0 and leaves the job.
    const Layout bad = {{{1020, 1023}, {3, 4, 10, 700, 1022}, {0, 9}, Blocks(2, 20, 3)}};
    SchemePtr s = Start(0x54);
    // PowerUp returns false even though socket 2 fails; the loss shows in the translations, where
    // that socket gets kNone.
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(Placement(s.get(), 0, kN - 4, 4), (std::vector<u32>{1018, 1019, 1021, 1022}));
    for (u32 sk : {0u, 1u, 3u}) {
        // Block 999 (kN - 5) is the last one placed by forward skipping. On socket 1, block 400
        // has 3, 4 and 10 bad below it and lands on 403, while 999 also passes 700 and lands on
        // 1003.
        for (u32 b : {0u, 1u, 400u, kN - 5})
            EXPECT_EQ(Translate(s.get(), b)[sk], Forward(bad[sk], b)) << "socket " << sk << " block " << b;
        // d counts down from the top on both sides: on socket 1, where 1022 is bad, image block
        // 1003 (d = 1) goes on 1023 and 1002 (d = 2) on 1021.
        for (u32 d = 1; d <= 4; ++d) EXPECT_EQ(Translate(s.get(), kN - d)[sk], TopGood(bad[sk], kD, d)) << sk;
    }
    EXPECT_EQ(Translate(s.get(), 5)[2], kNone);
    EXPECT_EQ(Translate(s.get(), kN - 1)[2], kNone);
    // Block 1004 is the first number past the image. Even a working socket gets kNone for it, and
    // no error is raised.
    EXPECT_EQ(Translate(s.get(), kN)[1], kNone);
}

TEST_F(HlwTest, PageZeroOfEachTopBlockIsRebuiltPerSocket) {
    WindowMake(kN - 4, 4);
    // Records 5, 9, 9: only the first increasing run (records 0 and 1) counts from block 0.
    const BootTable a = Records({{0, {0, 5}}, {1, {0, 9}}, {2, {0, 9}}, {3, {0, 100}}, {15, {0, kD - 1}}}, 7);
    // Fifteen increasing records: 0 to 13 count from block 0, 14 keeps its number.
    BootTable b;
    b.field52 = 300;
    // The records name blocks 10, 30, 50 and so on up to 290, so the run never stops rising and
    // its length is limited by the record number alone.
    for (u32 n = 0; n < 15; ++n) b.records[n] = {0, 10 + 20 * n};
    b.records[15] = {0, kD - 3};
    tablepages::BootTableWrite(WinPage(kN - 4, 0), a, 16);
    for (u32 blk = kN - 3; blk < kN; ++blk) tablepages::BootTableWrite(WinPage(blk, 0), b, 16);
    WindowSet();
    const Layout bad = {{{}, {3, 4, 10, 700, 1023}, {0}, Blocks(2, 20, 3)}};
    SchemePtr s = Start(0x54);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    for (u32 blk = kN - 4; blk < kN; ++blk) {
        const Page p = PageGet(s.get(), blk, 0);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.data[2], nullptr) << "a failed socket gets nothing";
        for (u32 sk : {0u, 1u, 3u})
            EXPECT_BYTES(PageBytesOf(p, sk), Expected(WinPageBytes(blk, 0), bad[sk])) << "block " << blk << " socket " << sk;
    }
    // Without bad blocks only the count and the codes differ from the image.
    const std::vector<u8> got = PageBytesOf(PageGet(s.get(), kN - 3, 0), 0);
    const std::vector<u8> was = WinPageBytes(kN - 3, 0);
    for (u32 k = 0; k < got.size(); ++k) {
        // The 2112-byte page consists of four sectors of 512 + 16 bytes. The codes sit at 518 to
        // 520 of each 528-byte sector, so in the second sector at 1046 to 1048; bytes 68 to 71
        // hold the count. A difference at any other offset means the rebuild damaged image data.
        const bool mayDiffer = (k >= 68 && k < 72) || (k % 528 >= 518 && k % 528 < 521);
        EXPECT_TRUE(got[k] == was[k] || mayDiffer) << "byte " << k;
    }
    EXPECT_EQ(PageGet(s.get(), kN - 1, 1).mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(FailedMasks(), std::vector<u8>{0x4}) << "only the base check's";
}

// Only image block 1000 receives a table, so its page builds normally, while page 0 of block 1002
// has no signature and fails every socket of the job. Socket 3 is outside the job (mask 0x7),
// which is why no 0x8 appears among the failures.
TEST_F(HlwTest, APageWithoutTheBootTableFailsEachSocketOnceAndIsNotWritten) {
    WindowMake(kN - 4, 4);
    tablepages::BootTableWrite(WinPage(kN - 4, 0), Records({{0, {0, 1}}, {15, {0, 1020}}}), 16);
    WindowSet();
    host.SetSocketsInJob(0x7);
    SchemePtr s = Start(0x54);
    EXPECT_FALSE(PowerUp(s.get(), Layout{}));
    EXPECT_EQ(PageBytesOf(PageGet(s.get(), kN - 4, 0), 1).size(), static_cast<size_t>(PageBytes()));
    // The second pass asks for the same page again. The data stay null, but the list of failures
    // must still hold one entry per socket.
    for (int pass = 0; pass < 2; ++pass) {
        const Page p = PageGet(s.get(), kN - 2, 0);
        EXPECT_EQ(p.data, (std::array<u8*, 4>{nullptr, nullptr, nullptr, nullptr}));
    }
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x1, 0x2, 0x4}));
    EXPECT_EQ(LastLog(), "Wrong HLW Signature in data file: image block 1002 page 0 on Skt2");
}

// The range check happens when the page is built, so Start and PowerUp both succeed and the error
// arrives with PageGet. Skip_MX31 differs: its Start already refuses such a record.
TEST_F(HlwTest, ARecordOutsideTheDeviceIsRefused) {
    WindowMake(kN - 4, 4);
    tablepages::BootTableWrite(WinPage(kN - 1, 0), Records({{0, {0, 3}}, {1, {0, 5000}}, {15, {0, 1020}}}), 16);
    WindowSet();
    SchemePtr s = Start(0x54);
    EXPECT_FALSE(PowerUp(s.get(), Layout{}));
    const ProgApiError e = ExpectHostError([&] { PageGet(s.get(), kN - 1, 0); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "HLW boot table record names block 5000, outside the device (1024 blocks)");
}

// ---- Skip_MX31 and Skip_MX51 -----------------------------------------------------------------

struct BootForm {
    // The handling type, the number of pages from page 0 of each boot block that are rebuilt per
    // socket, and the distance in bytes by which records behind sector 0's spare lie past their
    // table offset. With a shift of 26, record 9's block number moves from 536 to 562.
    u32 id;
    u32 areaPages;
    u32 shift;
};
const BootForm kMx31 = {0x86, 8, 16};
const BootForm kMx51 = {0xB1, 4, 26};

// Shared by both schemes: BootForm carries what differs between them, and D() and B() follow the
// geometry in use, so the same checks run on either device.
class BootTableTest : public BbtTest {
protected:
    u32 D() const { return params.devBlocks; }
    u32 B() const { return params.blkBadMax; }
    // A window over blocks first .. D - 1 with the boot table in page 0 of image block D - 4.
    void BootImage(const BootForm& f, const BootTable& t, u32 first) {
        WindowMake(first, D() - first);
        // The table goes into image block D - 4 alone. ExpectBootPages expects all four top blocks
        // to carry the area derived from it, so the other three need no table of their own.
        tablepages::BootTableWrite(WinPage(D() - 4, 0), t, f.shift);
        WindowSet();
    }
    u32 Placed(const std::vector<u32>& bad, u32 b) const { return tablepages::BootPlaced(bad, D(), B(), b); }
    // The boot area of a socket, from the image's pages of image block D - 4.
    std::vector<u8> Area(const BootForm& f, const std::vector<u32>& bad) {
        std::vector<u8> a;
        for (u32 p = 0; p < f.areaPages; ++p) {
            const std::vector<u8> page = WinPageBytes(D() - 4, p);
            a.insert(a.end(), page.begin(), page.end());
        }
        return tablepages::BootArea(a, f.id == kMx51.id, bad, D(), B());
    }
    // Every page of the boot area of every top block as each socket gets it.
    void ExpectBootPages(BadBlockMgr* s, const BootForm& f, const Layout& bad, u8 failed) {
        for (u32 sk = 0; sk < 4; ++sk) {
            // The bit of a failed socket leaves want empty, which the page loop takes as the sign
            // to skip the byte comparison; the page mode is still checked for it.
            const std::vector<u8> want = failed & (1u << sk) ? std::vector<u8>{} : Area(f, bad[sk]);
            for (u32 blk = D() - 4; blk < D(); ++blk)
                for (u32 p = 0; p < f.areaPages; ++p) {
                    const Page got = PageGet(s, blk, p);
                    // A failed ASSERT leaves only this helper, and the calling test carries on
                    // after it.
                    ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                    if (want.empty()) continue;  // never written: its blocks translate to none
                    const std::vector<u8> page(want.begin() + p * PageBytes(), want.begin() + (p + 1) * PageBytes());
                    EXPECT_BYTES(PageBytesOf(got, sk), page) << "socket " << sk << " block " << blk << " page " << p;
                }
            // D - B - 5 is the last image block below the reserve: 8192 - 160 - 5 = 8027 on this
            // device, 999 on the MX51 one. The two blocks from D - 4 up check the placement from
            // the top.
            for (u32 b : {0u, 1u, 700u, D() - B() - 5, D() - 4, D() - 1})
                EXPECT_EQ(Translate(s, b)[sk], failed & (1u << sk) ? kNone : Placed(bad[sk], b)) << sk << " " << b;
        }
        EXPECT_EQ(PageGet(s, D() - 1, f.areaPages).mode, BadBlockMgr::DATA_MODE_IMAGE) << "pages past the boot area";
    }
    static BootTable Mx31Table() {
        BootTable t;
        t.field52 = 12345;
        for (u32 n = 0; n < 16; ++n) t.records[n] = {0xFF, 7 + n};
        // Unused records keep their numbers; record 9 lies behind sector 0's spare; record 10
        // names a block the skip never places.
        t.records[0] = {0, 3};
        t.records[1] = {0, 100};
        t.records[9] = {0, 7000};
        t.records[10] = {0, 8100};
        t.records[14] = {0, 8000};
        t.records[15] = {0, 8191};
        return t;
    }
};

TEST_F(BootTableTest, Mx31IsBuiltUnderItsNameAndSelectsTheBootBlocks) {
    BootImage(kMx31, Mx31Table(), 8188);
    ExpectIdentity({0x86, "Skip_MX31", typeid(BBMgr_Skip_MX31), "BBMgr_Skip_MX31: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    // The range ends just below D - B - 4 = 8192 - 160 - 4 = 8028. Blocks 8028 to 8187 stay
    // unselected, although the block counts below still span the whole device.
    EXPECT_EQ(Selected(), (Ranges{{0, 8027}, {8188, 8191}}));
    SchemePtr s = Start(0x86);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(s->NumBlocksReadGet(), 8192u);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
}

TEST_F(BootTableTest, Mx31GivesEachSocketItsOwnBootArea) {
    // The window starts two blocks below the boot blocks so that block 8187 has an image page for
    // the check that its page 0 isn't rebuilt.
    BootImage(kMx31, Mx31Table(), 8186);
    // None; scattered with two bad top blocks; block 0 bad; the allowed number.
    const Layout bad = {{{}, {3, 4, 10, 700, 8190, 8191}, {0, 9}, Blocks(2, 160, 3)}};
    SchemePtr s = Start(0x86);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    ExpectBootPages(s.get(), kMx31, bad, 0x4);
    // Field 52 of the full socket names the block the skip gives image block 8028.
    EXPECT_EQ(Le32Load(PageGet(s.get(), 8188, 0).data[3] + 52), 8188u);
    EXPECT_EQ(PageGet(s.get(), 8187, 0).mode, BadBlockMgr::DATA_MODE_IMAGE);

    // The next device set starts from the image's boot area again (socket 2 stays failed).
    const Layout none{};
    // Starting again from the image matters: moving numbers already moved for the previous set
    // would shift them twice.
    EXPECT_FALSE(PowerUp(s.get(), none));
    ExpectBootPages(s.get(), kMx31, none, 0x4);
}

TEST_F(BootTableTest, Mx31RefusesWhatItCannotTrust) {
    const struct {
        const char* name;
        std::function<void()> setup;
        u32 code;
        u16 line;
        std::string text;
    } cases[] = {
        {"no signature", [&] {
             WinPage(8188, 0)[0] = 0xB0;
             WindowSet();
         }, ERR_BLOCK_RANGE,
         436, ""},
        {"small work space", [&] { host.SetWorkSpaceSize(5 * 16896 - 1); }, ERR_WORKSPACE_SIZE, 52,
         "Work Space not large enough, check Database !!!"},
        {"record past the device",
         [&] {
             // The block number is the little-endian word 8 bytes into a record. 8192 is the first
             // value outside 0 to 8191, so this tests the exact limit.
             Le32Store(WinPage(8188, 0) + RecordAt(3, 16) + 8, 8192);
             WindowSet();
         },
         ERR_ALGO_JOB, 70, "HLW boot table record 3 names block 8192, outside the device (8192 blocks)"},
        {"no boot area", [&] { host.SetImage(std::vector<u8>(2112), 0); }, ERR_ALGO_JOB, 59,
         "The image does not hold the boot area (pages 0 to 7 of image block 8188)"},
    };
    for (const auto& c : cases) {
        BootTable t = Mx31Table();
        // Mx31Table leaves record 3 unused. Putting it in use lets the out-of-range case overwrite
        // a record that counts.
        t.records[3] = {0, 11};
        BootImage(kMx31, t, 8188);
        // The work space size outlives a case, so it is reset before each setup; otherwise the
        // case that shrinks it would also decide the ones after it. That case stops one byte short
        // of 5 * 16896, where 16896 is one boot area of 8 pages of 2112 bytes.
        host.SetWorkSpaceSize(sim::SimHost::kDefaultWorkSpaceBytes);
        c.setup();
        const ProgApiError e = ExpectHostError([&] { Start(0x86); });
        EXPECT_EQ(e.Code(), c.code) << c.name;
        EXPECT_EQ(e.Line(), c.line) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(host.OutstandingAllocations(), 0u) << c.name;
    }
    // The large-page mark offset needs a 2048-word main area.
    host.SetFeature("Bad Block Marker Offset", 1);
    // Construct itself refuses this setting, before Initialize is reached. It comes after the loop
    // because it would stop the cases there as well.
    const ProgApiError e = ExpectHostError([&] { SchemePtr s(BadBlockMgr::Construct(&params, nullptr)); });
    EXPECT_EQ(e.Line(), 176);
    EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
}

// Runs the shared boot-area checks with D = 1024 and B = 20, so the boot blocks are 1020 to 1023
// and the reserve starts at image block 1000. The geometry is set after the base SetUp so that it
// is the one in force.
class Mx51Test : public BootTableTest {
protected:
    void SetUp() override {
        BootTableTest::SetUp();
        Use(kMx51Page);
    }
    // Lies between image block 1000 and the boot blocks, so a window from here to the device's end
    // holds both the BADT page and the boot area.
    static constexpr u32 kBadt = 1010;
    // The BADT block is the one named last before records that name block 0.
    static BootTable Table() {
        BootTable t;
        t.field52 = 1;
        for (u32 n = 0; n < 9; ++n) t.records[n] = {0xFF, n + 1};
        t.records[0] = {0, 5};
        t.records[9] = {0, 900};
        t.records[10] = {0, kBadt};
        for (u32 n = 11; n < 15; ++n) t.records[n] = {0xFF, 0};
        t.records[15] = {0, 1023};
        return t;
    }
    void BadtImage() {
        BootImage(kMx51, Table(), kBadt);
        const u8 sig[4] = {0x42, 0x41, 0x44, 0x54};
        std::memcpy(WinPage(kBadt, 0), sig, 4);
        // BootImage has already set the window, but the page has changed since, so it is set
        // again.
        WindowSet();
    }
    std::vector<u8> Badt(const std::vector<u32>& bad) { return tablepages::BadtPage(WinPageBytes(kBadt, 0), bad); }
};

TEST_F(Mx51Test, IsBuiltUnderItsNameAndRefusesThisDevice) {
    BadtImage();
    ExpectIdentity({0xB1, "Skip_MX51", typeid(BBMgr_Skip_MX51), "BBMgr_Skip_MX51: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    // Only the blocks between image block D - B - 4 and the boot blocks are deselected.
    EXPECT_EQ(Selected(), (Ranges{{0, 1000}, {1020, 1023}}));
    SchemePtr s = Start(0xB1);
    EXPECT_EQ(static_cast<BBMgr_Skip_MX51*>(s.get())->BadtBlockGet(), kBadt);
    ASSERT_TRUE(s->HasSpecialBBmark());
    EXPECT_EQ((std::vector<u16>{s->GetSpecialBBmark()[0], s->GetSpecialBBmark()[5], s->GetSpecialBBmark()[199]}),
              (std::vector<u16>{3, 0, 15}));
    s.reset();

    Use(kThisDevice);
    const ProgApiError e = ExpectHostError([&] { Start(0xB1); });
    EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE);
    EXPECT_EQ(e.Line(), 511);
    EXPECT_EQ(e.Text(), "");
    host.SetFeature("Bad Block Marker Offset", 2);
    EXPECT_EQ(ExpectHostError([&] { SchemePtr t(BadBlockMgr::Construct(&params, nullptr)); }).Line(), 232);
}

TEST_F(Mx51Test, TheRecordsNameTheBadtBlock) {
    // In the second case 9 stands before the first 0 and 6 before the next, so 6 wins. In the
    // first, the second 0 follows another 0 and names nothing, which leaves 9.
    const struct {
        std::vector<u32> blocks;
        u32 badt;
    } cases[] = {
        {{7, 9, 0, 0}, 9},
        {{7, 9, 0, 4, 6, 0}, 6},  // the last block named before a 0 wins
        {{7, 9, 11}, BBMgr_Skip_MX51::kNoBadtBlock},
    };
    for (const auto& c : cases) {
        BootTable t;
        // The filler is 1 because a 0 would itself end a run: in the third case it would make 11
        // the BADT block. All flags are 0xFF, so the search goes by block numbers and not by
        // whether a record is in use.
        for (u32 n = 0; n < 16; ++n) t.records[n] = {0xFF, n < c.blocks.size() ? c.blocks[n] : 1};
        // The window holds only the boot blocks, so Start finds the number without needing the
        // BADT page itself.
        BootImage(kMx51, t, 1020);
        SchemePtr s = Start(0xB1);
        EXPECT_EQ(static_cast<BBMgr_Skip_MX51*>(s.get())->BadtBlockGet(), c.badt);
    }
}

TEST_F(Mx51Test, BootAreaAndBadtPageFollowEachSocket) {
    BadtImage();
    // Socket 2 loses block 0; socket 3, with the allowed 20, would have image block 1000 (which
    // the host programs) on its lowest boot block, and is failed for it.
    const Layout bad = {{{}, {10, 20, 30, 1022}, {0}, Blocks(2, 20)}};
    SchemePtr s = Start(0xB1);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    // 1000 + 20 = 1020 is where socket 3's boot blocks begin. Hence mask 0x8, next to 0x4 for
    // socket 2's bad block 0.
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x4, 0x8}));
    // The log numbers sockets downwards from 4, so index 3 appears as Skt1 and index 1 as Skt3.
    EXPECT_EQ(LastLog(), "Bad blocks push image block 1000 past the blocks below the table blocks on Skt1");
    ExpectBootPages(s.get(), kMx51, bad, 0xC);
    // Record 9 lies 26 bytes behind its table offset, at 562.
    EXPECT_EQ(Le32Load(PageGet(s.get(), 1021, 0).data[1] + 562), Forward(bad[1], 900));

    const Page p = PageGet(s.get(), kBadt, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(p.data[0], WinPage(kBadt, 0)) << "a socket without bad blocks gets the image's page";
    const std::vector<u8> one = PageBytesOf(p, 1);
    // From byte 4 on come the count and then the bad blocks in rising order, each as a
    // little-endian 32-bit word: 4, 10, 20, 30 and 1022 (0x3FE).
    EXPECT_EQ(std::vector<u8>(one.begin() + 4, one.begin() + 24),
              (std::vector<u8>{4, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 0xFE, 0x03, 0, 0}));
    EXPECT_BYTES(one, Badt(bad[1]));
    EXPECT_EQ(p.data[2], nullptr);
    EXPECT_EQ(p.data[3], nullptr);
    EXPECT_EQ(PageGet(s.get(), kBadt, 1).mode, BadBlockMgr::DATA_MODE_IMAGE);
}

TEST_F(Mx51Test, OneFewerThanTheLimitStillBoots) {
    BadtImage();
    const Layout bad = {{Blocks(2, 19), {}, {}, {}}};
    SchemePtr s = Start(0xB1);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_TRUE(host.Failures().empty());
    // 1000 + 19 = 1019 is the last block below the boot blocks, so nothing collides and the socket
    // stays in the job.
    EXPECT_EQ(Translate(s.get(), 1000)[0], 1019u);
    EXPECT_EQ(Translate(s.get(), 1020)[0], 1020u);
    EXPECT_BYTES(PageBytesOf(PageGet(s.get(), kBadt, 0), 0), Badt(bad[0]));
}

// Sockets 0 and 2 have no bad blocks and receive the image's page untouched, so its broken letters
// go unnoticed there. Sockets 1 and 3 need the page rebuilt, and that is where the letters are
// checked.
TEST_F(Mx51Test, ABadtPageWithoutItsLettersFailsItsSocketOnce) {
    BadtImage();
    WinPage(kBadt, 0)[2] = 'X';
    WindowSet();
    const Layout bad = {{{}, {10}, {}, {7, 8}}};
    SchemePtr s = Start(0xB1);
    EXPECT_FALSE(PowerUp(s.get(), bad));
    for (int pass = 0; pass < 2; ++pass) {
        const Page p = PageGet(s.get(), kBadt, 0);
        EXPECT_EQ(p.data[0], WinPage(kBadt, 0));
        EXPECT_EQ(p.data[1], nullptr);
        EXPECT_EQ(p.data[2], WinPage(kBadt, 0));
        EXPECT_EQ(p.data[3], nullptr);
    }
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x2, 0x8}));
    EXPECT_EQ(LogFrom(host.EventLog().size() - 2),
              (std::vector<std::string>{"BBT Signature is not correct in SKT3", "BBT Signature is not correct in SKT1"}));
}

TEST_F(Mx51Test, TheImageAndTheMarkSettingsAreChecked) {
    BadtImage();
    WinPage(1020, 0)[3] = 0x41;
    WindowSet();
    const ProgApiError e = ExpectHostError([&] { Start(0xB1); });
    EXPECT_EQ(e.Line(), 486);
    EXPECT_EQ(host.EventLog().back(), "Wrong HLW Signature in data file");

    // Rebuilds the image with an intact table, so that the next refusal can come only from the
    // mark settings.
    BadtImage();
    host.SetFeature("Special BB Mark Valid", 1);
    host.SetFeature("Bad Block Marker Offset", 199);
    EXPECT_EQ(ExpectHostError([&] { Start(0xB1); }).Text(),
              "Bad Block Marker Offset 199 is outside the spare area (words 0 to 198)");
    // The setting selects an entry of the special mark table, which becomes BBMARK_LOW_AND;
    // GetBadBlockMarkOffset reports 183 and not the 3 given here.
    host.SetFeature("Bad Block Marker Offset", 3);
    SchemePtr s = Start(0xB1);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 183u);
    EXPECT_EQ(s->GetSpecialBBmark()[3], BBMARK_LOW_AND);
}

}  // namespace
}  // namespace bbttest
