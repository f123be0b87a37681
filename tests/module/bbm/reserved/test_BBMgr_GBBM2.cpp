#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/schemes/reserved/BBMgr_GBBM2.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using namespace gbbmtest;
using testsupport::ExpectHostError;

namespace {

constexpr u32 kGbbm2 = 0x21;
// This device: D = 8192; U = 8000, R = 8176, A = 16, S = 8020: N = 176, 13 bad blocks allowed.
constexpr u32 kU = 8000, kR = 8176, kA = 16, kS = 8020, kN = 176;

class Gbbm2Test : public GbbmTest {
protected:
    void Configure() override {
        Layout4(kU, kR, kA, kS);
        host.SetFeature("OS: Start block", 0);
        host.SetFeature("OS: Number of blocks", 0);
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, 1);
    }
};

TEST_F(Gbbm2Test, ReadsItsLayoutInOrderAndSelectsItsThreeControlBlocks) {
    const u32 commits = host.BlockFlagCommits();
    SchemePtr s = Start(kGbbm2);
    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"Bad blocking scheme = Samsung GBBM2",
                                                         "m_usRBAStartNo=8176, m_usRBABlkAmount=16",
                                                         "m_usUBAStartNo=8000", "m_UnlockedAreaStartBlk=8020"}));
    EXPECT_EQ(s->ImageBlocksPlacedGet(), kN);
    EXPECT_EQ(s->NumBlocksProgGet(), kN + 3);
    EXPECT_EQ(s->NumBlocksReadGet(), kN);
    for (u32 b : {kN, kN + 1, kN + 2}) {
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_ERASE, b)) << b;
    }
    EXPECT_EQ(host.BlockFlagCommits(), commits + 1);
    // Spare words go with every page once the framework's Initialize has run.
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 1056u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 1056u);
    ExpectHostError([&] { Translate(s.get(), kN + 3); });
    EXPECT_EQ(host.LastError()->code, ERR_BLOCK_RANGE);
}

TEST_F(Gbbm2Test, RefusesMissingOrInconsistentSettingsAndGeometriesItCannotHold) {
    const struct {
        const char* name;
        std::string missing;             // a key taken away
        std::map<std::string, u32> set;  // keys changed
        u32 mainWords, spareWords, width, imageBlocks;
        u32 code;
        std::string text;
    } cases[] = {
        {"no unlocked start",
         "Unlocked area: Start block",
         {},
         1024,
         32,
         16,
         8192,
         ERR_ALGO_JOB,
         "Missing parameter: Unlocked area: Start block"},
        {"no OS size",
         "OS: Number of blocks",
         {},
         1024,
         32,
         16,
         8192,
         ERR_ALGO_JOB,
         "Missing parameter: OS: Number of blocks"},
        {"RBA not at the end",
         "",
         {{"RBA area: Start block", 8170}},
         1024,
         32,
         16,
         8192,
         ERR_ALGO_JOB,
         "RBA area is not at the end of the device"},
        {"unlocked start in the RBA",
         "",
         {{"Unlocked area: Start block", kR}},
         1024,
         32,
         16,
         8192,
         ERR_ALGO_JOB,
         "Start of second partition overlaps with RBA area"},
        {"RBA smaller than its control blocks",
         "",
         {{"RBA area: Number of blocks", 2}, {"RBA area: Start block", 8190}},
         1024,
         32,
         16,
         8192,
         ERR_ALGO_JOB,
         "RBA area: Number of blocks is below the control blocks of the scheme (3)"},
        {"image short of UBA and RBA",
         "",
         {},
         1024,
         32,
         16,
         8015,
         ERR_ALGO_JOB,
         "Image blks below UBA start plus RBA size"},
        {"256 main words", "", {}, 256, 8, 16, 8192, ERR_ALGO_INTERNAL, "Under development."},
        {"2048 main words", "", {}, 2048, 64, 8, 8192, ERR_ALGO_INTERNAL, "Under development."},
        {"an unknown size", "", {}, 768, 24, 16, 8192, ERR_ALGO_INTERNAL, "Not defined spare area."},
        {"1024 main words on 8 bits",
         "",
         {},
         1024,
         32,
         8,
         8192,
         ERR_ALGO_JOB,
         "Page geometry not supported: 1024 main and 32 spare bytes on a 8-bit bus"},
        {"1024 main words, small spare",
         "",
         {},
         1024,
         16,
         16,
         8192,
         ERR_ALGO_JOB,
         "Page geometry not supported: 2048 main and 32 spare bytes on a 16-bit bus"},
    };
    for (const auto& c : cases) {
        Fresh();
        Geometry(8192, c.mainWords, c.spareWords, static_cast<u8>(c.width));
        params.imageBlocks = c.imageBlocks;
        if (!c.missing.empty()) host.ClearFeature(c.missing);
        for (const auto& f : c.set) host.SetFeature(f.first, f.second);
        host.SetFeature("Bad block handling type", kGbbm2);
        SchemePtr s(static_cast<BBMgr_GBBMCore*>(BadBlockMgr::Construct(&params, nullptr)));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), c.code) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(e.File(), "..\\BBMgr_GBBM2") << c.name;
        EXPECT_TRUE(host.Failures().empty()) << c.name;
        if (c.mainWords == 768) {
            EXPECT_TRUE(sim::DebugChannel::Contains("m_page_size = 768\n"));
        }
    }
}

// Per bad-block layout: the three control blocks of every socket, where image blocks land, and
// which sockets fail with which lines.
TEST_F(Gbbm2Test, ReplacesLockedBadBlocksFromTheTopAndUnlockedOnesFromTheBottom) {
    const struct {
        const char* name;
        Layout bad;
        std::array<std::array<u32, 3>, 4> ctl;                   // UPCB#1, UPCB#2, LPCB per socket
        std::vector<std::pair<u32, std::array<u32, 4>>> placed;  // image block, physical per socket
        u8 failed;
        std::vector<std::string> lines;
    } cases[] = {
        {"none",
         {},
         {{{kR, kR + 1, 8191}, {kR, kR + 1, 8191}, {kR, kR + 1, 8191}, {kR, kR + 1, 8191}}},
         {{0, {kU, kU, kU, kU}}, {kN - 1, {kR - 1, kR - 1, kR - 1, kR - 1}}},
         0,
         {}},
        // Socket 0: two locked blocks, the lower taking the higher replacement; socket 1: two
        // unlocked blocks with a bad RBA block in the upward front, which stands for itself;
        // socket 2: the top block bad, so the LPCB and the locked front move down; socket 3: a
        // bad block below the UBA takes a replacement too.
        {"scattered",
         {{{8005, 8010}, {8030, 8040, 8178}, {8005, 8191}, {100, 8176}}},
         {{{kR, kR + 1, 8191}, {kR, kR + 1, 8191}, {kR, kR + 1, 8190}, {kR + 1, kR + 2, 8191}}},
         {{5, {8190, 8005, 8189, 8005}},
          {10, {8189, 8010, 8010, 8010}},
          {30, {8030, 8179, 8030, 8030}},
          {40, {8040, 8180, 8040, 8040}}},
         0,
         {}},
        // 13 bad blocks (A - 3) are accepted; 14 fail the framework's check; block 0 bad fails.
        {"at the limit, over it, block 0",
         {{Blocks(8100, 13), Blocks(8100, 14), {0, 8005}, {}}},
         {{{kR, kR + 1, 8191}, {kR, kR + 1, 8191}, {kR, kR + 1, 8191}, {kR, kR + 1, 8191}}},
         {{100, {kR + 2, kNoBlock, kNoBlock, 8100}}, {112, {kR + 14, kNoBlock, kNoBlock, 8112}}},
         0x6,
         {"To many bad blocks on Skt3, need:15 blocks", "Block 0 is bad on Skt2"}},
    };
    for (const auto& c : cases) {
        Fresh();
        SchemePtr s = Start(kGbbm2);
        std::vector<std::string> lines;
        EXPECT_FALSE(PowerUp(s.get(), c.bad, &lines)) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(host.FailedMask(), c.failed) << c.name;
        for (u32 i = 0; i < 4; ++i)
            for (u32 k = 0; k < 3; ++k) EXPECT_EQ(s->ControlBlockGet(k, i), c.ctl[i][k]) << c.name << " socket " << i;
        for (const auto& p : c.placed) EXPECT_EQ(Translate(s.get(), p.first), p.second) << c.name << " " << p.first;
        // A failed socket has no control blocks either.
        for (u32 k = kN; k < kN + 3; ++k)
            for (u32 i = 0; i < 4; ++i)
                if (c.failed & (1u << i)) {
                    EXPECT_EQ(Translate(s.get(), k)[i], kNoBlock) << c.name;
                }
    }
}

TEST_F(Gbbm2Test, MapsListTheirAreasBadBlocksWithReplacementsCountedFromTheRba) {
    SchemePtr s = Start(kGbbm2);
    // Locked: 100 (below the UBA), 8005; unlocked: 8030; in the RBA: 8180 (in no map).
    EXPECT_FALSE(PowerUp(s.get(), {{{100, 8005, 8030, 8180}, {}, {}, {}}}));
    const u32 page = 2112;
    const Bytes unlocked(s->ControlPageGet(3, 0), s->ControlPageGet(3, 0) + page);
    const Bytes locked(s->ControlPageGet(4, 0), s->ControlPageGet(4, 0) + page);
    EXPECT_EQ(Slice(unlocked, 0, 8), Map({{8030, 8178}}, kR));
    EXPECT_TRUE(Erased(unlocked, 8, 2048 - 8));
    EXPECT_EQ(Slice(locked, 0, 12), Map({{100, 8190}, {8005, 8189}}, kR));
    EXPECT_TRUE(Erased(locked, 12, 2048 - 12));
    const Bytes noBad(s->ControlPageGet(4, 1), s->ControlPageGet(4, 1) + page);
    EXPECT_EQ(Slice(noBad, 0, 4), Map({}, kR));
    EXPECT_TRUE(Erased(noBad, 4, 2044));
}

TEST_F(Gbbm2Test, AMapTableHolds127BadBlocks) {
    // Room for 150 bad blocks: U = 7000, R = 8042, A = 150.
    Layout4(7000, 8042, 150, 7500);
    SchemePtr s = Start(kGbbm2);
    EXPECT_FALSE(PowerUp(s.get(), {{Blocks(7100, 128), Blocks(7100, 127), {}, {}}}));
    EXPECT_EQ(host.EventLog().back(), "Map table is too small for 128 blocks on DUT1 \n");
    EXPECT_EQ(FailedMasksSince(), (std::vector<u8>{0x1}));
    EXPECT_EQ(Translate(s.get(), 0)[0], kNoBlock);
    // Socket 1's 127 locked blocks fill the map's sector: the last entry ends at byte 512.
    const u8* locked = s->ControlPageGet(4, 1);
    EXPECT_EQ(Le16Load(locked + 508), 7226u);
    EXPECT_EQ(Le16Load(locked + 510), 8191u - 1 - 126 - 8042);
}

// This device's pages (1024 main words): each control page put together from 512-byte sectors
// and 16-byte spare groups, over the image where the LPCB header lies.
TEST_F(Gbbm2Test, LargeControlPagesArePutTogetherFromSectors) {
    for (int flag : {1, 0}) {
        Fresh();
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, flag);
        host.SetSocketsInJob(0x7);  // socket 3 is not in the job
        auto order = [&](Bytes b) { return flag ? b : Swapped(b); };
        SchemePtr s = Start(kGbbm2);
        EXPECT_FALSE(PowerUp(s.get(), {{{8005, 8030}, {}, {}, {}}}));
        const Bytes spare = order(Cat({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, Bytes(8, 0xFF)));
        ImagePageInfo w = Window(kN, 3);
        BadBlockMgr::DATA_MODE_E mode;

        const std::array<Bytes, 4> upcb0 = Page(s.get(), kN, 0, w, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_TRUE(upcb0[3].empty());
        for (u32 i = 0; i < 3; ++i) {
            const Bytes& p = upcb0[i];
            for (u32 c = 0; c < 2; ++c) {
                EXPECT_EQ(Slice(p, 512 * c, 20), order(Header("ULOCKPCH", kR + 1))) << flag;
                EXPECT_TRUE(Erased(p, 512 * c + 20, 492));
                EXPECT_EQ(Slice(p, 2048 + 16 * c, 16), spare) << flag;
            }
            EXPECT_TRUE(Erased(p, 1024, 1024));
            EXPECT_TRUE(Erased(p, 2080, 32));
        }
        // With flag 0 the header reads "ULOCKPCH" swapped in pairs.
        if (!flag) {
            EXPECT_EQ(Slice(upcb0[0], 0, 8), (Bytes{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43}));
        }

        const Bytes upcb1 = Page(s.get(), kN, 1, w)[0];
        const Bytes map = order(Map({{8030, kR + 2}}, kR));
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_EQ(Slice(upcb1, 512 * c, c < 2 ? 8 : 4), c < 2 ? map : Slice(map, 0, 4)) << c;
            EXPECT_TRUE(Erased(upcb1, 512 * c + (c < 2 ? 8 : 4), c < 2 ? 504 : 508)) << c;
            EXPECT_EQ(Slice(upcb1, 2048 + 16 * c, 16), spare) << c;
        }

        const Bytes lpcb0 = Page(s.get(), kN + 2, 0, w)[1];
        const Bytes image = WindowPage(w, kN + 2, 0);
        EXPECT_EQ(Slice(lpcb0, 0, 20), order(Header("LOCKPCHD", 8191)));
        EXPECT_EQ(Slice(lpcb0, 2048, 16), spare);
        EXPECT_EQ(Slice(lpcb0, 1024, 1024), Slice(image, 1024, 1024));
        EXPECT_EQ(Slice(lpcb0, 2080, 32), Slice(image, 2080, 32));
        const Bytes lpcb1 = Page(s.get(), kN + 2, 1, w)[0];
        EXPECT_EQ(Slice(lpcb1, 0, 8), order(Map({{8005, 8190}}, kR)));

        // Pages 2 on, and all of UPCB#2: erased, per socket.
        for (const auto& bp : {std::pair<u32, u32>{kN, 2}, {kN + 2, 63}, {kN + 1, 0}}) {
            const std::array<Bytes, 4> p = Page(s.get(), bp.first, bp.second, w, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_TRUE(Erased(p[0], 0, 2112));
            EXPECT_TRUE(p[3].empty());
        }
        // An image block comes from the window, for every socket.
        ImagePageInfo first = Window(0, 1);
        EXPECT_EQ(Page(s.get(), 0, 5, first, &mode)[3], WindowPage(first, 0, 5));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
    }
}

// 512-byte pages: the control pages are handed out whole, with the spare that carries the page
// address, the code of the main area, and (for the LPCB) the image's page between header and map.
TEST_F(Gbbm2Test, SmallControlPagesCarryAddressAndCode) {
    Geometry(2048, 512, 16, 8, 32);
    Layout4(1000, 2000, 48, 1500);
    SchemePtr s = Start(kGbbm2);
    const u32 n = 2048 - 1000 - 48;
    EXPECT_FALSE(PowerUp(s.get(), {{{1200, 1600}, {}, {}, {}}}));
    auto spare = [](const Bytes& page, bool addressed, u32 address) {
        EccGen3(page.data(), false);
        const Bytes rest = {0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00, 0x00};
        Bytes b =
            addressed
                ? Cat({static_cast<u8>(address), static_cast<u8>(address >> 8), static_cast<u8>(address >> 16)}, rest)
                : rest;
        b.resize(16, 0xFF);
        return b;
    };
    ImagePageInfo w = Window(n, 3);
    const struct {
        u32 blk, page;
        Bytes head;
        bool addressed;
        u32 address;
    } cases[] = {
        {n, 0, Header("ULOCKPCH", 2001), true, 2000 * 32},      {n, 1, Header("ULOCKPCH", 2001), true, 2000 * 32},
        {n, 4, Map({{1600, 2002}}, 2000), true, 2000 * 32 + 2}, {n, 31, Map({{1600, 2002}}, 2000), true, 2000 * 32 + 2},
        {n + 2, 0, Header("LOCKPCHD", 2047), true, 2047 * 32},  {n + 2, 5, Map({{1200, 2046}}, 2000), false, 0},
    };
    for (const auto& c : cases) {
        const Bytes p = Page(s.get(), c.blk, c.page, w)[0];
        EXPECT_EQ(Slice(p, 0, c.head.size()), c.head) << c.blk << "/" << c.page;
        EXPECT_EQ(Slice(p, 512, 16), spare(p, c.addressed, c.address)) << c.blk << "/" << c.page;
    }
    BadBlockMgr::DATA_MODE_E mode;
    EXPECT_TRUE(Erased(Page(s.get(), n, 2, w)[2], 0, 528));
    EXPECT_EQ(Page(s.get(), n + 2, 3, w, &mode)[0], WindowPage(w, n + 2, 3));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
    s.reset();

    // 512 words on a 16-bit bus: no spare values; the page's words swapped when flag 8 is 0.
    Fresh();
    Geometry(2048, 512, 16, 16, 32);
    Layout4(1000, 2000, 48, 1500);
    host.SetHostFlag(HOST_FLAG_BYTE_ORDER, 0);
    s = Start(kGbbm2);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const Bytes p = PageOf(s.get(), n, 0, 0);
    EXPECT_EQ(Slice(p, 0, 8), (Bytes{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43}));
    EXPECT_TRUE(Erased(p, 1024, 32));
}

}  // namespace
