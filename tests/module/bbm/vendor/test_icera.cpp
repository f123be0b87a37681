// "BBM ICERA" 0x98: header copies, boot-code copies and file-system partitions, the header and
// bitmap pages with their checksum and codes, and the bitmaps read back at power-up.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_ICERA.h"
#include "byteorder.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/VendorOracles.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kId = 0x98;
constexpr u32 kNP = 8192 - 160;

class IceraTest : public VendorTest {
protected:
    BBMgr_ICERA* Icera(const SchemePtr& s) { return dynamic_cast<BBMgr_ICERA*>(s.get()); }
    // What the table scan hands the scheme for a page: each socket's words as the bus carried them.
    struct ScanPages {
        std::array<std::vector<u16>, 4> words;
        u16* bufs[4];
    };
    ScanPages Scan(const std::array<std::vector<u8>, 4>& pages) {
        ScanPages sp;
        for (u32 s = 0; s < 4; ++s) {
            std::vector<u8> p = pages[s].empty() ? std::vector<u8>(2112, 0xFF) : pages[s];
            for (u32 w = 0; w < 1056; ++w) sp.words[s].push_back(static_cast<u16>(p[2 * w] << 8 | p[2 * w + 1]));
            sp.bufs[s] = sp.words[s].data();
        }
        return sp;
    }
};

TEST_F(IceraTest, DefaultsLayHeadersBootCodeAndOnePartition) {
    ExpectIdentity({kId, "BBM ICERA", typeid(BBMgr_ICERA), "BBMgr_ICERA: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kId);
    EXPECT_EQ(s->NumBlocksProgGet(), kNP);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(s->BB_TableGetNumPages(), 4);
    EXPECT_FALSE(s->BBMDisturbBlankCheck());
    EXPECT_EQ(Icera(s)->BootSpareBlocksGet(), 8u);
    EXPECT_EQ(Icera(s)->PartitionStartGet(0), 16u);
    EXPECT_EQ(Icera(s)->PartitionBlocksGet(0), kNP - 16);
    EXPECT_EQ(Icera(s)->PartitionReserveGet(0), 160u);
    for (u32 b = 8; b < 16; ++b) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << "boot reserve " << b;
    for (u32 b : {0u, 7u, 16u, kNP - 1}) EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    EXPECT_EQ(Icera(s)->FindFSPartition(16), 0);
    EXPECT_EQ(Icera(s)->FindFSPartition(15), -1);
}

TEST_F(IceraTest, ChecksumAndCodeFollowTheirDefinitions) {
    std::vector<u8> frag(528, 0x00);
    EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(frag.data(), 528), 0u);
    std::fill(frag.begin(), frag.end(), 0xFF);
    EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(frag.data(), 528), 0u);
    std::fill(frag.begin(), frag.end(), 0x00);
    frag[0] = 0x01;
    EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(frag.data(), 528), 0x000Du);
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        for (u8& b : frag) b = static_cast<u8>(rng());
        EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(frag.data(), 528), oracle::IceraEcc(frag.data(), 528));
        EXPECT_EQ(BBMgr_ICERA::CalculateChecksumI4(frag.data(), 56), oracle::IceraChecksum(frag.data(), 56));
    }
    // The fourth byte of each group does not enter; the fold ORs the halves; the result is NOT.
    const u8 g[8] = {0x01, 0x02, 0x03, 0xEE, 0x10, 0x00, 0x00, 0x77};
    EXPECT_EQ(BBMgr_ICERA::CalculateChecksumI4(g, 8), ~((0x020103u + 0x001000u) >> 16 | (0x031103u & 0xFFFFu)));
}

TEST_F(IceraTest, HeaderAndBitmapPagesPerSocket) {
    SchemePtr s = Start(kId);
    // Socket 0: bad blocks in the boot reserve and in the partition. Socket 1: a bad block in
    // boot copy 2 moves it and the copies after it up by one.
    const Layout bad{{{10, 20}, {5}, {}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    const std::array<std::array<u32, 4>, 4> boot = {{{4, 5, 6, 7}, {4, 6, 7, 8}, {4, 5, 6, 7}, {4, 5, 6, 7}}};
    for (u32 h = 0; h < 4; ++h) {
        for (u32 i = 0; i < 4; ++i) {
            // Each call rebuilds the pages of every socket: one socket's at a time.
            WindowAt(h);
            const std::vector<u8> image(WindowPage(h, 0), WindowPage(h, 0) + 2112);
            EXPECT_EQ(PageFor(s.get(), h, 0, i), oracle::IceraHeaderPage(oracle::kThisDevice, image, h, boot[i]))
                << "header " << h << ", socket " << i;
            EXPECT_EQ(PageFor(s.get(), h, 1, i), oracle::IceraBitmapPage(oracle::kThisDevice, bad[i]))
                << "bitmap " << h << ", socket " << i;
        }
    }
    // Socket 1's header as the target reads it: N, the copy's number, the boot copies.
    const std::vector<u8> hdr = Stream(PageFor(s.get(), 2, 0, 1));
    EXPECT_EQ(Le32Load(&hdr[16]), 8192u);
    EXPECT_EQ(Le32Load(&hdr[20]), 2u);
    EXPECT_EQ(Le32Load(&hdr[28]), 6u);
    EXPECT_EQ(Le32Load(&hdr[36]), 8u);
    EXPECT_EQ(Translate(s.get(), 5)[1], 6u);
    EXPECT_EQ(Translate(s.get(), 10)[0], 11u) << "the boot area skips from its start";
    EXPECT_EQ(Translate(s.get(), 16)[0], 16u) << "the partition from its own";
    // A bitmap with bad blocks 3 and 10: 0x08, 0x04, then 0x00.
    host.SetFeature("ICERA: Max BB in Header Area", 1);
    SchemePtr s2 = Start(kId);
    EXPECT_FALSE(PowerUp(s2.get(), {{{3, 10}, {}, {}, {}}}));
    const std::vector<u8> bm = Stream(PageFor(s2.get(), 0, 1, 0));
    EXPECT_EQ(bm[0], 0x08);
    EXPECT_EQ(bm[1], 0x04);
    for (u32 k = 2; k < 2048; ++k) EXPECT_EQ(bm[k], 0x00) << k;
}

TEST_F(IceraTest, BadHeaderBlocksFailOrAreLeftOutAsAllowed) {
    {
        SchemePtr s = Start(kId);
        const size_t logStart = host.EventLog().size();
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {2}, {}}}));
        EXPECT_EQ(LogFrom(logStart).back(),
                  "There are too many bad blocks(1) within header copy area on DUT2, only #0 BB allowed\n");
        EXPECT_EQ(host.Failures().back().mask, 0x4);
        EXPECT_EQ(Translate(s.get(), 0)[2], 0xFFFFFFFFu);
    }
    host.SetSocketsInJob(0xF);
    host.SetFeature("ICERA: Max BB in Header Area", 1);
    SchemePtr s = Start(kId);
    EXPECT_TRUE(s->BBMDisturbBlankCheck());
    const size_t failures = host.Failures().size();
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {2}, {}}}));
    EXPECT_EQ(host.Failures().size(), failures);
    for (u32 page : {0u, 1u, 5u}) {
        WindowAt(2);
        const Page p = PageGet(s.get(), 2, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.data[2], nullptr) << "page " << page;
        EXPECT_NE(p.data[1], nullptr) << "page " << page;
    }
}

TEST_F(IceraTest, RegionsFailSocketsOverTheirReserves) {
    host.SetFeature("ICERA: Filesystem 2nd Partition Start Block", 100);
    host.SetFeature("ICERA: Filesystem 1st Partition Blocks", 80);  // 16-95, reserve 4
    SchemePtr s = Start(kId);
    EXPECT_EQ(Icera(s)->PartitionReserveGet(0), 4u);
    EXPECT_EQ(Icera(s)->PartitionStartGet(1), 100u);
    EXPECT_EQ(Icera(s)->PartitionReserveGet(1), 160u);
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 97)) << "between the partitions";
    std::vector<u32> boot9, part5;
    for (u32 b = 4; b < 13; ++b) boot9.push_back(b);
    for (u32 b = 30; b < 35; ++b) part5.push_back(b);
    const size_t logStart = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), {{boot9, part5, {20, 21, 22, 23}, {}}}));
    const std::vector<std::string> log = LogFrom(logStart);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{
                  "There are too many bad blocks(9) within boot code copy area on DUT4, only #8 BB allowed\n",
                  "There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n"}));
    EXPECT_EQ(Translate(s.get(), 95)[2], 99u) << "socket 2: four bad blocks push the last block to the reserve's end";
    EXPECT_EQ(Translate(s.get(), 100)[2], 100u) << "the next partition from its own start";
    EXPECT_EQ(Translate(s.get(), 95)[0], 0xFFFFFFFFu) << "a failed socket is left out";
}

TEST_F(IceraTest, SettingsTheLayoutCannotHoldAreRefused) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, u32>> features;
        const char* text;
    } cases[] = {
        {"header allowance of H - 1", {{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
        {"no header copy", {{"ICERA: Header Copies", 0}}, "Too many BB allowed in header area!"},
        {"overlapping partitions",
         {{"ICERA: Filesystem 2nd Partition Start Block", 100}, {"ICERA: Filesystem 1st Partition Blocks", 90}},
         "FS partition settings overlapped!"},
        {"boot copies past the file system", {{"ICERA: Boot Code Copies", 13}}, "Filesystem start block error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : c.features) host.SetFeature(f.first, f.second);
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_EQ(e.Text(), c.text);
        for (const auto& f : c.features) host.ClearFeature(f.first);
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
}

TEST_F(IceraTest, BitmapsAreReadBack) {
    host.SetFeature("ICERA: Max BB in Header Area", 1);
    SchemePtr s = Start(kId);
    const Layout bad{{{1, 300}, {}, {7000}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    // The bitmap pages as the devices hold them after the job; socket 0's header block 1 is bad
    // and was never programmed (its page reads erased).
    std::array<std::array<std::vector<u8>, 4>, 4> held;
    for (u32 h = 0; h < 4; ++h)
        for (u32 i = 0; i < 4; ++i) held[h][i] = PageFor(s.get(), h, 1, i);
    held[1][0].assign(2112, 0xFF);

    SchemePtr r = Start(kId);
    EXPECT_EQ(r->BB_InitialHandleBBMark(), 1);
    for (u32 h = 0; h < 4; ++h) {
        int blk = -1, page = -1;
        ASSERT_EQ(r->BB_TableQueryPage(static_cast<int>(h), blk, page), 1);
        EXPECT_EQ(blk, static_cast<int>(h));
        EXPECT_EQ(page, 1);
        ScanPages sp = Scan(held[h]);
        EXPECT_EQ(r->BB_TableAnalyzeResult(static_cast<int>(h), sp.bufs), 1) << "page " << h;
    }
    std::vector<u8> info(8192, 0xEE);
    ASSERT_EQ(r->BB_GetBadBlockInfo(info.data()), 1);
    for (u32 b = 0; b < 8192; ++b) {
        const u8 want = b == 1 || b == 300 ? 0x1 : b == 7000 ? 0x4 : 0x0;
        EXPECT_EQ(info[b], want) << "block " << b;
    }
    // A bitmap page damaged in one byte ends the read-back.
    EXPECT_EQ(r->BB_InitialHandleBBMark(), 1);
    std::array<std::vector<u8>, 4> damaged = held[0];
    damaged[3][100] ^= 0x10;
    ScanPages sp = Scan(damaged);
    const size_t logStart = host.EventLog().size();
    EXPECT_EQ(r->BB_TableAnalyzeResult(0, sp.bufs), 0);
    EXPECT_EQ(LogFrom(logStart), (std::vector<std::string>{"BB_TableAnalyzeResult ECC mismatch!\n"}));
    EXPECT_EQ(r->BB_GetBadBlockInfo(info.data()), 0);
    // Blank devices hold no bitmap: the read-back fails and the scan falls back.
    EXPECT_EQ(r->BB_InitialHandleBBMark(), 1);
    for (u32 h = 0; h < 4; ++h) {
        ScanPages blank = Scan({});
        EXPECT_EQ(r->BB_TableAnalyzeResult(static_cast<int>(h), blank.bufs), 1);
    }
    EXPECT_EQ(r->BB_GetBadBlockInfo(info.data()), 0);
    int blk = 0, page = 0;
    EXPECT_EQ(r->BB_TableQueryPage(4, blk, page), 0) << "four header copies";
}

}  // namespace
}  // namespace skipvariant
