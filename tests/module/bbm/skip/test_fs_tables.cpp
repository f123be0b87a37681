// The block-0 file-system table schemes: "Skip Dravikon" 0x27 and "Skip HCC EFFS" 0xA6.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_Skip_Dravikon.h"
#include "bbm/schemes/skip/BBMgr_Skip_HCC_EFFS.h"
#include "module/bbm/skip/SkipVariantFixture.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

// CRC-32/BZIP2, bit by bit.
u32 Bzip2Crc(const u8* d, size_t n) {
    u32 r = 0xFFFFFFFFu;
    for (size_t k = 0; k < n; ++k) {
        r ^= static_cast<u32>(d[k]) << 24;
        for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    }
    return ~r;
}

// The bit-position code as its closed form: (k << 16) | (65535 - k) for every set bit k.
u32 BitPositionCode(const u8* d, size_t n) {
    u32 acc = 0;
    for (u32 k = 0; k < 8 * n; ++k)
        if ((d[k / 8] >> (k % 8)) & 1u) acc ^= (k << 16) | (65535u - k);
    return acc;
}

u32 Le32At(const std::vector<u8>& p, size_t at) {
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<u32>(p[at + 3]) << 24);
}

class FsTableTest : public SkipVariantTest {};

TEST_F(FsTableTest, EachSchemeIsBuiltUnderItsNameAndReleasesWhatItHolds) {
    Use(kLargePage8);
    ExpectIdentity({0x27, "Skip Dravikon", typeid(BBMgr_Skip_Dravikon),
                    "BBMgr_Skip_Dravikon: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    Use(kThisDevice);
    ExpectIdentity({0xA6, "Skip HCC EFFS", typeid(BBMgr_Skip_HCC_EFFS),
                    "BBMgr_Skip_HCC_EFFS: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    for (const Geometry& g : {kLargePage8, kThisDevice}) {
        Use(g);
        EXPECT_EQ(Start(g.dataWidth == 8 ? 0x27 : 0xA6)->NumBlocksProgGet(), g.devBlocks - g.blkBadMax);
    }
}

TEST_F(FsTableTest, DravikonCheckValue) {
    const u8 abc[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(BBMgr_Skip_Dravikon::calc_crc(abc, 8), 0x582A5423u);
    EXPECT_EQ(Bzip2Crc(abc, 4) ^ 0x65666768u, 0x582A5423u) << "the reference agrees with the check value";
}

TEST_F(FsTableTest, DravikonRefusesThisDevice) {
    host.SetFeature("Bad block handling type", 0x27);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Skip Dravikon needs an 8-bit bus; this device has 16 bits");
}

TEST_F(FsTableTest, DravikonTablePageByteForByte) {
    const struct {
        Geometry geometry;
        u32 crcAt;  // byte of the page
        u32 markOffset;
    } cases[] = {
        {kLargePage8, 2048 + 1, 0},
        {kSmallPage8, 512, 5},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        host.SetSocketsInJob(0xF);
        SchemePtr s = Start(0x27);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.markOffset);
        const Layout bad{{{}, {2, 3, 700}, {0, 9}, Blocks(4, 20, 3)}};
        EXPECT_FALSE(PowerUp(s.get(), bad));
        ImageMake(1);
        const Page p = PageGet(s.get(), 0, BBMgr_Skip_Dravikon::kTablePage);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const u32 mainBytes = c.geometry.mainWords;
        for (u32 i : {0u, 1u, 3u}) {
            std::vector<u8> want(PageBytes(), 0xFF);
            const u8 start[] = {0xCE, 0xFA, 0xAD, 0xBA};
            const u8 end[] = {0xAF, 0xDE, 0xFE, 0xCA};
            std::memcpy(want.data(), start, 4);
            const u32 n = static_cast<u32>(bad[i].size());
            for (u32 b = 0; b < 4; ++b) want[4 + b] = static_cast<u8>(n >> (8 * b));
            for (u32 k = 0; k < n; ++k)
                for (u32 b = 0; b < 4; ++b) want[8 + 4 * k + b] = static_cast<u8>(bad[i][k] >> (8 * b));
            std::memcpy(want.data() + 8 + 4 * n, end, 4);
            const u32 crc = Bzip2Crc(want.data(), mainBytes - 4) ^ 0xFFFFFFFFu;  // main ends in 0xFF
            for (u32 b = 0; b < 4; ++b) want[c.crcAt + b] = static_cast<u8>(crc >> (8 * b));
            EXPECT_EQ(PageBytesOf(p, i), want) << "socket " << i << ", main " << mainBytes;
        }
        // Every other page is the image's.
        EXPECT_EQ(PageGet(s.get(), 0, 14).data[0], ImagePage(0, 14));
        EXPECT_EQ(PageGet(s.get(), 0, 16).mode, BadBlockMgr::DATA_MODE_IMAGE);
    }
}

TEST_F(FsTableTest, DravikonAllowsTwoBadBlocksAmongTheFirstFourAndReportsEachSocketOnce) {
    Use(kLargePage8);
    SchemePtr s = Start(0x27);
    const size_t logStart = host.EventLog().size();
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1, 2, 3}, {2, 3}, {0, 1, 2, 3}, {}}}));
    const std::vector<std::string> log = LogFrom(logStart);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Block 0 is bad on Skt2", "Too many early bad blocks on Skt0"}));
    ASSERT_EQ(host.Failures().size(), 2u);
    EXPECT_EQ(host.Failures()[1].mask, 0x1);
    EXPECT_EQ(host.Failures()[1].data, 1);
    EXPECT_EQ(Translate(s.get(), 0)[1], 0u);
    EXPECT_EQ(Translate(s.get(), 2)[1], 4u);

    // Its own failure of the last socket is reported as such.
    host.SetSocketsInJob(0x1);
    EXPECT_TRUE(PowerUp(s.get(), Layout{{{1, 2, 3}, {}, {}, {}}}));
}

TEST_F(FsTableTest, EffsCodesFollowTheirDefinitions) {
    const u8 zero[2] = {0, 0}, one[1] = {1};
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(zero, 0), 1u);
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(zero, 1), 0x01081100u);
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(zero, 2), 0x00010811u);
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(one, 1), 0u);
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CRC32Helper(1, 0), 0x01081100u);
    std::vector<u8> area(2048, 0);
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(area.data(), 2048), 0u);
    area[0] = 0x01;
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(area.data(), 2048), 0x0000FFFFu);
    area[0] = 0x02;
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(area.data(), 2048), 0x0001FFFEu);
    area[2047] = 0x80;
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(area.data(), 2048), BitPositionCode(area.data(), 2048));
}

TEST_F(FsTableTest, EffsTablePageByteForByte) {
    for (const Geometry& g : {kThisDevice, kLargePage8}) {
        Use(g);
        host.SetSocketsInJob(0xF);
        SchemePtr s = Start(0xA6);
        const Layout bad{{{}, {0x0105, 0x0200}, {0}, Blocks(2, g.blkBadMax, 3)}};
        EXPECT_FALSE(PowerUp(s.get(), bad));
        ImageMake(1);
        const Page p = PageGet(s.get(), 0, 63);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (u32 i : {0u, 1u, 3u}) {
            const std::vector<u8> got = PageBytesOf(p, i);
            ASSERT_EQ(got.size(), 2112u);
            std::vector<u8> want(2112, 0xFF);
            const u8 sig1[] = {0x42, 0x23, 0x1A, 0xBB}, sig2[] = {0x53, 0x74, 0x98, 0x78};
            std::memcpy(want.data(), sig1, 4);
            const size_t n = bad[i].size();
            want[8] = static_cast<u8>(n);
            want[9] = static_cast<u8>(n >> 8);
            for (size_t k = 0; k < n; ++k) {
                want[10 + 2 * k] = static_cast<u8>(bad[i][k]);
                want[11 + 2 * k] = static_cast<u8>(bad[i][k] >> 8);
            }
            const u32 crc = BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(want.data() + 8, 2040);
            for (u32 b = 0; b < 4; ++b) want[4 + b] = static_cast<u8>(crc >> (8 * b));
            const u32 code = BitPositionCode(want.data(), 2048);
            for (u32 b = 0; b < 4; ++b) want[2052 + b] = static_cast<u8>(code >> (8 * b));
            std::memcpy(want.data() + 2056, sig2, 4);
            EXPECT_EQ(got, want) << "socket " << i;
            EXPECT_EQ(Le32At(got, 2052), code);
        }
        const std::vector<u8> two = PageBytesOf(p, 1);
        EXPECT_EQ(std::vector<u8>(two.begin() + 8, two.begin() + 14),
                  (std::vector<u8>{0x02, 0x00, 0x05, 0x01, 0x00, 0x02}));
        EXPECT_EQ(PageGet(s.get(), 0, 62).data[0], ImagePage(0, 62));
        EXPECT_EQ(Translate(s.get(), 0x0105)[1], 0x0106u);
    }
}

TEST_F(FsTableTest, EffsRefusesPagesItsLayoutDoesNotFit) {
    for (const Geometry& g : {kSmallPage8, Geometry{1024, 1024, 64, 20, 2048, 4, 8}}) {
        Use(g);
        host.SetFeature("Bad block handling type", 0xA6);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_NE(e.Text().find("2048-byte main area"), std::string::npos) << e.Text();
    }
}

}  // namespace
}  // namespace skipvariant
