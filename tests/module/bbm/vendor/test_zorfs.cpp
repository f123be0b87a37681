// ZORFS map sectors, "MTK_MTD_MP" 0xD6: the reserve, the replacements from the top down, the
// two map sectors with their sums, and the limits the map sets.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_WK_ZORFS.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/VendorOracles.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kId = 0xD6;
// This page geometry with 1024 blocks, at most 20 bad: S = 1002.
constexpr Geometry kZorfs16 = {1024, 1024, 64, 20, 1024, 32, 16};
constexpr oracle::Geometry kZorfs16Oracle{1024, 20, 1024, 64, 2048, 64, true};
constexpr u32 kS = 1002;
constexpr u32 kN = 1024;

class ZorfsTest : public VendorTest {
protected:
    std::vector<u8> MapPage(BadBlockMgr* s, u32 blk, u32 socket) { return PageFor(s, blk, 0, socket); }
    // The map page as the target reads it.
    std::vector<u8> MapSector(BadBlockMgr* s, u32 blk, u32 socket) { return Stream(MapPage(s, blk, socket)); }
    static std::vector<u8> Entry(const std::vector<u8>& page, u32 k) {
        return std::vector<u8>(page.begin() + 12 + 4 * k, page.begin() + 16 + 4 * k);
    }
};

TEST_F(ZorfsTest, IsBuiltUnderItsNameAndReservesTheMapBlocks) {
    Use(kZorfs16);
    sim::DebugChannel::Clear();
    ExpectIdentity({kId, "MTK_MTD_MP", typeid(BBMgr_WK_ZORFS), "BBMgr_WK_ZORFS: dtor\nBadBlockMgr: dtor\n"});
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kId);
    EXPECT_EQ(LogFrom(logStart),
              (std::vector<std::string>{"Bad blocking scheme = MTK_MTD_MP",
                                        "The two sectors(#1003, #1002) of sector table are reserved as 'BBM map "
                                        "blocks' and there should be empty in your data file\n",
                                        "Image blocks 1004 to 1023 lie in the reserve and are not programmed\n"}));
    auto* z = dynamic_cast<BBMgr_WK_ZORFS*>(s.get());
    EXPECT_EQ(z->ReserveStartGet(), kS);
    EXPECT_EQ(s->NumBlocksProgGet(), kN);
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 1002));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 1003));
}

TEST_F(ZorfsTest, NoBadBlocksMapBlocksStayInPlace) {
    Use(kZorfs16);
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    EXPECT_EQ(Translate(s.get(), kS), std::vector<u32>(4, kS));
    EXPECT_EQ(Translate(s.get(), kS + 1), std::vector<u32>(4, kS + 1));
    const std::vector<u8> primary = MapSector(s.get(), kS, 2);
    EXPECT_EQ(std::vector<u8>(primary.begin(), primary.begin() + 5), (std::vector<u8>{0x0E, 0xC7, 0xB3, 0x5D, 0x01}));
    EXPECT_EQ(Entry(primary, 0), (std::vector<u8>{0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Entry(primary, 1), (std::vector<u8>{0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Entry(primary, 2), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Entry(primary, 21), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Entry(primary, 22), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(MapPage(s.get(), kS, 2), oracle::ZorfsMapPage(kZorfs16Oracle, {}, true));
    const std::vector<u8> copy = MapSector(s.get(), kS + 1, 2);
    EXPECT_EQ(copy[4], 0x00);
    const u32 sum = primary[508] | primary[509] << 8 | primary[510] << 16 | static_cast<u32>(primary[511]) << 24;
    const u32 copySum = copy[508] | copy[509] << 8 | copy[510] << 16 | static_cast<u32>(copy[511]) << 24;
    EXPECT_EQ(copySum, sum - 1);
    EXPECT_EQ(MapPage(s.get(), kS + 1, 2), oracle::ZorfsMapPage(kZorfs16Oracle, {}, false));
    // Pages other than page 0 come from the image.
    WindowAt(kS);
    const Page p1 = PageGet(s.get(), kS, 1);
    EXPECT_EQ(p1.mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(p1.data[0], WindowPage(kS, 1));
}

TEST_F(ZorfsTest, ReplacementsRunDownFromTheTopPastBadBlocks) {
    Use(kZorfs16);
    SchemePtr s = Start(kId);
    std::vector<u32> atLimit;
    for (u32 k = 0; k < 17; ++k) atLimit.push_back(3 + 7 * k);
    atLimit.insert(atLimit.end(), {kS, kN - 2, kN - 1});  // three in the reserve, the map moves up
    const Layout bad{{{10, 20}, {10, kN - 1}, {kS}, atLimit}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(Translate(s.get(), 10)[0], kN - 1);
    EXPECT_EQ(Translate(s.get(), 20)[0], kN - 2);
    EXPECT_EQ(Entry(MapSector(s.get(), kS, 0), 21), (std::vector<u8>{0x0A, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Entry(MapSector(s.get(), kS, 0), 20), (std::vector<u8>{0x14, 0x00, 0x00, 0x00}));
    // N-1 bad: 10 takes N-2, and N-1's entry tells it is bad.
    EXPECT_EQ(Translate(s.get(), 10)[1], kN - 2);
    EXPECT_EQ(Entry(MapSector(s.get(), kS, 1), 21), (std::vector<u8>{0xF9, 0xFF, 0xFF, 0x00}));
    // S bad: the map blocks are S+1 and S+2.
    EXPECT_EQ(Translate(s.get(), kS)[2], kS + 1);
    EXPECT_EQ(Translate(s.get(), kS + 1)[2], kS + 2);
    EXPECT_EQ(MapSector(s.get(), kS, 2)[12], 0xF9);

    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(MapPage(s.get(), kS, i), oracle::ZorfsMapPage(kZorfs16Oracle, bad[i], true)) << "socket " << i;
        EXPECT_EQ(MapPage(s.get(), kS + 1, i), oracle::ZorfsMapPage(kZorfs16Oracle, bad[i], false)) << "socket " << i;
        // Below the reserve every image block, and the two map blocks, have a good block each.
        std::set<u32> used;
        for (u32 log = 0; log < kS + 2; ++log) {
            const u32 p = Translate(s.get(), log)[i];
            ASSERT_LT(p, kN) << "socket " << i << " log " << log;
            EXPECT_FALSE(oracle::Listed(bad[i], p)) << "socket " << i << " log " << log;
            EXPECT_TRUE(used.insert(p).second) << "socket " << i << ": block " << p << " twice";
        }
    }
}

TEST_F(ZorfsTest, ImageBlocksOnTheReserveAreLeftOutAndMustBeEmpty) {
    // Small pages keep the whole-device image small: 256 blocks, at most 20 bad, S = 234.
    const Geometry small = {256, 256, 16, 20, 256, 8, 16};
    Use(small);
    const u32 blockBytes = 16 * 528;
    std::vector<u8> img(256u * blockBytes, 0xFF);
    img[236u * blockBytes] = 0x00;  // blocks 234, 235 are the map blocks; 236 the first of the rest
    host.SetImage(img);
    const ProgApiError e = ExpectHostError([&] { Start(kId); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "MTK_MTD_MP: image block 236 lies in the reserve (blocks 234 to 255) and must be empty");
    img[236u * blockBytes] = 0xFF;
    host.SetImage(img);
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kId);
    EXPECT_EQ(LogFrom(logStart).back(), "Image blocks 236 to 255 lie in the reserve and are not programmed\n");
    for (u32 b : {236u, 255u}) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    for (u32 b : {233u, 234u, 235u}) EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
}

TEST_F(ZorfsTest, ReserveLargerThanTheMapHoldsIsRefused) {
    for (u32 r : {119u, 121u}) {
        SCOPED_TRACE(r);
        Use({1024, 1024, 64, r, 1024, 32, 16});
        const size_t logStart = host.EventLog().size();
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_EQ(e.Text(), "Too many bad block allowed");
        const std::string line = LogFrom(logStart).back();
        EXPECT_NE(line.find("m_blk_bad_max = #" + std::to_string(r)), std::string::npos) << line;
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
    // This device allows 160.
    EXPECT_EQ(ExpectHostError([&] { Start(kId); }).Text(), "Too many bad block allowed");
    // 118 fits: a socket with all of them in use still gets every entry.
    Use({1024, 1024, 64, 118, 1024, 32, 16});
    SchemePtr s = Start(kId);
    std::vector<u32> bad;
    for (u32 k = 0; k < 118; ++k) bad.push_back(1 + 8 * k);
    EXPECT_FALSE(PowerUp(s.get(), {{bad, {}, {}, {}}}));
    const std::vector<u8> page = MapPage(s.get(), 1024 - 118 - 2, 0);
    EXPECT_EQ(Entry(Stream(page), 119), (std::vector<u8>{0x01, 0x00, 0x00, 0x00})) << "block 1 takes N-1, entry R+1";
    EXPECT_EQ(page, oracle::ZorfsMapPage({1024, 118, 1024, 64, 2048, 64, true}, bad, true));
}

TEST_F(ZorfsTest, FailedSocketsGetNoMap) {
    Use(kZorfs16);
    SchemePtr s = Start(kId);
    std::vector<u32> tooMany;
    for (u32 k = 1; k <= 21; ++k) tooMany.push_back(k);
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, tooMany, {}}}));
    EXPECT_EQ(Translate(s.get(), 5)[2], 0xFFFFFFFFu);
    EXPECT_EQ(Translate(s.get(), kS)[2], 0xFFFFFFFFu);
    WindowAt(kS);
    const Page p = PageGet(s.get(), kS, 0);
    EXPECT_EQ(p.data[2], nullptr);
    EXPECT_NE(p.data[1], nullptr);
}

}  // namespace
}  // namespace skipvariant
