// "Samsung Windows CE style" 0x10: the image moved down by one page, the remap table in the top
// good block with its codes, and the limits it fails sockets for.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_SamMS.h"
#include "byteorder.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/VendorOracles.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kId = 0x10;
constexpr u32 kN = 8192;
constexpr u32 kTableLog = 8192 - 160 - 1;  // L
constexpr u32 kPage = 2112;

class SamMSTest : public VendorTest {
protected:
    // A host image whose page 0 tells itself apart, spare included.
    std::vector<u8> FirstPage() {
        std::vector<u8> p(kPage);
        for (u32 k = 0; k < kPage; ++k) p[k] = static_cast<u8>(k * 7 + 3);
        return p;
    }
    void SetUp() override {
        VendorTest::SetUp();
        host.SetImage(FirstPage());
    }
    std::vector<u8> Spare() {
        const std::vector<u8> p = FirstPage();
        return std::vector<u8>(p.begin() + 2048, p.end());
    }
    std::vector<u8> TablePage(BadBlockMgr* s, u32 page, u32 socket) { return PageFor(s, kTableLog, page, socket); }
    // Table word w of a socket, as the target reads it (low byte first in its stream).
    u16 Word(BadBlockMgr* s, u32 socket, u32 w) {
        const std::vector<u8> p = Stream(TablePage(s, 1 + w / 1024, socket));
        return static_cast<u16>(p[2 * (w % 1024)] | p[2 * (w % 1024) + 1] << 8);
    }
};

TEST_F(SamMSTest, IsBuiltUnderItsNameWithMarkOffsetTwo) {
    ExpectIdentity({kId, "Samsung Windows CE style", typeid(BBMgr_SamMS), "BBMgr_SamMS: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kId);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 2u);
    EXPECT_EQ(s->NumBlocksProgGet(), 8032u);
    EXPECT_EQ(s->NumBlocksReadGet(), 8032u);
    params.imageBlocks = 100;
    EXPECT_EQ(Start(kId)->NumBlocksProgGet(), 100u) << "a smaller image never reaches the table block";
}

TEST_F(SamMSTest, TheTableGoesToTheTopGoodBlockOfEachSocket) {
    SchemePtr s = Start(kId);
    const Layout bad{{{}, {5}, {kN - 2, kN - 1}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(Translate(s.get(), kTableLog), (std::vector<u32>{kN - 1, kN - 1, kN - 3, kN - 1}));
    // Each top bad block is counted twice: passed over for the table, then as a bad block.
    EXPECT_EQ(Word(s.get(), 2, 0), 4u);
    EXPECT_EQ(Word(s.get(), 2, kN - 2 + 1), kN - 4);
    EXPECT_EQ(Word(s.get(), 2, kN - 1 + 1), kN - 5);
    EXPECT_EQ(Word(s.get(), 0, 0), 0u);
    EXPECT_EQ(Word(s.get(), 1, 0), 1u);
    EXPECT_EQ(Word(s.get(), 1, 6), kN - 2) << "block 5 takes the block below the table block";
    EXPECT_EQ(Translate(s.get(), 5)[1], kN - 2);
    EXPECT_EQ(Translate(s.get(), 5)[0], 5u);
    // Page 0 of the table block is the image's first page, main and spare, on every socket.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(TablePage(s.get(), 0, i), FirstPage()) << "socket " << i;
    const Page p = PageGet(s.get(), kTableLog, 3);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_NE(p.data[0], p.data[2]) << "one table per socket";
}

TEST_F(SamMSTest, TablePagesAreTheDefinedTableWithSpareAndCode) {
    SchemePtr s = Start(kId);
    // Socket 0: the last word of table page 1 belongs to bad block 1022; its first candidate
    // N - 2 is bad too. Socket 3: bad blocks spread, block 8000 among them.
    const Layout bad{{{1022, kN - 2}, {}, {}, {3, 700, 1500, 8000}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    for (u32 i : {0u, 3u}) {
        const oracle::WinCeTable t = oracle::WinCeTableBuild(oracle::kThisDevice, bad[i], Spare());
        ASSERT_TRUE(t.fits);
        EXPECT_EQ(Translate(s.get(), kTableLog)[i], t.tableBlock);
        for (u32 page = 1; page < 64; ++page)
            EXPECT_EQ(TablePage(s.get(), page, i), t.pages[page - 1]) << "socket " << i << " page " << page;
    }
    EXPECT_EQ(Word(s.get(), 0, 1023), kN - 3) << "N - 2 passed over and counted";
    EXPECT_EQ(Word(s.get(), 0, kN - 2 + 1), kN - 4);
    EXPECT_EQ(Word(s.get(), 0, 0), 3u);
    // Pages 1 to 8 are full: image page 0's spare with the code; page 9 holds one word, its spare
    // stays 0xFF.
    const std::vector<u8> full = TablePage(s.get(), 8, 0), partial = TablePage(s.get(), 9, 0);
    const std::vector<u8> spare = Spare();
    for (u32 k = 0; k < 64; ++k) {
        if (k >= 8 && k <= 11) continue;  // the code, in stream bytes 8 to 10
        EXPECT_EQ(full[2048 + k], spare[k]) << "spare byte " << k;
    }
    for (u32 k = 2048; k < kPage; ++k) EXPECT_EQ(partial[k], 0xFF) << k;
    EXPECT_EQ(Stream(partial)[0] | Stream(partial)[1] << 8, 0xFFFF) << "block 8191 is good";
}

TEST_F(SamMSTest, SocketsAtTheLimitFail) {
    SchemePtr s = Start(kId);
    // Socket 1: the top 160 blocks bad; socket 3: 80 bad blocks whose candidates are all bad.
    std::vector<u32> top, paired;
    for (u32 k = 0; k < 160; ++k) top.push_back(kN - 1 - k);
    for (u32 k = 0; k < 80; ++k) paired.push_back(10 + k);
    for (u32 k = 0; k < 80; ++k) paired.push_back(kN - 2 - k);
    const size_t logStart = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), {{{}, top, {}, paired}}));
    const std::vector<std::string> log = LogFrom(logStart);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Number of bad blocks exceeds maximum on dut3",
                                        "Number of bad blocks exceeds maximum on dut1"}));
    ASSERT_EQ(host.Failures().size(), 2u);
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(host.Failures()[1].mask, 0x8);
    EXPECT_EQ(Translate(s.get(), kTableLog), (std::vector<u32>{kN - 1, 0xFFFFFFFFu, kN - 1, 0xFFFFFFFFu}));
    EXPECT_TRUE(PageFor(s.get(), kTableLog, 1, 1).empty());
    // 79 top bad blocks, each counted twice, stay below the limit: the table block is N - 80.
    host.SetSocketsInJob(0xF);
    top.resize(79);
    SchemePtr s2 = Start(kId);
    EXPECT_FALSE(PowerUp(s2.get(), {{top, {}, {}, {}}}));
    EXPECT_EQ(Translate(s2.get(), kTableLog)[0], kN - 80);
    EXPECT_EQ(Word(s2.get(), 0, 0), 158u);
}

TEST_F(SamMSTest, ImagePagesMoveDownByOne) {
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    WindowAt(4, 2);
    const Page p = PageGet(s.get(), 4, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(p.data[0], WindowPage(4, 1));
    EXPECT_EQ(PageGet(s.get(), 4, 62).data[0], WindowPage(4, 63));
    EXPECT_EQ(PageGet(s.get(), 4, 63).data[0], WindowPage(5, 0)) << "inside the window: the next block's page 0";
    // At the window's end the next block's first page comes from the host.
    std::vector<u8> img(7u * 64 * kPage, 0x11);
    std::fill_n(img.begin() + 6 * 64 * kPage, kPage, 0x66);
    host.SetImage(img);
    const Page end = PageGet(s.get(), 5, 63);
    EXPECT_EQ(end.mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(std::vector<u8>(end.data[0], end.data[0] + kPage), std::vector<u8>(kPage, 0x66));
    // Past the image's end the page reads erased.
    WindowAt(6);
    const Page past = PageGet(s.get(), 6, 63);
    EXPECT_EQ(std::vector<u8>(past.data[0], past.data[0] + kPage), std::vector<u8>(kPage, 0xFF));
    EXPECT_EQ(ExpectHostError([&] { PageGet(s.get(), kTableLog, 64); }).Text(), "Bad pBFFI");
}

TEST_F(SamMSTest, GeometriesTheTableCannotTakeAreRefused) {
    const Geometry cases[] = {
        {1024, 1024, 64, 20, 2048, 64, 8},   // an 8-bit bus: M words do not fill M bytes
        {65536, 8192, 2, 160, 1024, 32, 16},  // one table page of 1024 words for 65536 blocks
        {1024, 1024, 64, 20, 128, 4, 16},     // main area below the 512 bytes the code covers
    };
    for (const Geometry& g : cases) {
        Use(g);
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_NE(e.Text().find("Samsung Windows CE style: the remap table needs a 16-bit bus"), std::string::npos)
            << e.Text();
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
}

}  // namespace
}  // namespace skipvariant
