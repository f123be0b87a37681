#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/reserved/BBMgr_GBBM22_KVOR.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using namespace gbbmtest;

namespace {

constexpr u32 kKvor = 0x70;

class KvorTest : public GbbmTest {
protected:
    void Configure() override {
        Layout4(7000, 7922, 270, 7500);
        host.SetFeature("NumOfPartEntry", 0);
        host.SetFeature("EPIAID", 1);
        host.SetFeature("EPIASize", 2);
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// Every request for logical block 0, page 0 builds the control pages again, with the map-size
// check and its report; no other page does.
TEST_F(KvorTest, BlockZeroPageZeroBuildsTheControlPagesAgain) {
    SchemePtr s = Start(kKvor);
    EXPECT_TRUE(sim::DebugChannel::Contains("BBMgr_GBBM22_KVOR::ctor\n"));
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), {{Blocks(7600, 255), {7600}, {}, {}}}, &lines));
    const std::string tooSmall = "Map table is too small for 255 blocks on DUT1 \n";
    EXPECT_EQ(lines, (std::vector<std::string>{tooSmall}));
    const std::string trace = " m_first_UPCB_blk[1] = 7924 m_first_LPCB_blk[1] = 8191\n";
    EXPECT_EQ(Count(sim::DebugChannel::Text(), trace), 1u);

    const u32 n = s->ImageBlocksPlacedGet();
    ImagePageInfo w = Window(0, 1);
    const size_t logged = host.EventLog().size();
    for (u32 page : {1u, 63u}) {
        const Bytes p = Page(s.get(), 0, page, w)[2];
        EXPECT_EQ(p, WindowPage(w, 0, page));
    }
    (void)Page(s.get(), n + 2, 0, w);
    EXPECT_EQ(Count(sim::DebugChannel::Text(), trace), 1u);
    EXPECT_EQ(host.EventLog().size(), logged);

    BadBlockMgr::DATA_MODE_E mode;
    for (int pass = 2; pass <= 3; ++pass) {
        EXPECT_EQ(Page(s.get(), 0, 0, w, &mode)[1], WindowPage(w, 0, 0));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
        EXPECT_EQ(Count(sim::DebugChannel::Text(), trace), static_cast<size_t>(pass));
        EXPECT_EQ(host.EventLog().back(), tooSmall);
    }
    EXPECT_EQ(FailedMasksSince(), (std::vector<u8>{0x1, 0x1, 0x1}));
    // The rebuilt pages are those of the power-up.
    EXPECT_EQ(Le16Load(s->ControlPageGet(3, 1) + 4), 7600u);
    s.reset();
    EXPECT_TRUE(sim::DebugChannel::Contains("BBMgr_GBBM22_KVOR: dtor\n"));
}

}  // namespace
