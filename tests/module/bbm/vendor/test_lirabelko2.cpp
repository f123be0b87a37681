// The two Lirabelko2 fixed layouts, 0x33 and 0x41: areas, regions, the management block with its
// codes, the address rewriting per socket, and the sockets that cannot take the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_Lirabelko2.h"
#include "bbm/schemes/vendor/BBMgr_Lirabelko2_1.h"
#include "byteorder.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/VendorOracles.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kId = 0x33;
constexpr u32 kId1 = 0x41;
constexpr u32 kM = 2048 * 64;  // main-area bytes of a block of this device
// A small-page device of 2048 blocks: 16 pages of 512 + 16 bytes, at most 40 bad blocks, so
// that images reaching the language regions stay small. B = 524, G = 524, 922, 1320, T = 1718.
constexpr Geometry kSmall = {2048, 2048, 16, 40, 256, 8, 16};
constexpr u32 kSmallK = 16 * 528;
constexpr u32 kSmallM = 16 * 512;
constexpr u32 kG0 = 524;
constexpr oracle::Geometry kSmallOracle{2048, 40, 2048, 16, 512, 16, true};

class Lirabelko2Test : public VendorTest {
protected:
    // A job that programs block 0 and the small regions: areas that a bad block pushes past
    // their last block, and the blocks that share block 192, are left to the tests of them.
    void SetUp() override {
        VendorTest::SetUp();
        SelectOnly({{0, 0}, {65, 81}});
    }
    // The management block of a socket as the target reads it.
    std::vector<u8> Mgmt(BadBlockMgr* s, u32 socket) {
        std::vector<u8> p = PageFor(s, 65, 0, socket);
        if (p.empty()) {
            ADD_FAILURE() << "socket " << socket << " has no management block";
            p.assign(PageBytes(), 0xFF);
        }
        return Stream(p);
    }
    static u32 Word(const std::vector<u8>& page, u32 at) { return Be32Load(&page[at]); }
    static u32 Entry(const std::vector<u8>& page, u32 a) {
        return Word(page, a < 100 ? 10 + 4 * a : a < 200 ? 128 + 4 * (a - 100) : 256 + 4 * (a - 200));
    }
    // A host image of `blocks` blocks of the small device: 0xFF, with big-endian words of the
    // target's stream put in.
    void HostImage(u32 blocks, const std::map<std::pair<u32, u32>, u32>& words) {
        std::vector<u8> img(static_cast<size_t>(blocks) * kSmallK, 0xFF);
        for (const auto& w : words)
            oracle::StreamBe32Put(kSmallOracle, &img[static_cast<size_t>(w.first.first) * kSmallK + w.first.second],
                                  w.second);
        host.SetImage(img);
    }
    // The stream's big-endian word at byte `at` of the block a socket gets for a copied block.
    u32 CopyWord(BadBlockMgr* s, u32 blk, u32 at, u32 socket) {
        const std::vector<u8> p = PageFor(s, blk, at / 528, socket);
        if (p.empty()) {
            ADD_FAILURE() << "socket " << socket << " gets no page of block " << blk;
            return 0;
        }
        return oracle::StreamBe32(kSmallOracle, &p[at % 528]);
    }
    void SelectOnly(const std::vector<std::pair<u32, u32>>& ranges) {
        host.SelectBlocks(BLK_FLAG_PROGRAM, 0);
        for (const auto& r : ranges)
            for (u32 b = r.first; b <= r.second; ++b) host.BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
    }
};

TEST_F(Lirabelko2Test, BothLayoutsAreBuiltUnderTheirNames) {
    ExpectIdentity({kId, "Lirabelko2", typeid(BBMgr_Lirabelko2),
                    "BBMgr_Lirabelko2: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    host.SetFeature("Lirabelko2 - language cnt", 4);
    ExpectIdentity({kId1, "Lirabelko2", typeid(BBMgr_Lirabelko2_1),
                    "BBMgr_Lirabelko2_1: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kId);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(s->NumBlocksReadGet(), 8192u);
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 65));
}

TEST_F(Lirabelko2Test, CodeFollowsItsDefinition) {
    const u8 zeros[4] = {0, 0, 0, 0};
    const u8 one[4] = {1, 0, 0, 0};
    EXPECT_EQ(BBMgr_Lirabelko2Core::tools_calculate_ecc(zeros, 4), 0u);
    EXPECT_EQ(BBMgr_Lirabelko2Core::tools_calculate_ecc(one, 4), 0x150005u)
        << "line bits 0 and 2 (index 0 has bits 0 and 1 clear), column bits 0, 2 and 4";
    std::mt19937 rng(3);
    std::vector<u8> data(128);
    for (int round = 0; round < 30; ++round) {
        for (u8& b : data) b = static_cast<u8>(rng());
        for (u32 n : {4u, 128u})
            EXPECT_EQ(BBMgr_Lirabelko2Core::tools_calculate_ecc(data.data(), n), oracle::Lirabelko2Code(data.data(), n))
                << "round " << round << ", " << n << " bytes";
    }
}

TEST_F(Lirabelko2Test, WithoutBadBlocksTheAreasStartWhereTheLayoutSays) {
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const std::vector<u8> m = Mgmt(s.get(), 0);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 10), "Lirabelko2");
    // The entries, as the layout's table has them (T = 7862, G = 6668, 7066, 7464).
    std::map<u32, u32> want = {{0, 1},     {1, 65},     {16, 79},  {17, 82},   {18, 82},   {19, 193}, {20, 193},
                               {21, 449},  {22, 449},   {23, 513}, {24, 7862}, {25, 8192}};
    for (u32 j = 0; j < 7; ++j) {
        want[2 + 2 * j] = 65 + 2 * j;
        want[3 + 2 * j] = 67 + 2 * j;
    }
    for (u32 g = 0; g < 3; ++g) {
        const u32 start = 6668 + 398 * g;
        const u32 e[6] = {start, start + 2, start + 68, start + 68, start + 69, start + 398};
        for (u32 k = 0; k < 6; ++k) want[100 + 6 * g + k] = e[k];
    }
    for (const auto& w : want) EXPECT_EQ(Entry(m, w.first), w.second * kM) << "entry " << w.first;
    for (u32 at = 114; at < 124; ++at) EXPECT_EQ(m[at], 0xFF) << at;
    // Each code over its 128 bytes as they stood with the code's own bytes 0xFF.
    std::vector<u8> low(m.begin(), m.begin() + 128), high(m.begin() + 128, m.begin() + 256);
    std::fill(low.begin() + 124, low.end(), 0xFF);
    std::fill(high.begin() + 124, high.end(), 0xFF);
    EXPECT_EQ(Word(m, 124), oracle::Lirabelko2Code(low.data(), 128));
    EXPECT_EQ(Word(m, 252), oracle::Lirabelko2Code(high.data(), 128));
    EXPECT_EQ(m[124], 0x00);
    for (u32 at = 256; at < m.size(); ++at) EXPECT_EQ(m[at], 0xFF) << "no bad blocks listed, byte " << at;
    EXPECT_EQ(Mgmt(s.get(), 0), Stream(PageFor(s.get(), 0, 0, 0))) << "blocks 0 and 65 carry the same page";

    // Translation: the regions, the range onto block 192, the language regions.
    EXPECT_EQ(Translate(s.get(), 65)[0], 65u);
    EXPECT_EQ(Translate(s.get(), 81)[0], 81u);
    for (u32 log : {82u, 150u, 192u}) EXPECT_EQ(Translate(s.get(), log)[0], 192u) << log;
    EXPECT_EQ(Translate(s.get(), 6668 + 3)[0], 6668u + 3);
    EXPECT_EQ(Translate(s.get(), 8191)[0], 8191u);
    // Pages 1 and up of blocks 0 and 65 come from the image.
    WindowAt(65);
    EXPECT_EQ(PageGet(s.get(), 65, 1).mode, BadBlockMgr::DATA_MODE_IMAGE);
}

TEST_F(Lirabelko2Test, BadBlocksMoveRegionsAndEntriesPerSocket) {
    SchemePtr s = Start(kId);
    // Socket 1: block 66 bad moves x_0 to 67 and every later small region by two blocks.
    // Socket 2: 1 and 193 bad; a bad block in the second language region's first pair.
    const Layout bad{{{}, {66}, {1, 193, 7066 + 1}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    auto* l = dynamic_cast<BBMgr_Lirabelko2Core*>(s.get());
    EXPECT_EQ(l->RegionStartGet(1, 0), 67u);
    EXPECT_EQ(l->RegionStartGet(1, 6), 79u);
    EXPECT_EQ(l->RegionStartGet(1, 7), 81u) << "w";
    const std::vector<u8> m1 = Mgmt(s.get(), 1);
    EXPECT_EQ(Entry(m1, 2), 67u * kM);
    EXPECT_EQ(Entry(m1, 3), 69u * kM);
    EXPECT_EQ(Entry(m1, 16), 81u * kM);
    EXPECT_EQ(Entry(m1, 200), 66u * kM) << "the bad-block list";
    EXPECT_EQ(Word(m1, 260), 0xFFFFFFFFu);
    EXPECT_EQ(Translate(s.get(), 65)[1], 67u);
    EXPECT_EQ(Translate(s.get(), 80)[1], 82u);
    const std::vector<u8> m2 = Mgmt(s.get(), 2);
    EXPECT_EQ(Entry(m2, 0), 2u * kM) << "V(1)";
    EXPECT_EQ(Entry(m2, 20), 194u * kM) << "V(193)";
    EXPECT_EQ(Entry(m2, 106), 7068u * kM) << "y1 of the second language region";
    EXPECT_EQ(Entry(m2, 107), 7070u * kM);
    EXPECT_EQ(Entry(m2, 201), 193u * kM);
    EXPECT_EQ(Translate(s.get(), 7066)[2], 7068u);
    EXPECT_EQ(Translate(s.get(), 7066 + 4)[2], 7072u) << "the first skipped run follows y2";
    EXPECT_EQ(Translate(s.get(), 1)[2], 2u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(Mgmt(s.get(), i), Stream(oracle::Lirabelko2MgmtPage(oracle::kThisDevice, bad[i], 0))) << "socket " << i;
}

TEST_F(Lirabelko2Test, AddressesAreRewrittenIntoEachSocketsBlocks) {
    Use(kSmall);
    // Image block G_0: a word naming block 513 at offset 100 (address 513 M + 100) and one into
    // block 300 in the second page; block 79: a word into block 5. Everything else erased.
    HostImage(kG0 + 70, {{{kG0, 0}, 513 * kSmallM + 100}, {{kG0, 600}, 300 * kSmallM + 4}, {{79, 8}, 5 * kSmallM + 12}});
    SchemePtr s = Start(kId);
    // Socket 1: 513 bad; socket 2: 300 and 301 bad and block 66, which moves w to 81.
    const Layout bad{{{}, {513}, {66, 300, 301}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(CopyWord(s.get(), kG0, 0, 0), 513 * kSmallM + 100) << "socket 0's block 513 is good: kept";
    EXPECT_EQ(CopyWord(s.get(), kG0 + 2, 0, 0), 0xFFFFFFFFu) << "and the partner keeps the image's bytes";
    const u32 moved = 514 * kSmallM + 100;
    EXPECT_EQ(CopyWord(s.get(), kG0, 0, 1), moved);
    u8 word[4];
    Be32Store(word, moved);
    EXPECT_EQ(CopyWord(s.get(), kG0 + 2, 0, 1), oracle::Lirabelko2Code(word, 4));
    EXPECT_EQ(CopyWord(s.get(), kG0, 600, 2), 302 * kSmallM + 4);
    EXPECT_EQ(CopyWord(s.get(), kG0, 600, 1), 300 * kSmallM + 4);
    // Block 79's words all point into block w + 2, at the same offset.
    EXPECT_EQ(CopyWord(s.get(), 79, 8, 0), 81 * kSmallM + 12);
    EXPECT_EQ(CopyWord(s.get(), 79, 8, 2), 83 * kSmallM + 12);
    Be32Store(word, 83 * kSmallM + 12);
    EXPECT_EQ(CopyWord(s.get(), 80, 8, 2), oracle::Lirabelko2Code(word, 4));
    EXPECT_EQ(CopyWord(s.get(), 79, 12, 2), 0xFFFFFFFFu) << "erased words stay";
    // A socket whose w + 2 is the named block keeps the word and the partner's bytes.
    HostImage(kG0 + 70, {{{79, 8}, 81 * kSmallM + 12}});
    SchemePtr s2 = Start(kId);
    EXPECT_FALSE(PowerUp(s2.get(), {}));
    EXPECT_EQ(CopyWord(s2.get(), 79, 8, 3), 81 * kSmallM + 12);
    EXPECT_EQ(CopyWord(s2.get(), 80, 8, 3), 0xFFFFFFFFu);
}

TEST_F(Lirabelko2Test, AnAddressPastTheDeviceIsRefused) {
    Use(kSmall);
    HostImage(kG0 + 70, {{{kG0 + 68, 40}, 2048 * kSmallM}});
    SchemePtr s = Start(kId);
    const ProgApiError e = ExpectHostError([&] { PowerUp(s.get(), {}); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Lirabelko2: the address 0x01000000 at byte 40 of image block 592 lies past the device");
}

TEST_F(Lirabelko2Test, SocketsThatCannotTakeTheBlocksTheJobProgramsFail) {
    // Socket index 1 carries the bad blocks; the failure line named is socket 1's (Skt3).
    const struct {
        const char* name;
        std::vector<std::pair<u32, u32>> selected;
        std::vector<u32> bad;
        u8 failed;
        std::string failure;
    } cases[] = {
        {"one block of the range onto 192", {{0, 0}, {65, 82}, {193, 200}}, {10}, 0, ""},
        {"two blocks of the range onto 192", {{0, 83}}, {}, 0xF,
         "Lirabelko2: image blocks 82 and 83 both land on block 192 on Skt3"},
        {"a full area pushed past its last block", {{1, 64}}, {10}, 0x2, "Lirabelko2: image block 64 has no place on Skt3"},
        {"the same area less its last block", {{1, 63}}, {10}, 0, ""},
        {"the fixed block bad", {{192, 192}}, {192}, 0x2, "Lirabelko2: image block 192 lands on bad block 192 on Skt3"},
        {"the fixed block bad, nothing programmed there", {{0, 81}}, {192}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetSocketsInJob(0xF);
        SchemePtr s = Start(kId);
        SelectOnly(c.selected);
        const size_t failures = host.Failures().size();
        const size_t logStart = host.EventLog().size();
        EXPECT_EQ(PowerUp(s.get(), {{{}, c.bad, {}, {}}}), c.failed == 0xF) << "no socket left";
        u8 mask = 0;
        for (size_t k = failures; k < host.Failures().size(); ++k) mask |= host.Failures()[k].mask;
        EXPECT_EQ(mask, c.failed);
        const std::vector<std::string> log = LogFrom(logStart);
        if (!c.failure.empty()) {
            EXPECT_NE(std::find(log.begin(), log.end(), c.failure), log.end()) << c.failure;
        }
        for (u32 i = 0; i < 4; ++i) {
            const bool failed = (c.failed >> i) & 1u;
            EXPECT_EQ(Translate(s.get(), c.selected[0].first)[i] == 0xFFFFFFFFu, failed) << "socket " << i;
            EXPECT_EQ(PageFor(s.get(), 65, 0, i).empty(), failed) << "socket " << i;
        }
    }
}

TEST_F(Lirabelko2Test, WorkSpaceAndGeometryLimits) {
    host.SetWorkSpaceSize(100 * 64 * 2112 - 1);
    ProgApiError e = ExpectHostError([&] { Start(kId); });
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.Text(), "Lirabelko2: the work space holds 13516799 bytes, the layout needs 13516800");
    host.SetWorkSpaceSize(100 * 64 * 2112);
    EXPECT_NE(Start(kId), nullptr);
    Use({2037, 2037, 16, 40, 256, 8, 16});
    e = ExpectHostError([&] { Start(kId); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_NE(e.Text().find("needs at least 2038 blocks"), std::string::npos) << e.Text();
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
}

TEST_F(Lirabelko2Test, MoreBadBlocksThanTheListHoldsFailTheSocket) {
    // 16-byte spare, 528-byte pages: the list holds (528 - 256) / 4 = 68 blocks.
    Use({2048, 2048, 16, 80, 256, 8, 16});
    SchemePtr s = Start(kId);
    std::vector<u32> bad;
    for (u32 k = 0; k < 69; ++k) bad.push_back(2000 - k);
    const size_t logStart = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), {{bad, {}, {}, {}}}));
    EXPECT_EQ(LogFrom(logStart).back(), "Lirabelko2: 69 bad blocks on Skt4, the management block lists at most 68");
    bad.pop_back();
    host.SetSocketsInJob(0xF);
    SchemePtr s2 = Start(kId);
    EXPECT_FALSE(PowerUp(s2.get(), {{bad, {}, {}, {}}}));
    const std::vector<u8> m = Mgmt(s2.get(), 0);
    EXPECT_EQ(Be32Load(&m[256 + 4 * 67]), 2000u * kSmallM);
}

// ---- The second layout ----------------------------------------------------------------------------

TEST_F(Lirabelko2Test, LanguageCountIsMandatoryAndFourOrFive) {
    EXPECT_EQ(ExpectHostError([&] { Start(kId1); }).Text(), "Missing parameter: Lirabelko2 - language cnt");
    for (u32 l : {3u, 6u}) {
        host.SetFeature("Lirabelko2 - language cnt", l);
        const ProgApiError e = ExpectHostError([&] { Start(kId1); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_EQ(e.Text(), "Parameter out of range: Lirabelko2 - language cnt ");
    }
    // Five regions of this device take 170 blocks of the work space.
    host.SetFeature("Lirabelko2 - language cnt", 5);
    host.SetWorkSpaceSize(170 * 64 * 2112 - 1);
    EXPECT_EQ(ExpectHostError([&] { Start(kId1); }).Code(), 545u);
}

TEST_F(Lirabelko2Test, SecondLayoutRegionsAndLanguageRegions) {
    host.SetFeature("Lirabelko2 - language cnt", 5);
    params.devBlocks = 4096;
    SchemePtr s = Start(kId1);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    auto* l = dynamic_cast<BBMgr_Lirabelko2Core*>(s.get());
    const u32 starts[5] = {2106, 2504, 2902, 3300, 3698};
    for (u32 g = 0; g < 5; ++g) EXPECT_EQ(l->LanguageRegionGet(0, g, 0), starts[g]) << g;
    EXPECT_EQ(Translate(s.get(), 2105)[0], 2105u) << "449 .. 2105 skipped from 449";
    EXPECT_EQ(Translate(s.get(), 4095)[0], 4095u);
    const u32 x[] = {65, 66, 68, 70, 72, 74, 76, 78, 80, 84};
    for (u32 k = 0; k < 10; ++k) EXPECT_EQ(l->RegionStartGet(0, k), x[k]) << "region " << k;
    const std::vector<u8> m = Mgmt(s.get(), 0);
    EXPECT_EQ(Entry(m, 2), 65u * kM);
    EXPECT_EQ(Entry(m, 17), 80u * kM);
    EXPECT_EQ(Entry(m, 18), 84u * kM);
    EXPECT_EQ(Entry(m, 19), 84u * kM);
    EXPECT_EQ(Entry(m, 21), 88u * kM);
    EXPECT_EQ(Entry(m, 22), 129u * kM);
    EXPECT_EQ(Entry(m, 26), 449u * kM);
    EXPECT_EQ(Entry(m, 124), 3698u * kM) << "the fifth region's y1";
    EXPECT_EQ(Entry(m, 129), 4096u * kM) << "its end";
    for (u32 log : {88u, 100u, 128u}) EXPECT_EQ(Translate(s.get(), log)[0], 128u) << log;

    EXPECT_EQ(m, Stream(oracle::Lirabelko2MgmtPage({4096, 160, 8192, 64, 2048, 64, true}, {}, 5)));

    // A bad block 65 moves x_0 to 66 and x_1 to 67.
    SchemePtr s2 = Start(kId1);
    EXPECT_FALSE(PowerUp(s2.get(), {{{65}, {}, {}, {}}}));
    EXPECT_EQ(Mgmt(s2.get(), 0), Stream(oracle::Lirabelko2MgmtPage({4096, 160, 8192, 64, 2048, 64, true}, {65}, 5)));
    auto* l2 = dynamic_cast<BBMgr_Lirabelko2Core*>(s2.get());
    EXPECT_EQ(l2->RegionStartGet(0, 0), 66u);
    EXPECT_EQ(l2->RegionStartGet(0, 1), 67u);
}

TEST_F(Lirabelko2Test, SecondLayoutRewritesBlocks80And84IntoTheirRegions) {
    Use(kSmall);
    host.SetFeature("Lirabelko2 - language cnt", 4);  // G_0 = 2048 - 1592 = 456
    HostImage(456 + 70, {{{80, 0}, 7 * kSmallM + 40}, {{84, 4}, 9 * kSmallM}, {{456 + 68, 0}, 100 * kSmallM}});
    SchemePtr s = Start(kId1);
    const Layout bad{{{}, {70}, {}, {}}};  // socket 1: x_3 and all after it move up by one
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(CopyWord(s.get(), 80, 0, 0), 82 * kSmallM + 40) << "w_1 + 2";
    EXPECT_EQ(CopyWord(s.get(), 80, 0, 1), 83 * kSmallM + 40);
    EXPECT_EQ(CopyWord(s.get(), 84, 4, 0), 86 * kSmallM);
    EXPECT_EQ(CopyWord(s.get(), 84, 4, 1), 87 * kSmallM);
    u8 word[4];
    Be32Store(word, 87 * kSmallM);
    EXPECT_EQ(CopyWord(s.get(), 85, 4, 1), oracle::Lirabelko2Code(word, 4));
    EXPECT_EQ(CopyWord(s.get(), 456 + 68, 0, 0), 128 * kSmallM) << "block 100 lies in the range onto 128";
}

}  // namespace
}  // namespace skipvariant
