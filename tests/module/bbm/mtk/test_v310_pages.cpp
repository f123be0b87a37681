// The pages handed to the NAND algorithm: the device's sector layout, every rebuilt page byte
// for byte with its BCH code, per socket where the sockets differ, and the re-mark page.
#include <algorithm>

#include "byteorder.h"
#include "module/bbm/mtk/V310Fixture.h"

namespace v310test {
namespace {

using testsupport::ExpectedPage;
using testsupport::ImBoot;
using testsupport::ImFileBuilder;
using testsupport::ImRecord;
using testsupport::StandardIm;
using testsupport::StreamLe32Get;

class V310PagesTest : public V310Test {
protected:
    SchemePtr Placed() {
        SchemePtr s = Start(StandardIm::Build());
        PerSocket bad;
        for (u32 i = 0; i < 4; ++i) bad[i] = sockets[i].bad;
        EXPECT_FALSE(PowerUp(s.get(), bad));
        return s;
    }
    const std::array<testsupport::StandardSocket, 4> sockets = testsupport::StandardSockets();
};

TEST_F(V310PagesTest, EveryPageOfEverySocketIsWhatTheTargetExpects) {
    SchemePtr s = Placed();
    for (u32 b : StandardIm::Selected()) {
        for (u32 p = 0; p < geo.pagesPerBlock; ++p) {
            const Handed h = Page(s.get(), b, p);
            bool differs = false;
            for (u32 i = 0; i < 3; ++i) {
                EXPECT_EQ(h.data[i], testsupport::StandardDevicePage(image, sockets[i], b, p))
                    << "socket " << i << ", block " << b << ", page " << p;
                differs = differs || h.data[i] != h.data[0];
            }
            // One page serves every socket unless the sockets' pages differ; the failed
            // socket then gets none.
            EXPECT_EQ(h.mode, differs ? BadBlockMgr::DATA_MODE_PER_SOCKET : BadBlockMgr::DATA_MODE_IMAGE) << b << " " << p;
            if (differs) {
                EXPECT_TRUE(h.data[3].empty()) << b << " " << p;
            }
        }
    }
}

TEST_F(V310PagesTest, SectorsTakeMainAndSpareBytesInTurn) {
    SchemePtr s = Placed();
    const std::vector<u8> page = ImagePage(7, 5);
    const std::vector<u8> dev = Page(s.get(), 7, 5).data[0];
    for (u32 k = 0; k < 512; ++k) EXPECT_EQ(dev[528 + k], page[512 + k]) << k;
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(dev[1040 + k], page[2048 + 16 + k]) << k;
}

TEST_F(V310PagesTest, APageOfAnotherBootAreaEndDiffersOnlyInWord16AndItsSectorsCode) {
    SchemePtr s = Placed();
    const Handed h = Page(s.get(), 6, 0);
    ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(StreamLe32Get(geo, h.data[0], 0x40), 7u);
    EXPECT_EQ(StreamLe32Get(geo, h.data[2], 0x40), 8u);
    // Positions in the target's stream: word 16 and sector 0's parity bytes 520-526.
    for (u32 j = 0; j < geo.PageBytes(); ++j) {
        const u32 at = StreamIndex(j);
        const bool word16 = at >= 0x40 && at < 0x44;
        const bool sector0Code = at >= 520 && at < 527;
        if (!word16 && !sector0Code) {
            EXPECT_EQ(h.data[0][j], h.data[2][j]) << j;
        }
    }
}

TEST_F(V310PagesTest, TheRemarkPageReadsItsTextAndIndicatorOnTheBus) {
    SchemePtr s = Placed();
    const Handed h0 = Page(s.get(), 0, 0);
    EXPECT_EQ(h0.mode, BadBlockMgr::DATA_MODE_IMAGE);
    const std::vector<u8>& p = h0.data[0];
    // Bus word k is bytes 2k, 2k+1 high byte first; the target reads its stream low byte first.
    EXPECT_EQ(Be16Load(p.data() + 0), 'E' << 8 | 'R');
    EXPECT_EQ(Be16Load(p.data() + 12), 'K' << 8 | 'C');
    EXPECT_EQ(Be16Load(p.data() + 14), 0xFF00);
    EXPECT_EQ(Be16Load(p.data() + 512), 0x1234);
    EXPECT_EQ(std::count(p.begin(), p.end(), 0xFF), static_cast<std::ptrdiff_t>(geo.PageBytes() - 15 - 2));
    EXPECT_EQ(Page(s.get(), 0, 1).data[0], std::vector<u8>(geo.PageBytes(), 0xFF));
}

TEST_F(V310PagesTest, ASpacePageWithoutUImageKeepsItsRangeErased) {
    std::vector<ImRecord> images = StandardIm::Images();
    images[3].attribute = 0;
    ImFileBuilder b(geo, StandardIm::kBlocks);
    b.Layout({}, StandardIm::Boots(), images, StandardIm::Ctrl(), StandardIm::Regions());
    SchemePtr s = Start(b.Image());
    EXPECT_FALSE(PowerUp(s.get(), {}));
    // Image 3 now has its space entry (j = 2, words 8-10) and no range at words 32-33.
    const ExpectedPage want{6, 3,
                            {{8, 12}, {12, 13}, {16, 13}, {20, 14}, {24, 16}, {28, 16}, {32, 17}, {36, 17}, {40, 17},
                             {128, 0xFFFFFFFFu}, {132, 0xFFFFFFFFu}, {136, 18}, {140, 19}},
                            true};
    EXPECT_EQ(Page(s.get(), 6, 3).data[0], testsupport::DeviceRebuilt(geo, ImagePage(6, 3), want));
}

TEST_F(V310PagesTest, AMappingTableFromPage1SpreadsOverAsManyPagesAsItsEntriesNeed) {
    // 512-byte pages on an 8-bit bus: 128 entries a page. Image 1 has 300 blocks, its table
    // starts on page 1 and fills pages 1-3; its last entry names the block after the image,
    // which nothing placed.
    const ImGeometry small{4, 512, 16, 1};
    Use(small, 1024, 20);
    ImFileBuilder b(small, 304);
    std::vector<u32> ctrl;
    for (u32 k = 0; k < 400; ++k) ctrl.push_back(k);
    testsupport::ImHeader h;
    h.ctrlInfoOffset = 0x180;
    h.imageRecordOffset = 0x120;
    h.bootRecordOffset = 0x100;
    b.Layout(h, {ImBoot{1, 1, 0}}, {ImRecord{2, 1, 0, 0}, ImRecord{3, 300, 0x21, 0}}, ctrl, {});
    SchemePtr s = Start(b.Image());
    EXPECT_FALSE(PowerUp(s.get(), {}));
    // Boot region 0 on block 0, image 0 at position 1, image 1 from position 2.
    EXPECT_EQ(Page(s.get(), 3, 0).data[0], testsupport::DeviceSectors(small, ImagePage(3, 0)));
    for (u32 page = 1; page < 4; ++page) {
        ExpectedPage want{3, page, {}};
        for (u32 e = 128 * (page - 1); e < std::min(128 * page, 300u); ++e)
            want.patches.push_back({4 * (e - 128 * (page - 1)), e < 299 ? 3 + e : 0xFFFFFFFFu});
        EXPECT_EQ(Page(s.get(), 3, page).data[0], testsupport::DeviceRebuilt(small, ImagePage(3, page), want)) << page;
    }
}

}  // namespace
}  // namespace v310test
