// The block-0 table skip schemes: "Ambrelsin Mode4 style" 0x35 and "Ambrelsin Mode5 style" 0x48.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_MODE4.h"
#include "bbm/schemes/skip/BBMgr_MODE5.h"
#include "module/bbm/skip/SkipVariantFixture.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

const struct MODE {
    SchemeIdentity identity;
    const char* text;
    u32 countBytes;
    u32 listStart;
} kModes[] = {
    {{0x35, "Ambrelsin Mode4 style", typeid(BBMgr_MODE4), "BBMgr_MODE4: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     "NAND128MMODE4", 1, 19},
    {{0x48, "Ambrelsin Mode5 style", typeid(BBMgr_MODE5), "BBMgr_MODE5: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     "NAND002GMODE5", 2, 20},
};

class Block0TableTest : public SkipVariantTest {
protected:
    void OffsetSet(int d) {
        host.ClearFeature("device blocks offset");
        if (d >= 0) host.SetFeature("device blocks offset", static_cast<u32>(d));
    }
    // The table page: text, 00, FF FF, the count (listed + 1) in its field, zeros up to the
    // list, each bad block low byte first, 0xFF to the end of the page, spare included.
    std::vector<u8> TableExpected(const MODE& m, const std::vector<u32>& bad) const {
        std::vector<u8> t(PageBytes(), 0xFF);
        std::memcpy(t.data(), m.text, 13);
        t[13] = 0;
        const u32 count = static_cast<u32>(bad.size()) + 1;
        for (u32 z = 16; z < m.listStart; ++z) t[z] = 0;
        t[16] = static_cast<u8>(count);
        if (m.countBytes == 2) t[17] = static_cast<u8>(count >> 8);
        for (size_t k = 0; k < bad.size(); ++k) {
            t[m.listStart + 2 * k] = static_cast<u8>(bad[k]);
            t[m.listStart + 2 * k + 1] = static_cast<u8>(bad[k] >> 8);
        }
        return t;
    }
};

TEST_F(Block0TableTest, EachModeIsBuiltUnderItsNameAndReleasesWhatItHolds) {
    for (const MODE& m : kModes) ExpectIdentity(m.identity);
}

TEST_F(Block0TableTest, BlockCountsAndPlacesFollowTheOffset) {
    const struct {
        Geometry geometry;
        int offset;  // -1: absent
        u32 prog, read;
        u32 firstImagePlace;  // skip(x) for image block 0
    } cases[] = {
        {{1024, 10, 64, 20, 1024, 32, 16}, -1, 11, 10, 1},
        {{1024, 10, 64, 20, 1024, 32, 16}, 2, 10, 10, 3},
        // The whole device: the reserve holds the allowed bad blocks only.
        {kThisDevice, 0, 8033, 8032, 1},
        {kThisDevice, 5, 8027, 8027, 6},
    };
    for (const MODE& m : kModes)
        for (const auto& c : cases) {
            Use(c.geometry);
            OffsetSet(c.offset);
            host.SetSocketsInJob(0xF);
            SchemePtr s = Start(m.identity.id);
            EXPECT_EQ(s->NumBlocksProgGet(), c.prog) << m.identity.name << " d=" << c.offset;
            EXPECT_EQ(s->NumBlocksReadGet(), c.read) << m.identity.name << " d=" << c.offset;
            const Layout bad = StandardLayout(c.geometry.blkBadMax);
            EXPECT_FALSE(PowerUp(s.get(), bad));
            const bool wholeDevice = c.geometry.imageBlocks == c.geometry.devBlocks;
            for (u32 i : {0u, 1u, 3u}) {
                EXPECT_EQ(Translate(s.get(), 0)[i], GoodBlock(bad[i], c.firstImagePlace)) << m.identity.name;
                // With the allowed bad blocks below it, the last image block of the whole device
                // lies one block past its end: left out (the socket fails if the job programs it).
                const u32 last = i == 3 && wholeDevice ? 0xFFFFFFFFu : GoodBlock(bad[i], c.read - 1 + c.firstImagePlace);
                EXPECT_EQ(Translate(s.get(), c.read - 1)[i], last) << m.identity.name << " socket " << i;
            }
            if (wholeDevice) {
                EXPECT_EQ(Translate(s.get(), c.read - 2)[3], c.geometry.devBlocks - 1) << m.identity.name;
            }
            if (c.offset <= 0) {
                EXPECT_EQ(Translate(s.get(), c.prog - 1), (std::vector<u32>{0, 0, 1, 0}))
                    << "the table block lies on the first good block";
            }
        }
}

TEST_F(Block0TableTest, TablePageIsWrittenIntoEveryPageOfTheTableBlock) {
    for (const MODE& m : kModes) {
        host.SetSocketsInJob(0xF);
        SchemePtr s = Start(m.identity.id);
        const Layout bad{{{}, {0x0123, 0x0456}, {0}, Blocks(2, 160, 3)}};
        EXPECT_FALSE(PowerUp(s.get(), bad));
        const u32 table = s->NumBlocksProgGet() - 1;
        for (u32 page : {0u, 17u, 63u}) {
            const Page p = PageGet(s.get(), table, page);
            EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (u32 i : {0u, 1u, 3u})
                EXPECT_EQ(PageBytesOf(p, i), TableExpected(m, bad[i])) << m.identity.name << " socket " << i << " page " << page;
        }
        const std::vector<u8> none = PageBytesOf(PageGet(s.get(), table, 0), 0);
        EXPECT_EQ(std::vector<u8>(none.begin() + 13, none.begin() + m.listStart + 1),
                  m.countBytes == 1 ? (std::vector<u8>{0, 0xFF, 0xFF, 1, 0, 0, 0xFF})
                                    : (std::vector<u8>{0, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF}));
        const std::vector<u8> two = PageBytesOf(PageGet(s.get(), table, 0), 1);
        EXPECT_EQ(two[16], 3);
        EXPECT_EQ(std::vector<u8>(two.begin() + m.listStart, two.begin() + m.listStart + 4),
                  (std::vector<u8>{0x23, 0x01, 0x56, 0x04}));
        // Image blocks are the image's own pages.
        ImageMake(2);
        const Page img = PageGet(s.get(), 1, 5);
        EXPECT_EQ(img.mode, BadBlockMgr::DATA_MODE_IMAGE);
        EXPECT_EQ(img.data[0], ImagePage(1, 5));
    }
}

TEST_F(Block0TableTest, WithAnOffsetNoTableIsWritten) {
    OffsetSet(2);
    for (const MODE& m : kModes) {
        SchemePtr s = Start(m.identity.id);
        EXPECT_FALSE(PowerUp(s.get(), Layout{}));
        EXPECT_EQ(s->NumBlocksProgGet(), s->NumBlocksReadGet());
        ImageMake(1);
        EXPECT_EQ(PageGet(s.get(), 0, 3).data[0], ImagePage(0, 3));
        EXPECT_EQ(Translate(s.get(), 0), (std::vector<u32>(4, 3)));
    }
}

TEST_F(Block0TableTest, OnlyMode5SelectsTheTableBlock) {
    for (const MODE& m : kModes) {
        host.SelectBlocks(BLK_FLAG_PROGRAM, 0);
        host.SelectBlocks(BLK_FLAG_ERASE, 0);
        const u32 commits = host.BlockFlagCommits();
        SchemePtr s = Start(m.identity.id);
        const bool mode5 = m.identity.id == 0x48;
        EXPECT_EQ(host.BlockSelected(BLK_FLAG_PROGRAM, 8032), mode5) << m.identity.name;
        EXPECT_EQ(host.BlockSelected(BLK_FLAG_ERASE, 8032), mode5) << m.identity.name;
        EXPECT_EQ(host.BlockFlagCommits() - commits, mode5 ? 1u : 0u);
    }
}

TEST_F(Block0TableTest, RequestsOutsideTheBlocksAndSettingsOutsideTheDeviceAreRefused) {
    for (const MODE& m : kModes) {
        OffsetSet(-1);
        SchemePtr s = Start(m.identity.id);
        for (const auto& bp : {std::pair<u32, u32>{8033, 0}, {0, 64}}) {
            const ProgApiError e = ExpectHostError([&] { PageGet(s.get(), bp.first, bp.second); });
            EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE);
            EXPECT_FALSE(e.HasText());
        }
        // The largest offset still leaves one image block; one more leaves none.
        OffsetSet(8031);
        SchemePtr last = Start(m.identity.id);
        EXPECT_EQ(last->NumBlocksProgGet(), 1u);
        OffsetSet(8032);
        host.SetFeature("Bad block handling type", m.identity.id);
        SchemePtr over(BadBlockMgr::Construct(&params, nullptr));
        ProgApiError e = ExpectHostError([&] { over->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_NE(e.Text().find("device blocks offset"), std::string::npos) << e.Text();
    }
    // A table that cannot hold every list a socket may keep: Mode4's count has 8 bits.
    OffsetSet(-1);
    params.blkBadMax = 255;
    host.SetFeature("Bad block handling type", 0x35);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    EXPECT_EQ(ExpectHostError([&] { s->Initialize(); }).Code(), ERR_ALGO_JOB);
    s.reset();
    params.blkBadMax = 254;
    Start(0x35);
}

// The count keeps the last image block even where the allowed bad blocks push it one block
// past the device end: a socket in that state fails when the host selects that block, and
// only then; the others keep the whole image.
TEST_F(Block0TableTest, TheLastImageBlockFailsOnlyTheSocketsItDoesNotFit) {
    for (const MODE& m : kModes) {
        for (bool selected : {false, true}) {
            host.SetSocketsInJob(0xF);
            host.SelectBlocks(BLK_FLAG_PROGRAM, 0);
            SchemePtr s = Start(m.identity.id);
            host.BlockFlagSet(BLK_FLAG_PROGRAM, 8031, selected);
            const size_t fails = host.Failures().size();
            const size_t logStart = host.EventLog().size();
            // Socket 0 has the allowed number of bad blocks, socket 1 one fewer.
            EXPECT_FALSE(PowerUp(s.get(), Layout{{Blocks(2, 160, 3), Blocks(2, 159, 3), {}, {7}}}));
            if (selected) {
                EXPECT_EQ(LogFrom(logStart).back(), "Bad blocks push image block 8031 past the device end on Skt4")
                    << m.identity.name;
                ASSERT_EQ(host.Failures().size(), fails + 1);
                EXPECT_EQ(host.Failures().back().mask, 0x1);
            } else {
                EXPECT_EQ(host.Failures().size(), fails) << m.identity.name;
            }
            EXPECT_EQ(Translate(s.get(), 8031), (std::vector<u32>{0xFFFFFFFFu, 8191, 8032, 8033}));
        }
    }
}

TEST_F(Block0TableTest, NoTableIsBuiltWhenNoSocketIsLeft) {
    host.SetSocketsInJob(0x1);
    SchemePtr s = Start(0x35);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{7}, {}, {}, {}}}));
    EXPECT_TRUE(PowerUp(s.get(), Layout{{{0, 7}, {}, {}, {}}}));
    const std::vector<u8> page = PageBytesOf(PageGet(s.get(), s->NumBlocksProgGet() - 1, 0), 0);
    EXPECT_EQ(page[16], 2) << "the table of the previous devices stays";
}

}  // namespace
}  // namespace skipvariant
