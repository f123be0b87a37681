// The MLC page-skip schemes: 0x62, 0x8A, 0xB0, 0xBA (fixed pages of image block 0) and 0x8B
// (blank pages in a program pass).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_Skip_MLC.h"
#include "bbm/schemes/skip/BBMgr_Skip_MLC2.h"
#include "bbm/schemes/skip/BBMgr_Skip_MLC3.h"
#include "bbm/schemes/skip/BBMgr_Skip_MLC4.h"
#include "bbm/schemes/skip/BBMgr_Skip_MLC5.h"
#include "module/bbm/skip/SkipVariantFixture.h"
#include "sim/ose/Ose.h"

namespace skipvariant {
namespace {

const std::set<u32> kMlcPages = {2, 3, 4, 5, 126, 127};
const std::set<u32> kMlc2Pages = {4, 5, 6, 7, 8, 9, 126, 127};

const struct {
    SchemeIdentity identity;
    const std::set<u32>* pagesLeftOut;  // of image block 0; null: blank pages
} kSchemes[] = {
    {{0x62, "Skip Bad Blocks for MLC", typeid(BBMgr_Skip_MLC), "BBMgr_Skip_MLC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     &kMlcPages},
    {{0x8A, "Skip bad blocks MLC2", typeid(BBMgr_Skip_MLC2), "BBMgr_Skip_MLC2: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     &kMlc2Pages},
    {{0xB0, "Skip bad blocks MLC4", typeid(BBMgr_Skip_MLC4), "BBMgr_Skip_MLC4: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     &kMlc2Pages},
    {{0xBA, "Skip bad blocks MLC5", typeid(BBMgr_Skip_MLC5), "BBMgr_Skip_MLC5: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     &kMlc2Pages},
    {{0x8B, "Skip bad blocks MLC3", typeid(BBMgr_Skip_MLC3), "BBMgr_Skip_MLC3: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
     nullptr},
};

class MlcTest : public SkipVariantTest {};

TEST_F(MlcTest, EachSchemeIsBuiltUnderItsNameAndPlacesBlocksAsSkipBadBlocks) {
    for (const auto& c : kSchemes) {
        ExpectIdentity(c.identity);
        host.SetSocketsInJob(0xF);
        const size_t failStart = host.Failures().size();
        SchemePtr s = Start(c.identity.id);
        EXPECT_EQ(s->NumBlocksProgGet(), 8032u);
        EXPECT_EQ(s->NumBlocksReadGet(), 8032u);
        const Layout bad = StandardLayout(160);
        EXPECT_FALSE(PowerUp(s.get(), bad));
        ASSERT_EQ(host.Failures().size(), failStart + 1);
        EXPECT_EQ(host.Failures().back().mask, 0x4);
        for (u32 log : {0u, 3u, 699u, 8031u})
            for (u32 i : {0u, 1u, 3u}) EXPECT_EQ(Translate(s.get(), log)[i], GoodBlock(bad[i], log)) << c.identity.name;
    }
}

TEST_F(MlcTest, FixedPagesOfImageBlockZeroAreLeftErasedAndStillRead) {
    const struct {
        Geometry geometry;
        u32 programmedMlc, programmedMlc2;  // pages of image block 0
    } cases[] = {
        {kThisDevice, 60, 58},
        {{1024, 1024, 128, 20, 1024, 32, 16}, 122, 120},
    };
    host.SetJob(JOB_OP_PROGRAM, JOB_TYPE_PROGRAM);
    for (const auto& c : cases) {
        Use(c.geometry);
        ImageMake(2);
        for (const auto& sc : kSchemes) {
            if (!sc.pagesLeftOut) continue;
            SchemePtr s = Start(sc.identity.id);
            u32 programmed = 0;
            for (u32 page = 0; page < c.geometry.pagesPerBlock; ++page) {
                const Page p = PageGet(s.get(), 0, page);
                EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_IMAGE);
                const bool leftOut = sc.pagesLeftOut->count(page) != 0;
                for (u8* d : p.data) EXPECT_EQ(d, leftOut ? nullptr : ImagePage(0, page)) << sc.identity.name << " page " << page;
                programmed += leftOut ? 0 : 1;
                u8* read = nullptr;
                s->PageDataGetRead(0, page, read, win);
                EXPECT_EQ(read, ImagePage(0, page)) << "every page is read back";
            }
            EXPECT_EQ(programmed, sc.pagesLeftOut == &kMlcPages ? c.programmedMlc : c.programmedMlc2) << sc.identity.name;
            for (u32 page : {2u, 4u, 9u}) EXPECT_EQ(PageGet(s.get(), 1, page).data[0], ImagePage(1, page));
        }
    }
}

TEST_F(MlcTest, Mlc3LeavesBlankPagesErasedInAProgramPassOnly) {
    ImageMake(1);
    // Page 3 blank; page 4 blank but for its last spare byte; page 5 blank but for its first byte.
    std::fill(image.begin() + 3 * PageBytes(), image.begin() + 6 * PageBytes(), 0xFF);
    image[5 * PageBytes() - 1] = 0xFE;
    image[5 * PageBytes()] = 0x7F;
    SchemePtr s = Start(0x8B);
    const struct {
        u32 operation;
        u32 page;
        bool leftOut;
    } cases[] = {
        {JOB_OP_PROGRAM, 3, true},           {JOB_OP_PROGRAM, 4, false}, {JOB_OP_PROGRAM, 5, false},
        {JOB_OP_PROGRAM, 2, false},          {JOB_OP_PROGRAM_VERIFY, 3, false},
        {JOB_OP_VERIFY_READ, 3, false},
    };
    for (const auto& c : cases) {
        host.SetJob(c.operation, JOB_TYPE_PROGRAM);
        sim::DebugChannel::Clear();
        const Page p = PageGet(s.get(), 0, c.page);
        for (u8* d : p.data) EXPECT_EQ(d, c.leftOut ? nullptr : ImagePage(0, c.page)) << c.operation << "/" << c.page;
        EXPECT_EQ(sim::DebugChannel::Contains("Page Skip on Blk = 0, Page = " + std::to_string(c.page) + "\n"),
                  c.leftOut);
    }
}

}  // namespace
}  // namespace skipvariant
