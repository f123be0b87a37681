#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/schemes/reserved/BBMgr_GBBM22_KLRImageFormat.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using namespace gbbmtest;
using testsupport::ExpectHostError;

namespace {

constexpr u32 kKlr = 0x5F;
// This device: U = 8000, R = 8168, A = 24, S = 8050: N = 168, 18 bad blocks allowed.
constexpr u32 kU = 8000, kR = 8168, kA = 24, kS = 8050, kN = 168;

class KlrTest : public GbbmTest {
protected:
    void Configure() override {
        Layout4(kU, kR, kA, kS);
        host.SetFeature("NumOfPartEntry", 2);
        for (u32 p = 1; p <= 2; ++p) PartitionSet(p, 0x100 + p, 0x40000 * p, 0x30);
        host.SetFeature("EPIAID", 0x11223344);
        host.SetFeature("EPIASize", 0x200);
        host.SetFeatureString("EPIAInf1", "hello");
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, 1);
    }
};

TEST_F(KlrTest, ReadsItsSettingsAndSelectsItsSixControlBlocks) {
    Geometry(1024, 1024, 32, 16);
    Layout4(3, 1000, 24, 500);
    const u32 commits = host.BlockFlagCommits();
    SchemePtr s = Start(kKlr);
    EXPECT_TRUE(sim::DebugChannel::Contains("BBMgr_GBBM22_KLRImageFormat::ctor\n"));
    const std::vector<std::string> log = LogSince(1);
    EXPECT_EQ(log, (std::vector<std::string>{"m_usRBAStartNo=1000, m_usRBABlkAmount=24", "m_usUBAStartNo=3",
                                             "m_UnlockedAreaStartBlk=500"}));
    EXPECT_EQ(s->ImageBlocksPlacedGet(), 997u);
    EXPECT_EQ(s->NumBlocksProgGet(), 1003u);
    EXPECT_EQ(s->NumBlocksReadGet(), 997u);
    for (u32 b = 997; b < 1003; ++b) {
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_ERASE, b)) << b;
    }
    EXPECT_EQ(host.BlockFlagCommits(), commits + 1);

    // The EPIA sector: ID, size, the first text up to its terminator, the absent second text,
    // each field's rest 0xFF.
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const u8* epia = s->ControlPageGet(6, 2);
    EXPECT_EQ(Bytes(epia, epia + 13), Cat({0x44, 0x33, 0x22, 0x11, 0x00, 0x02, 0x00, 0x00}, Text("hello")));
    EXPECT_TRUE(Erased(Bytes(epia, epia + 2048), 13, 2048 - 13));
    // The partition page: "XSRPARTI", its version, two records of the values as given.
    const u8* part = s->ControlPageGet(1, 2);
    EXPECT_EQ(Bytes(part, part + 16), Cat(Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Le32Load(part + 32 + 4), 0x102u);
    EXPECT_EQ(Le32Load(part + 32 + 8), 0x80000u);
    EXPECT_TRUE(Erased(Bytes(part, part + 2112), 48, 2048 - 48));
}

TEST_F(KlrTest, RefusesWhatItsTablesAndTheWorkSpaceCannotHold) {
    const struct {
        const char* name;
        std::map<std::string, u32> set;
        const char* missing;
        u32 workSpace;
        u32 code;
        const char* text;  // null: accepted
    } cases[] = {
        {"32 partitions",
         {{"NumOfPartEntry", 32}},
         nullptr,
         1u << 20,
         ERR_ALGO_JOB,
         "NumOfPartEntry 32 exceeds the 31 partitions of the partition table"},
        {"no partition: no key read", {{"NumOfPartEntry", 0}}, "Partition 1 ID", 1u << 20, 0, nullptr},
        {"a partition key missing",
         {},
         "Partition 2 Length",
         1u << 20,
         ERR_ALGO_JOB,
         "Missing parameter: Partition 2 Length"},
        {"work space one byte short",
         {},
         nullptr,
         28 * 2112 - 1,
         ERR_WORKSPACE_SIZE,
         "Work space too small for the control pages: 59135 bytes, 59136 needed"},
        {"work space just enough", {}, nullptr, 28 * 2112, 0, nullptr},
        {"no EPIA ID", {}, "EPIAID", 1u << 20, ERR_ALGO_JOB, "Missing parameter: EPIAID"},
        {"RBA smaller than six",
         {{"RBA area: Number of blocks", 5}, {"RBA area: Start block", 8187}},
         nullptr,
         1u << 20,
         ERR_ALGO_JOB,
         "RBA area: Number of blocks is below the control blocks of the scheme (6)"},
        {"unlocked area below the UBA",
         {{"Unlocked area: Start block", kU - 1}},
         nullptr,
         1u << 20,
         ERR_ALGO_JOB,
         "Start of second partition is below UBA start"},
    };
    for (const auto& c : cases) {
        Fresh();
        for (const auto& f : c.set) host.SetFeature(f.first, f.second);
        if (c.missing) host.ClearFeature(c.missing);
        host.SetWorkSpaceSize(c.workSpace);
        host.SetFeature("Bad block handling type", kKlr);
        SchemePtr s(static_cast<BBMgr_GBBMCore*>(BadBlockMgr::Construct(&params, nullptr)));
        if (!c.text) {
            EXPECT_NO_THROW(s->Initialize()) << c.name;
            continue;
        }
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), c.code) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
    }
}

TEST_F(KlrTest, SixControlBlocksAndTheReplacementsOfEachArea) {
    const struct {
        const char* name;
        std::vector<u32> bad;
        std::array<u32, 6> ctl;
        std::vector<std::pair<u32, u32>> placed;  // image block, physical block
    } cases[] = {
        {"none", {}, {kR, kR + 1, kR + 2, kR + 3, 8191, 8190}, {{0, kU}, {kN - 1, kR - 1}}},
        {"a reserved block bad", {kR + 1, 8060}, {kR, kR + 2, kR + 3, kR + 4, 8191, 8190}, {{60, kR + 5}}},
        // Locked blocks take replacements downward from D - 3: the lower block the higher one.
        {"two locked", {8010, 8020}, {kR, kR + 1, kR + 2, kR + 3, 8191, 8190}, {{10, 8189}, {20, 8188}}},
    };
    for (const auto& c : cases) {
        Fresh();
        SchemePtr s = Start(kKlr);
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, c.bad}})) << c.name;
        for (u32 k = 0; k < 6; ++k) {
            EXPECT_EQ(s->ControlBlockGet(k, 3), c.ctl[k]) << c.name << " " << k;
            EXPECT_EQ(Translate(s.get(), kN + k)[3], c.ctl[k]) << c.name << " " << k;
        }
        for (const auto& p : c.placed) EXPECT_EQ(Translate(s.get(), p.first)[3], p.second) << c.name;
        EXPECT_EQ(ExpectHostError([&] { Translate(s.get(), kN + 6); }).Code(), ERR_BLOCK_RANGE);
    }
}

// This device's pages: each control sector twice, its spare group carrying the complemented
// EccGen3 code of the sector as stored (after the byte swap), the code itself unswapped.
TEST_F(KlrTest, LargeControlSectorsCarryTheCodeOfTheSectorAsStored) {
    for (int flag : {1, 0}) {
        Fresh();
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, flag);
        SchemePtr s = Start(kKlr);
        // Socket 1: 18 unlocked bad blocks, socket 2: one locked one.
        EXPECT_FALSE(PowerUp(s.get(), {{{}, Blocks(8100, 18), {8010}, {}}}));
        auto half = [&](const Bytes& content) {
            Bytes sector = Cat(content, Bytes(512 - content.size(), 0xFF));
            Bytes group = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
            group.resize(16, 0xFF);
            if (!flag) {
                sector = Swapped(sector);
                group = Swapped(group);
            }
            EccGen3(sector.data(), true);
            std::copy(ecc_gen, ecc_gen + 3, group.begin() + 8);
            return Cat(sector, group);
        };
        std::vector<std::pair<u32, u32>> unlocked;
        for (u32 j = 0; j < 18; ++j) unlocked.emplace_back(8100 + j, kR + 4 + j);
        Bytes partition = Cat(Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00});
        for (u32 p = 1; p <= 2; ++p) {
            partition.resize(partition.size() + 16);
            u8* r = &partition[partition.size() - 16];
            Le32Store(r, p);
            Le32Store(r + 4, 0x100 + p);
            Le32Store(r + 8, 0x40000 * p);
            Le32Store(r + 12, 0x30);
        }
        const Bytes erased(528, 0xFF);
        const struct {
            u32 socket, k, page;
            Bytes a, b;
        } cases[] = {
            {0, 2, 0, half(Header("ULOCKPCH", kR + 3)), erased},
            {1, 2, 1, half(Map(unlocked, kR)), half(Map({}, kR))},
            {2, 4, 0, half(Header("LOCKPCHD", 8190)), half(partition)},
            {2, 4, 1, half(Map({{8010, 8189}}, kR)), half(Map({}, kR))},
        };
        ImagePageInfo w = Window(kN, 6);
        for (const auto& c : cases) {
            ExpectHalves(Page(s.get(), kN + c.k, c.page, w)[c.socket], c.a, c.b,
                         "flag " + std::to_string(flag) + ", control block " + std::to_string(c.k) + ", page " +
                             std::to_string(c.page));
        }
        BadBlockMgr::DATA_MODE_E mode;
        EXPECT_TRUE(Erased(Page(s.get(), kN + 1, 0, w, &mode)[0], 0, 2112));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
        for (const auto& kp : {std::pair<u32, u32>{3, 0}, {5, 0}, {2, 2}, {4, 63}}) {
            EXPECT_TRUE(Erased(Page(s.get(), kN + kp.first, kp.second, w, &mode)[1], 0, 2112));
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        }
        EXPECT_EQ(ExpectHostError([&] { Page(s.get(), kN + 2, 64, w); }).Code(), ERR_BLOCK_RANGE);
    }
}

// Maps of four sectors: entries past the first 127 go on behind sector 1's head; a socket with
// more than 254 listed bad blocks is failed alone.
TEST_F(KlrTest, MapsSpanSectorsAndHold254BadBlocks) {
    Layout4(7000, 7922, 270, 7500);
    SchemePtr s = Start(kKlr);
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), {{Blocks(7600, 255), Blocks(7600, 254), {}, {}}}, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Map table is too small for 255 blocks on DUT1 \n"}));
    EXPECT_EQ(FailedMasksSince(), (std::vector<u8>{0x1}));
    const u8* map = s->ControlPageGet(3, 1);
    EXPECT_EQ(Le16Load(map + 512 - 4), 7600u + 126);
    EXPECT_EQ(Bytes(map + 512, map + 520), Cat({0xFE, 0xFC, 0x01, 0x00}, {0x2F, 0x1E, 0x83, 0x00}));  // 7727, 131
    EXPECT_EQ(Le16Load(map + 1020), 7600u + 253);
    EXPECT_EQ(Bytes(map + 1024, map + 1028), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    EXPECT_EQ(Bytes(map + 1536, map + 1540), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
}

// The 8-bit 2048-byte geometry is the one that writes the EPIA sector, behind both UPCB headers.
TEST_F(KlrTest, TheEpiaSectorGoesBehindBothUpcbHeadersOn2048BytePages) {
    Geometry(8192, 2048, 64, 8);
    host.SetFeatureString("EPIAInf1", std::string(300, 'a'));
    host.SetFeatureString("EPIAInf2", "x");
    SchemePtr s = Start(kKlr);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    ImagePageInfo w = Window(kN, 6);
    Bytes epia = Cat({0x44, 0x33, 0x22, 0x11, 0x00, 0x02, 0x00, 0x00}, Bytes(252, 'a'));
    epia = Cat(Cat(epia, {'x'}), Bytes(251, 0xFF));
    for (u32 k : {2u, 3u}) {
        const Bytes p = Page(s.get(), kN + k, 0, w)[0];
        EXPECT_EQ(Slice(p, 0, 20), Header("ULOCKPCH", k == 2 ? kR + 3 : kR + 2)) << k;
        EXPECT_EQ(Slice(p, 1024, 512), epia) << k;
        EXPECT_EQ(Slice(p, 1536, 512), epia) << k;
        EccGen3(epia.data(), true);
        EXPECT_EQ(Slice(p, 2048 + 32 + 8, 3), Bytes(ecc_gen, ecc_gen + 3)) << k;
        // Page 1 of UPCB#2 repeats the unlocked map; page 2 is erased.
        EXPECT_EQ(Slice(Page(s.get(), kN + k, 1, w)[0], 0, 4), (Bytes{0xFE, 0xFC, 0x01, 0x00})) << k;
        EXPECT_TRUE(Erased(Page(s.get(), kN + k, 2, w)[0], 0, 2112)) << k;
    }
}

TEST_F(KlrTest, SmallPagesHoldOneMapSector) {
    for (u8 width : {8, 16}) {
        Fresh();
        Geometry(2048, 512, 16, width, 32);
        Layout4(500, 1800, 248, 1000);
        SchemePtr s = Start(kKlr);
        // On a small page a map holds one sector: 128 listed bad blocks fail the socket.
        std::vector<std::string> lines;
        EXPECT_FALSE(PowerUp(s.get(), {{Blocks(1100, 128), Blocks(1100, 127), {}, {}}}, &lines));
        EXPECT_EQ(lines, (std::vector<std::string>{"Map table is too small for 128 blocks on DUT1 \n"}));
        const u32 main = width == 8 ? 512 : 1024;
        const u8* map = s->ControlPageGet(3, 1);
        EXPECT_EQ(Le16Load(map + 508), 1226u);
        // A second sector, where the main area has one, holds its head only.
        if (width == 16) {
            EXPECT_EQ(Bytes(map + 512, map + 516), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
            EXPECT_TRUE(Erased(Bytes(map, map + main), 516, main - 516));
        }
        if (width == 8) {
            // Kinds 5 and 6 get the spare without a page address.
            for (u32 kind : {5u, 6u})
                EXPECT_EQ(Bytes(s->ControlPageGet(kind, 1) + 512, s->ControlPageGet(kind, 1) + 515),
                          (Bytes{0xFE, 0xFF, 0xFF}));
        } else {
            const u8* upcb = s->ControlPageGet(0, 1);
            EXPECT_EQ(upcb[main + 5], 0xFE);
            EXPECT_EQ(upcb[main + 21], 0xFE);
        }
    }
}

}  // namespace
