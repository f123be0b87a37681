// "Multi-Partition w NFC an BBT" (0xA0): the Linux-MTD table page written per socket into page 0
// of the table blocks, on this device and on an 8-bit one.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "bbm/codes/ReedSolomon9.h"
#include "bbm/schemes/bbt/BBMgr_NFC_GMPF_LinBBT.h"
#include "module/bbm/partition/PartitionFixture.h"

using testsupport::ExpectHostError;

namespace partitiontest {
namespace {

constexpr u32 kLinBbt = 0xA0;

class LinBbtTest : public PartitionTest {
protected:
    // The table page as the target format defines it, worked out here: block states first,
    // the signature and version (pair-swapped on a 16-bit bus) at 512, the code at 519; the
    // code is the i.MX sector code of the first 519 bytes (its own vectors are tested there).
    std::vector<u8> TablePage(const std::vector<u32>& bad) const {
        std::vector<u8> p(PageBytes(), 0xFF);
        for (u32 b : bad) p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        const std::vector<u8> head = params.dataWidth == 16 ? std::vector<u8>{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}
                                                            : std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
        std::copy(head.begin(), head.end(), p.begin() + 512);
        EXPECT_EQ(Rs9SectorCode(p.data(), p.size(), 0, &p[519]), 0);
        return p;
    }
    std::vector<u8> Tail(const std::vector<u8>& page) const {
        return std::vector<u8>(page.begin() + 512, page.begin() + 528);
    }
};

TEST_F(LinBbtTest, IsBuiltUnderItsNameAndReleasesWhatItHolds) {
    QmpSet({{1, 99, 90}, {100, 199, 50}});
    ExpectIdentity({kLinBbt, "Multi-Partition w NFC an BBT", typeid(BBMgr_NFC_GMPF_LinBBT),
                    "BBMgr_NFC_GMPF_LinBBT: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kLinBbt);
    EXPECT_TRUE(s->HasSpecialBBmark());
    EXPECT_TRUE(s->FillBadBlocksWithZeros());
    const u16* t = s->GetSpecialBBmark();
    EXPECT_EQ(t[0], BBMARK_WORD_AND);
    EXPECT_EQ(t[5], BBMARK_WORD_AND);
    EXPECT_EQ(t[6], BBMARK_END);
    // Selected as the generic scheme selects: the data only, nothing committed.
    EXPECT_EQ(Selected(), (Ranges{{1, 90}, {100, 149}}));
}

// Partitions 1 and 3: the table goes into page 0 of every selected block from partition 3's
// Start on, one page per socket; every other page is the image's.
TEST_F(LinBbtTest, TablePagesCarryEachSocketsBadBlocksByteForByte) {
    QmpSet({{1, 99, 90}, {kUnused, 0, 0}, {200, 299, 50}});
    ImageMake(256);
    SchemePtr s = Start(kLinBbt);
    const Layout bad = {{{}, {3, 4, 10, 210}, {5, 4000, 8191}, {6, 7, 8, 9}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(static_cast<BBMgr_NFC_GMPF_LinBBT*>(s.get())->TableStartGet(), 200u);

    // The code of an empty 16-bit table, worked out independently of the encoder.
    const std::vector<u8> empty = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF, 0xA2, 0xAC,
                                   0xE0, 0x7F, 0xCC, 0xCA, 0x6A, 0xEB, 0x4F};
    for (u32 blk : {200u, 249u}) {
        const Page p = PageGet(s.get(), blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(Tail(PageBytesOf(p, 0)), empty);
        for (u32 sk = 0; sk < 4; ++sk) EXPECT_EQ(PageBytesOf(p, sk), TablePage(bad[sk])) << "socket " << sk;
    }
    // Bad blocks 3, 4, 10 and 210 clear bits 6-7 of byte 0, 0-1 of byte 1, 4-5 of bytes 2 and 52.
    const std::vector<u8> s1 = PageBytesOf(PageGet(s.get(), 200, 0), 1);
    EXPECT_EQ((std::vector<u8>{s1[0], s1[1], s1[2], s1[52]}), (std::vector<u8>{0x3F, 0xFC, 0xCF, 0xCF}));
    EXPECT_EQ(PageBytesOf(PageGet(s.get(), 200, 0), 2).at(2047), 0x3F);

    for (const auto& bp : std::vector<std::pair<u32, u32>>{{199, 0}, {200, 1}, {1, 0}}) {
        const Page p = PageGet(s.get(), bp.first, bp.second);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_IMAGE);
        EXPECT_EQ(p.data[0], ImagePage(bp.first, bp.second)) << bp.first << "/" << bp.second;
    }
    // Read gives back the image's own page positions.
    u8* buf = nullptr;
    s->PageDataGetRead(200, 0, buf, win);
    EXPECT_EQ(buf, ImagePage(200, 0));
}

TEST_F(LinBbtTest, AByteWideTableFollowsTheFormatsOwnVectors) {
    Use(skipvariant::kLargePage8);
    QmpSet({{1, 99, 90}, {100, 199, 50}});
    ImageMake(101);
    SchemePtr s = Start(kLinBbt);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{}, {0, 1, 5, 10}, {}, {}}}));
    const Page p = PageGet(s.get(), 100, 0);
    EXPECT_EQ(Tail(PageBytesOf(p, 0)), (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1,
                                                        0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    const std::vector<u8> zero = PageBytesOf(p, 0);
    EXPECT_EQ(std::count(zero.begin(), zero.end(), 0xFF), static_cast<long>(zero.size()) - 14) << "signature, version and code only";
    // Socket 1's table is built although block 0 fails it.
    const std::vector<u8> t = PageBytesOf(p, 1);
    EXPECT_EQ((std::vector<u8>{t[0], t[1], t[2]}), (std::vector<u8>{0xF0, 0xF3, 0xCF}));
    EXPECT_EQ(t, TablePage({0, 1, 5, 10}));
}

TEST_F(LinBbtTest, APartitionOneLayoutHasNoTable) {
    QmpSet({{1, 99, 90}});
    ImageMake(4);
    SchemePtr s = Start(kLinBbt);
    // Block 2049's state would lie on the signature, but with no table nothing is recorded.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{2049}, {}, {}, {}}}));
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(static_cast<BBMgr_NFC_GMPF_LinBBT*>(s.get())->TableStartGet(), params.devBlocks);
    const Page p = PageGet(s.get(), 3, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_IMAGE);
    EXPECT_EQ(p.data[0], ImagePage(3, 0));
}

// Blocks 2048 to 2111 have their states on bytes 512 to 527: a socket with a bad block there
// is failed, not given a table that hides it or loses its signature.
TEST_F(LinBbtTest, ABadBlockWhoseStateFallsOnTheSignatureFailsItsSocket) {
    QmpSet({{1, 99, 90}, {100, 199, 50}});
    SchemePtr s = Start(kLinBbt);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{2047, 2112}, {2048}, {}, {2111}}}));
    const std::vector<std::string> log = LogFrom(host.EventLog().size() - 2);
    EXPECT_EQ(log, (std::vector<std::string>{"Bad block 2048 on DUT3 cannot be recorded in the bad block table \n",
                                             "Bad block 2111 on DUT1 cannot be recorded in the bad block table \n"}));
    ASSERT_EQ(host.Failures().size(), 2u);
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(host.Failures()[1].mask, 0x8);
    EXPECT_EQ(Translate(s.get(), 1), (std::vector<u32>{1, kNone, 1, kNone}));
}

// A block outside every partition translates to no block on every socket, in use or not, and
// no error ends a read of the whole device; both translations agree.
TEST_F(LinBbtTest, BlocksOutsideThePartitionsAreLeftOutWithoutAnError) {
    QmpSet({{1, 99, 90}, {100, 199, 50}});
    host.SetSocketsInJob(0x3);
    SchemePtr s = Start(kLinBbt);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1}, {}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 0), std::vector<u32>(4, kNone));
    EXPECT_EQ(Translate(s.get(), 8191), std::vector<u32>(4, kNone));
    EXPECT_EQ(Translate(s.get(), 1), (std::vector<u32>{2, 1, kNone, kNone}));
    u32 phys[4] = {};
    static_cast<BBMgr_NFC_GMPF_LinBBT*>(s.get())->BlockNumTranslate(1, phys, 77);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{2, 1, kNone, kNone}));

    ImageMake(2);
    for (const auto& bp : std::vector<std::pair<u32, u32>>{{8192, 0}, {1, 64}}) {
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        const ProgApiError e = ExpectHostError([&] { s->PageDataGet(bp.first, bp.second, mode, data, win); });
        EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE) << bp.first << "/" << bp.second;
        EXPECT_FALSE(e.HasText());
    }
}

TEST_F(LinBbtTest, PagesTooSmallForTheTableAreRefused) {
    Use({1024, 1024, 32, 20, 256, 8, 8});
    QmpSet({{1, 99, 90}, {100, 199, 50}});
    host.SetFeature("Bad block handling type", kLinBbt);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Pages of 264 bytes cannot hold the bad block table (528 bytes)");
}

}  // namespace
}  // namespace partitiontest
