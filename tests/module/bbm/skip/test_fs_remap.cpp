// The file-system remap scheme: "File System style" 0x0B.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_FS.h"
#include "module/bbm/skip/SkipVariantFixture.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

// 8-bit large pages, 1024 blocks, at most 24 bad: the reserve is blocks 1000 to 1023.
constexpr Geometry kFsDevice = {1024, 1024, 64, 24, 2048, 64, 8};

class FsRemapTest : public SkipVariantTest {
protected:
    // The map page from byte 8: each (bad, replacement) pair in 16 bits, then 0xFF.
    std::vector<u8> MapExpected(const std::vector<std::pair<u32, u32>>& entries, bool highFirst) const {
        std::vector<u8> m(PageBytes() - 8, 0xFF);
        for (size_t k = 0; k < entries.size(); ++k) {
            const u32 v[2] = {entries[k].first, entries[k].second};
            for (u32 h = 0; h < 2; ++h) {
                m[4 * k + 2 * h] = static_cast<u8>(highFirst ? v[h] >> 8 : v[h]);
                m[4 * k + 2 * h + 1] = static_cast<u8>(highFirst ? v[h] : v[h] >> 8);
            }
        }
        return m;
    }
    std::vector<u8> MapOf(BadBlockMgr* s, u32 socket) {
        const std::vector<u8> page = PageBytesOf(PageGet(s, 0, 0), socket);
        return std::vector<u8>(page.begin() + 8, page.end());
    }
};

TEST_F(FsRemapTest, IsBuiltUnderItsNameAndSetsUpItsAreas) {
    Use(kFsDevice);
    ExpectIdentity({0x0B, "File System style", typeid(BBMgrFS), "BBMgrFS: dtor\nBadBlockMgr: dtor\n"});
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(0x0B);
    EXPECT_EQ(LogFrom(logStart), (std::vector<std::string>{"Bad blocking scheme = File System style",
                                                           "No image page get.\n",
                                                           "m_usRBAStartNo=1000, m_usRBABlkAmount=24",
                                                           "m_usUBAStartNo=0", "Max user data size = 135168000 bytes"}));
    EXPECT_EQ(s->NumBlocksProgGet(), 1000u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1000u);
    params.imageBlocks = 600;
    EXPECT_EQ(Start(0x0B)->NumBlocksProgGet(), 600u);
}

TEST_F(FsRemapTest, BadBlocksTakeTheGoodReservedBlocksInOrder) {
    Use(kFsDevice);
    SchemePtr s = Start(0x0B);
    // Socket 1: the allowed number, two of them inside the reserve.
    std::vector<u32> atLimit = Blocks(10, 22, 40);
    atLimit.push_back(1000);
    atLimit.push_back(1001);
    const Layout bad{{{5, 1001}, atLimit, {0, 9}, {}}};
    const size_t logStart = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(LogFrom(logStart).back(), "Block 0 is bad on Skt2");
    ASSERT_EQ(host.Failures().size(), 1u) << "block 0 is reported once";
    EXPECT_EQ(host.Failures()[0].mask, 0x4);
    EXPECT_EQ(host.Failures()[0].data, 1);

    EXPECT_EQ(Translate(s.get(), 5)[0], 1000u);
    EXPECT_EQ(Translate(s.get(), 6)[0], 6u);
    ImageMake(1);
    EXPECT_EQ(MapOf(s.get(), 0), MapExpected({{5, 1000}, {1001, 1002}}, false));
    const std::vector<u8> head = MapOf(s.get(), 0);
    EXPECT_EQ(std::vector<u8>(head.begin(), head.begin() + 8),
              (std::vector<u8>{0x05, 0x00, 0xE8, 0x03, 0xE9, 0x03, 0xEA, 0x03}));
    EXPECT_EQ(MapOf(s.get(), 3), MapExpected({}, false));

    // Every image block of the socket at the limit has a block of its own on the device.
    std::set<u32> used;
    for (u32 log = 0; log < s->NumBlocksProgGet(); ++log) {
        const u32 p = Translate(s.get(), log)[1];
        EXPECT_LT(p, 1024u) << log;
        EXPECT_TRUE(used.insert(p).second) << "two image blocks on block " << p;
    }
    EXPECT_EQ(Translate(s.get(), 10)[1], 1002u) << "1000 and 1001 are bad";
    EXPECT_EQ(Translate(s.get(), 850)[1], 1023u);
}

TEST_F(FsRemapTest, PageZeroOfBlockZeroCarriesTheMapAfterTheImagesFirstEightBytes) {
    Use(kFsDevice);
    SchemePtr s = Start(0x0B);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{5}, {}, {}, {}}}));
    ImageMake(2);
    const Page p = PageGet(s.get(), 0, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (u32 i = 0; i < 4; ++i) {
        const std::vector<u8> got = PageBytesOf(p, i);
        ASSERT_EQ(got.size(), PageBytes());
        EXPECT_EQ(std::vector<u8>(got.begin(), got.begin() + 8), std::vector<u8>(ImagePage(0, 0), ImagePage(0, 0) + 8));
        std::vector<u8> map(got.begin() + 8, got.end());
        EXPECT_EQ(map, MapExpected(i == 0 ? std::vector<std::pair<u32, u32>>{{5, 1000}} : std::vector<std::pair<u32, u32>>{},
                                   false))
            << "socket " << i << ": the spare area too";
    }
    EXPECT_EQ(PageGet(s.get(), 0, 1).data[0], ImagePage(0, 1));
    EXPECT_EQ(PageGet(s.get(), 1, 0).mode, BadBlockMgr::DATA_MODE_IMAGE);
    u8* read = nullptr;
    s->PageDataGetRead(0, 0, read, win);
    EXPECT_EQ(read, ImagePage(0, 0)) << "read back into the image's own place";
}

TEST_F(FsRemapTest, SixteenBitFieldsFollowTheHostsWordOrder) {
    for (int flag : {0, 1}) {
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, flag);
        SchemePtr s = Start(0x0B);
        EXPECT_FALSE(PowerUp(s.get(), Layout{{{5, 300}, {}, {}, {}}}));
        ImageMake(1);
        EXPECT_EQ(MapOf(s.get(), 0), MapExpected({{5, 8032}, {300, 8033}}, flag == 0)) << flag;
        EXPECT_EQ(Translate(s.get(), 300)[0], 8033u);
    }
}

TEST_F(FsRemapTest, AreasThatDoNotFitTheDeviceAreRefused) {
    const struct {
        u32 imageBlocks, blkBadMax;
        const char* text;
    } cases[] = {
        {1025, 24, "Image blks exceed device blks"},
        {1024, 1024, "UBA start block is in RBA area."},
        {1024, 1025, "RBA area exceeds device size."},
    };
    for (const auto& c : cases) {
        Use(kFsDevice);
        params.imageBlocks = c.imageBlocks;
        params.blkBadMax = c.blkBadMax;
        host.SetFeature("Bad block handling type", 0x0B);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
    }
    // The image must fit what the user area holds.
    Use(kFsDevice);
    host.SetParamStr(PARAM_IMAGE_SIZE, "135168001");
    host.SetFeature("Bad block handling type", 0x0B);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    EXPECT_EQ(ExpectHostError([&] { s->Initialize(); }).Code(), ERR_IMAGE_SIZE);
    host.SetParamStr(PARAM_IMAGE_SIZE, "135168000");
    s->Initialize();
}

TEST_F(FsRemapTest, RequiredGoodSettingsAreReplacedByBlockZero) {
    host.SetFeature("Required good block area: Start block", 100);
    host.SetFeature("Required good block area: Number of blocks", 10);
    SchemePtr s = Start(0x0B);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{105}, {}, {}, {}}}));
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(Translate(s.get(), 105)[0], 8032u);
    host.SetSocketsInJob(0x1);
    EXPECT_TRUE(PowerUp(s.get(), Layout{{{0}, {}, {}, {}}})) << "no socket left";
}

}  // namespace
}  // namespace skipvariant
