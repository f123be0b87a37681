// The skip schemes that add a special bad-block-mark table, or nothing, to "Skip Bad Blocks":
// 0x3C, 0x96, 0x17, 0xC0, 0x92.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_Hestrava_Nav_Skip.h"
#include "bbm/schemes/skip/BBMgr_OKT_SDKQ4C.h"
#include "bbm/schemes/skip/BBMgr_Ostrin_Nav_Skip.h"
#include "bbm/schemes/skip/BBMgr_Skip_BBMark.h"
#include "bbm/schemes/skip/BBMgr_Skip_Monahans_ECC.h"
#include "module/bbm/skip/SkipVariantFixture.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

class MarkDescriptorTest : public SkipVariantTest {
protected:
    void SetUp() override {
        SkipVariantTest::SetUp();
        host.SetFeature("Bad Block Marker Offset", 8);  // mandatory for 0x3C
    }
    // Every entry of a table of `entries`: the marked ones as given, BBMARK_END at `end`, the
    // rest up to the end BBMARK_NONE.
    static void ExpectTable(const u16* t, u32 end, const std::map<u32, u16>& marks, const std::string& what) {
        ASSERT_NE(t, nullptr) << what;
        for (u32 j = 0; j <= end; ++j) {
            u16 want = BBMARK_NONE;
            if (j == end)
                want = BBMARK_END;
            else if (marks.count(j))
                want = marks.at(j);
            EXPECT_EQ(t[j], want) << what << ": entry " << j;
        }
    }
};

const struct {
    SchemeIdentity identity;
    Geometry geometry;
} kSchemes[] = {
    {{0x3C, "Skip with Specail Bad Block Mark", typeid(BBMgr_Skip_BBMark),
      "BBMgr_Skip_BBMark: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     kThisDevice},
    // 8-bit devices only: a test geometry.
    {{0x96, "Hestrava Navigation large blocks", typeid(BBMgr_Hestrava_Nav_Skip),
      "BBMgr_Hestrava_Nav_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     kLargePage8},
    {{0x17, "Ostrin Navigation Skip", typeid(BBMgr_Ostrin_Nav_Skip),
      "BBMgr_Ostrin_Nav_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     kThisDevice},
    {{0xC0, "Skip With Monahans ECC", typeid(BBMgr_Skip_Monahans_ECC),
      "BBMgr_Skip_Monahans_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     kThisDevice},
    {{0x92, "OKT File System for SDKQ4C", typeid(BBMgr_OKT_SDKQ4C),
      "BBMgr_OKT_SDKQ4C:\tdtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     kThisDevice},
};

TEST_F(MarkDescriptorTest, EachSchemeIsBuiltUnderItsNameAndReleasesItsTable) {
    for (const auto& c : kSchemes) {
        Use(c.geometry);
        ExpectIdentity(c.identity);
    }
}

TEST_F(MarkDescriptorTest, ImageBlocksLandOnTheNextGoodBlockOfEachSocketAsWithSkipBadBlocks) {
    for (const auto& c : kSchemes) {
        Use(c.geometry);
        host.SetSocketsInJob(0xF);
        const size_t logStart = host.EventLog().size();
        const size_t failStart = host.Failures().size();
        SchemePtr s = Start(c.identity.id);
        const u32 blocks = c.geometry.devBlocks - c.geometry.blkBadMax;
        EXPECT_EQ(s->NumBlocksProgGet(), blocks) << c.identity.name;
        EXPECT_EQ(s->NumBlocksReadGet(), blocks) << c.identity.name;

        const Layout bad = StandardLayout(c.geometry.blkBadMax);
        EXPECT_FALSE(PowerUp(s.get(), bad)) << c.identity.name;
        ASSERT_EQ(host.Failures().size(), failStart + 1) << c.identity.name;
        const sim::FailureRecord& f = host.Failures().back();
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
        EXPECT_EQ(f.mask, 0x4) << c.identity.name << ": block 0 bad";
        EXPECT_EQ(f.data, 1);
        EXPECT_EQ(LogFrom(logStart).back(), "Block 0 is bad on Skt2") << c.identity.name;
        for (u32 log : {0u, 2u, 3u, 8u, 699u, blocks - 1}) {
            const std::vector<u32> phys = Translate(s.get(), log);
            for (u32 i : {0u, 1u, 3u}) EXPECT_EQ(phys[i], GoodBlock(bad[i], log)) << c.identity.name << " block " << log;
        }
        EXPECT_EQ(Translate(s.get(), blocks - 1)[3], c.geometry.devBlocks - 1)
            << c.identity.name << ": the allowed number of bad blocks still fits";

        // One more bad block than allowed fails that socket alone.
        Layout over = bad;
        over[3] = Blocks(2, c.geometry.blkBadMax + 1, 3);
        over[2].clear();
        host.SetSocketsInJob(0xF);
        EXPECT_FALSE(PowerUp(s.get(), over));
        ASSERT_EQ(host.Failures().size(), failStart + 2);
        EXPECT_EQ(host.Failures().back().mask, 0x8);
        EXPECT_EQ(host.EventLog().back(),
                  "To many bad blocks on Skt1, need:" + std::to_string(c.geometry.blkBadMax + 2) + " blocks");
    }
}

TEST_F(MarkDescriptorTest, SpecialMarkTableFollowsOffsetAndMasks) {
    const u16 W = BBMARK_WORD_AND, L = BBMARK_LOW_AND, H = BBMARK_HIGH_AND;
    const struct {
        const char* what;
        Geometry geometry;
        int masks;  // -1: absent
        u32 offset;
        std::map<u32, u16> marks;
    } cases[] = {
        {"this device, no masks", kThisDevice, -1, 8, {{0, W}, {5, W}, {8, W}}},
        {"this device, low bytes", kThisDevice, 1, 8, {{0, L}, {5, L}, {8, L}}},
        {"this device, high bytes", kThisDevice, 2, 20, {{0, H}, {5, H}, {20, H}}},
        {"this device, masks 3 mark nothing", kThisDevice, 3, 8, {}},
        {"8-bit, masks not used", kLargePage8, 2, 2, {{0, L}, {2, L}, {5, L}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        host.ClearFeature("Bad Block Mark Masks");
        if (c.masks >= 0) host.SetFeature("Bad Block Mark Masks", static_cast<u32>(c.masks));
        host.SetFeature("Bad Block Marker Offset", c.offset);
        SchemePtr s = Start(0x3C);
        EXPECT_TRUE(s->HasSpecialBBmark()) << c.what;
        ExpectTable(s->GetSpecialBBmark(), 31, c.marks, c.what);
    }
}

TEST_F(MarkDescriptorTest, MarkTableSettingsAndBusWidthAreChecked) {
    host.ClearFeature("Bad Block Marker Offset");
    host.SetFeature("Bad block handling type", 0x3C);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Missing parameter: Bad Block Marker Offset");
    EXPECT_EQ(e.File(), "..\\BBMgr_Skip_BBMark");

    host.SetFeature("Bad Block Marker Offset", 31);  // would overwrite the end marker
    e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_NE(e.Text().find("Bad Block Marker Offset"), std::string::npos) << e.Text();
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);

    // Hestrava stops on this device: 16-bit bus.
    host.SetFeature("Bad block handling type", 0x96);
    SchemePtr h(BadBlockMgr::Construct(&params, nullptr));
    e = ExpectHostError([&] { h->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "device data width specified niether 16 nor 8!?");
    EXPECT_FALSE(h->HasSpecialBBmark());
}

TEST_F(MarkDescriptorTest, FixedMarkTablesOfHestravaAndOkt) {
    const u16 L = BBMARK_LOW_AND;
    const struct {
        u32 id;
        Geometry geometry;
        u32 end;
        std::map<u32, u16> marks;
    } cases[] = {
        {0x96, kLargePage8, 63, {{5, L}}},
        {0x92, kThisDevice, 6, {{0, L}, {1, L}, {5, L}}},
        {0x92, kSmallPage8, 6, {{0, L}, {1, L}, {5, L}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        SchemePtr s = Start(c.id);
        EXPECT_TRUE(s->HasSpecialBBmark());
        ExpectTable(s->GetSpecialBBmark(), c.end, c.marks, std::to_string(c.id));
    }
    for (u32 id : {0x17u, 0xC0u}) {
        SchemePtr s = Start(id);
        EXPECT_FALSE(s->HasSpecialBBmark());
        EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    }
}

TEST_F(MarkDescriptorTest, WithoutHostMemoryNoTableIsClaimed) {
    for (const auto& c : kSchemes) {
        Use(c.geometry);
        host.FailAllocAtCall(1);
        SchemePtr s = Start(c.identity.id);
        EXPECT_FALSE(s->HasSpecialBBmark()) << c.identity.name;
        EXPECT_EQ(s->GetSpecialBBmark(), nullptr) << c.identity.name;
        host.FailAllocAtCall(0);
    }
}

TEST_F(MarkDescriptorTest, OktFailsSocketsWhoseFileSystemBlocksAreBadOnce) {
    SchemePtr s = Start(0x92);
    const size_t logStart = host.EventLog().size();
    // Socket 0: block 1 bad; socket 1: block 0 bad; socket 2: blocks 0 and 1 bad; socket 3: good.
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{1, 7}, {0}, {0, 1}, {2, 3}}}));
    const std::vector<std::string> log = LogFrom(logStart);
    const std::vector<std::string> failures(log.end() - 3, log.end());
    EXPECT_EQ(failures, (std::vector<std::string>{"Block 0 is bad on Skt3", "Block 0 is bad on Skt2",
                                                  "\tIFBS block of DUT1\tis bad\n"}));
    ASSERT_EQ(host.Failures().size(), 3u) << "each failed socket is reported once";
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(host.Failures()[1].mask, 0x4);
    EXPECT_EQ(host.Failures()[2].mask, 0x1);
    EXPECT_EQ(host.Failures()[2].data, 0);
    EXPECT_EQ(host.Failures()[2].address, 0u);
    EXPECT_EQ(Translate(s.get(), 2)[3], 4u) << "the socket left goes on";

    // When that leaves no socket, the check says so.
    host.SetSocketsInJob(0x9);
    EXPECT_TRUE(PowerUp(s.get(), Layout{{{1}, {}, {}, {1}}}));
}

}  // namespace
}  // namespace skipvariant
