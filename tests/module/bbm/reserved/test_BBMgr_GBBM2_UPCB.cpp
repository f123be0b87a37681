#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/schemes/reserved/BBMgr_GBBM2_UPCB.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using namespace gbbmtest;
using testsupport::ExpectHostError;

namespace {

constexpr u32 kUpcb = 0x1C;
// A 64-block device with this device's pages, so that a whole image fits in a test: U = 10,
// R = 48, A = 16, S = 20: N = 38, control blocks logical 38 to 40.
constexpr u32 kD = 64, kU = 10, kR = 48, kA = 16, kS = 20, kN = 38;

class UpcbTest : public GbbmTest {
protected:
    void Configure() override {
        Geometry(kD, 1024, 32, 16);
        Layout4(kU, kR, kA, kS);
        host.SetFeature("OS: Start block", 0);
        host.SetFeature("OS: Number of blocks", 0);
        host.SetFeature("LPCB location in image file", 0);
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, 1);
    }
    BBMgr_GBBM2_UPCB& Upcb(const SchemePtr& s) { return dynamic_cast<BBMgr_GBBM2_UPCB&>(*s); }
    // The whole image in the host, as Window(0, blocks) gives it; returns image page (blk, 0).
    Bytes HostImage(u32 blocks, u32 blk) {
        const ImagePageInfo w = Window(0, blocks);
        host.SetImage(window);
        return WindowPage(w, blk, 0);
    }
};

TEST_F(UpcbTest, TheLpcbLocationIsLoggedAndOnlyTheLastBlockIsKept) {
    const struct {
        u32 value;
        const char* line;
        u32 kept;
    } cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2", 0},
        {1, "m_LPCB_Location=1, Last block of device image", 1},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 0},
        {7, "Error: m_LPCB_Location = 7 is larger than 2", 0},
    };
    for (const auto& c : cases) {
        Fresh();
        host.SetFeature("LPCB location in image file", c.value);
        host.SelectBlocks(BLK_FLAG_PROGRAM, 0);
        const u32 commits = host.BlockFlagCommits();
        SchemePtr s = Start(kUpcb);
        const auto& log = host.EventLog();
        EXPECT_EQ(log.back(), c.line);
        EXPECT_EQ(log[log.size() - 2], "m_UnlockedAreaStartBlk=20");
        EXPECT_EQ(Upcb(s).LPCBLocationGet(), c.kept);
        // No host block is selected, but the selection is committed once; reads cover the
        // control blocks.
        EXPECT_EQ(host.BlockFlagCommits(), commits + 1);
        EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, kN));
        EXPECT_EQ(s->NumBlocksProgGet(), kN + 3);
        EXPECT_EQ(s->NumBlocksReadGet(), kN + 3);
    }
    Fresh();
    host.ClearFeature("LPCB location in image file");
    EXPECT_EQ(ExpectHostError([&] { Start(kUpcb); }).Text(), "Missing parameter: LPCB location in image file");
}

// Page 0 of each control block: its header over the image's own page, UPCB#2 naming UPCB#1.
TEST_F(UpcbTest, HeaderPagesLieOverTheImagesPagesOfTheControlBlocks) {
    for (int flag : {1, 0}) {
        Fresh();
        host.SetHostFlag(HOST_FLAG_BYTE_ORDER, flag);
        auto order = [&](Bytes b) { return flag ? b : Swapped(b); };
        SchemePtr s = Start(kUpcb);
        // Socket 1: R bad, so UPCB#1 and UPCB#2 are 49 and 50; an unlocked block takes 51.
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {kR, 30}, {}, {}}}));
        ImagePageInfo w = Window(kN, 3);
        const Bytes spare = order(Cat({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, Bytes(8, 0xFF)));
        BadBlockMgr::DATA_MODE_E mode;
        for (u32 k = 0; k < 3; ++k) {
            const Bytes image = WindowPage(w, kN + k, 0);
            const std::array<Bytes, 4> got = Page(s.get(), kN + k, 0, w, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            const char* sig = k == 2 ? "LOCKPCHD" : "ULOCKPCH";
            // UPCB#1 names UPCB#2, UPCB#2 names UPCB#1, the LPCB itself.
            const u32 named[3] = {1, 0, 2};
            for (u32 i : {0u, 1u}) {
                const Bytes& p = got[i];
                for (u32 c = 0; c < 2; ++c) {
                    EXPECT_EQ(Slice(p, 512 * c, 20), order(Header(sig, s->ControlBlockGet(named[k], i))))
                        << flag << " k " << k << " socket " << i;
                    EXPECT_TRUE(Erased(p, 512 * c + 20, 492));
                    EXPECT_EQ(Slice(p, 2048 + 16 * c, 16), spare);
                }
                EXPECT_EQ(Slice(p, 1024, 1024), Slice(image, 1024, 1024));
                EXPECT_EQ(Slice(p, 2080, 32), Slice(image, 2080, 32));
            }
        }
        EXPECT_EQ(s->ControlBlockGet(0, 1), kR + 1);
        EXPECT_EQ(s->ControlBlockGet(1, 1), kR + 2);
        // Page 1 of both UPCBs: the unlocked map; pages 2 on: erased, for every socket at once.
        for (u32 k = 0; k < 2; ++k) {
            const Bytes p = Page(s.get(), kN + k, 1, w)[1];
            EXPECT_EQ(Slice(p, 0, 8), order(Map({{30, kR + 3}}, kR)));
            EXPECT_EQ(Slice(p, 1024, 4), order(Slice(Map({}, kR), 0, 4)));
            EXPECT_EQ(Slice(p, 2096, 16), spare);
        }
        EXPECT_TRUE(Erased(Page(s.get(), kN + 1, 2, w, &mode)[2], 0, 2112));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
    }
}

TEST_F(UpcbTest, TheLpcbHeaderMayLieOverTheImagesLastBlock) {
    host.SetFeature("LPCB location in image file", 1);
    const Bytes last0 = HostImage(kD, kD - 1);
    SchemePtr s = Start(kUpcb);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    // The window lies elsewhere: the page comes from the host.
    ImagePageInfo w = Window(kN, 3);
    const Bytes p = Page(s.get(), kN + 2, 0, w)[0];
    EXPECT_EQ(Slice(p, 0, 20), Header("LOCKPCHD", kD - 1));
    EXPECT_EQ(Slice(p, 1024, 1024), Slice(last0, 1024, 1024));
    EXPECT_EQ(Slice(p, 2080, 32), Slice(last0, 2080, 32));

    // A read of the LPCB lands on the same page of the image's last block when the window holds
    // it, and is not taken anywhere else.
    u8* buf = reinterpret_cast<u8*>(1);
    s->PageDataGetRead(kN + 2, 5, buf, w);
    EXPECT_EQ(buf, nullptr);
    ImagePageInfo wide = Window(kN, kD - kN);
    s->PageDataGetRead(kN + 2, 5, buf, wide);
    EXPECT_EQ(buf, window.data() + ((kD - 1 - kN) * 64 + 5) * 2112);
    s->PageDataGetRead(kN + 1, 5, buf, wide);
    EXPECT_EQ(buf, window.data() + (1 * 64 + 5) * 2112);

    // An image that ends before its last block cannot give the page.
    host.SetImage(Bytes(static_cast<size_t>(kD - 1) * 64 * 2112, 0x5A));
    EXPECT_EQ(ExpectHostError([&] { Page(s.get(), kN + 2, 0, w); }).Code(), ERR_BLOCK_RANGE);
    host.SetImage({});
}

// On 512-word pages the form is GBBM2's, but the spare values are written on a 16-bit bus too.
TEST_F(UpcbTest, SmallPagesOnA16BitBusCarryTheSpareValues) {
    Geometry(2048, 512, 16, 16, 32);
    Layout4(1000, 2000, 48, 1500);
    SchemePtr s = Start(kUpcb);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const u32 n = 2048 - 1000 - 48;
    const Bytes p = PageOf(s.get(), n, 0, 0);
    EccGen3(p.data(), false);
    EXPECT_EQ(Slice(p, 1024, 16), (Bytes{0x00, 0xFA, 0x00, 0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00,
                                         0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(Erased(p, 1040, 16));
    EXPECT_TRUE(Erased(PageOf(s.get(), n + 1, 0, 0), 0, 1056));
}

}  // namespace
