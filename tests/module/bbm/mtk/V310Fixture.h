// Common ground of the MTK PJN V310 scheme tests: the scheme built on a host that holds an IM
// file, driven through the power-up the algorithm does, and the pages it hands out compared
// with what the target expects: the image page in 528-byte sectors, rebuilt pages with their
// words patched in the target's stream and a BCH code in every sector.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V310.h"
#include "support/BbmFixture.h"
#include "support/ImFileBuilder.h"

namespace v310test {

using testsupport::ImGeometry;
using PerSocket = std::array<std::vector<u32>, 4>;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kSchemeId = 0xE8;

// A page as the scheme handed it over.
struct Handed {
    BadBlockMgr::DATA_MODE_E mode;
    std::array<std::vector<u8>, 4> data;  // empty: a null pointer
};

class V310Test : public testsupport::BbmTest {
protected:
    using Scheme = BBMgr_MTK_PJN_V310;
    using SchemePtr = testsupport::SchemePtr<Scheme>;

    void SetUp() override {
        BbmTest::SetUp();
        host.SetFeature("Check BB Marker In DataFile", 0);
    }
    void Use(const ImGeometry& g, u32 devBlocks, u32 blkBadMax) {
        geo = g;
        params.pagesPerBlock = g.pagesPerBlock;
        params.mainWords = g.mainBytes / g.wordSize;
        params.spareWords = g.spareBytes / g.wordSize;
        params.dataWidth = static_cast<u8>(8 * g.wordSize);
        params.devBlocks = devBlocks;
        params.blkBadMax = blkBadMax;
    }
    // The scheme built on `im`, every image block selected by the host beforehand.
    SchemePtr Build(const std::vector<u8>& im) {
        image = im;
        host.SetImage(image);
        params.imageBlocks = static_cast<u32>(image.size() / geo.BlockBytes());
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.imageBlocks);
        return SchemePtr(static_cast<Scheme*>(BadBlockMgr::SchemeBuild<Scheme>(&params)));
    }
    SchemePtr Start(const std::vector<u8>& im) {
        SchemePtr s = Build(im);
        s->Initialize();
        return s;
    }
    // The power-up's hand-over: the bad blocks of each socket, then the placement. Returns
    // what BadBlocksReadNotify answered.
    bool PowerUp(Scheme* s, const PerSocket& bad) {
        s->NewDevicesNotify();
        std::map<u32, u16> masks;
        for (u32 i = 0; i < 4; ++i)
            for (u32 b : bad[i]) masks[b] |= static_cast<u16>(1u << i);
        for (const auto& m : masks) EXPECT_EQ(s->ReportBadBlock(m.second, m.first), 0);
        return s->BadBlocksReadNotify();
    }
    std::array<u32, 4> Translate(Scheme* s, u32 blk) {
        std::array<u32, 4> phys{blk, blk, blk, blk};
        s->BlockNumTranslate(blk, phys.data());
        return phys;
    }
    Handed Page(Scheme* s, u32 blk, u32 page) {
        ImagePageInfo win{};
        win.buf_p = image.data();
        win.bufEnd_p = image.data() + image.size() - 1;
        win.imageOffset = 0;
        win.startBlk = 0;
        win.numBlks = params.imageBlocks;
        Handed h{};
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(blk, page, h.mode, data, win);
        for (u32 i = 0; i < 4; ++i) {
            u8* p = h.mode == BadBlockMgr::DATA_MODE_IMAGE ? data[0] : data[i];
            if (p) h.data[i].assign(p, p + geo.PageBytes());
        }
        return h;
    }

    std::vector<u8> ImagePage(u32 blk, u32 page) const {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>((u64{blk} * geo.pagesPerBlock + page) * geo.PageBytes());
        return std::vector<u8>(at, at + geo.PageBytes());
    }

    // Where stream byte j lies in a page buffer.
    u32 StreamIndex(u32 j) const { return geo.wordSize == 2 ? j ^ 1 : j; }

    ImGeometry geo;
    std::vector<u8> image;
};

}  // namespace v310test
