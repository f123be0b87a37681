// Common ground of the MTK scheme tests: a scheme built on a host that holds the test's image,
// driven through the power-up the algorithm does, and the pages it hands out; and the pages
// the target expects, built from the image page in the target's stream.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/BbmFixture.h"
#include "support/ImFileBuilder.h"
#include "support/MtkLayouts.h"

namespace mtktest {

using testsupport::ImGeometry;
using PerSocket = std::array<std::vector<u32>, 4>;
using Bytes = std::vector<u8>;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// A page as the scheme handed it over.
struct Handed {
    BadBlockMgr::DATA_MODE_E mode;
    std::array<Bytes, 4> data;  // empty: a null pointer
};

using FailReport = std::tuple<int, u8, u32, u16>;
inline std::vector<FailReport> Reports(const sim::SimHost& h) {
    std::vector<FailReport> out;
    for (const auto& f : h.Failures()) out.emplace_back(f.op, f.mask, f.address, f.data);
    return out;
}
inline FailReport ReadFailure(u8 mask) { return FailReport{AlgorithmTypes::READ, mask, 0, 1}; }

using mtklayout::Expected;
using mtklayout::Swapped;

// The little-endian 32-bit value at stream byte `at` of a page as the image holds it.
inline u32 StreamLe32(const ImGeometry& g, const Bytes& page, u32 at) {
    u32 v = 0;
    for (u32 k = 0; k < 4; ++k) v |= static_cast<u32>(page.at(g.wordSize == 2 ? (at + k) ^ 1 : at + k)) << (8 * k);
    return v;
}

template <class Scheme>
class SchemeTest : public testsupport::BbmTest {
protected:
    using SchemePtr = testsupport::SchemePtr<Scheme>;

    void Use(const ImGeometry& g, u32 devBlocks, u32 blkBadMax) {
        geo = g;
        params.pagesPerBlock = g.pagesPerBlock;
        params.mainWords = g.mainBytes / g.wordSize;
        params.spareWords = g.spareBytes / g.wordSize;
        params.dataWidth = static_cast<u8>(8 * g.wordSize);
        params.devBlocks = devBlocks;
        params.blkBadMax = blkBadMax;
    }
    // The scheme built on `im` (held from block firstBlock on, of an image of imageBlocks; 0:
    // the blocks im holds), every held block selected by the host beforehand.
    SchemePtr Build(const Bytes& im, u32 firstBlock = 0, u32 imageBlocks = 0) {
        image = im;
        imageFirst = firstBlock;
        const u32 held = static_cast<u32>(image.size() / geo.BlockBytes());
        host.SetImage(image, u64{firstBlock} * geo.BlockBytes());
        params.imageBlocks = imageBlocks ? imageBlocks : firstBlock + held;
        host.SelectBlocks(BLK_FLAG_PROGRAM, 0);
        for (u32 b = firstBlock; b < firstBlock + held; ++b) host.BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
        return SchemePtr(static_cast<Scheme*>(BadBlockMgr::SchemeBuild<Scheme>(&params)));
    }
    SchemePtr Start(const Bytes& im, u32 firstBlock = 0, u32 imageBlocks = 0) {
        SchemePtr s = Build(im, firstBlock, imageBlocks);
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
        win.imageOffset = u64{imageFirst} * geo.BlockBytes();
        win.startBlk = imageFirst;
        win.numBlks = static_cast<u32>(image.size() / geo.BlockBytes());
        Handed h{};
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(blk, page, h.mode, data, win);
        for (u32 i = 0; i < 4; ++i) {
            u8* p = h.mode == BadBlockMgr::DATA_MODE_IMAGE ? data[0] : data[i];
            if (p) h.data[i].assign(p, p + geo.PageBytes());
        }
        return h;
    }
    // The layout's placement and every page of every block the job programs on each socket; a
    // failing socket is placed nowhere.
    void ExpectLayout(const mtklayout::Layout& l) {
        for (const auto& f : l.features) host.SetFeature(f.first, f.second);
        SchemePtr s = Start(*l.image, l.imageFirst, l.imageBlocks);
        PerSocket bad;
        for (u32 i = 0; i < 4; ++i) bad[i] = l.sockets[i].bad;
        EXPECT_FALSE(PowerUp(s.get(), bad));
        std::vector<FailReport> reports;
        if (l.FailedMask()) reports.push_back(ReadFailure(l.FailedMask()));
        EXPECT_EQ(Reports(host), reports);
        for (const std::string& line : l.logged) {
            const auto& log = host.EventLog();
            EXPECT_TRUE(std::find(log.begin(), log.end(), line) != log.end()) << line;
        }
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE("socket " + std::to_string(i));
            std::set<u32> used;
            for (u32 b = l.imageFirst; b < l.imageFirst + l.image->size() / geo.BlockBytes(); ++b) {
                const auto want = l.sockets[i].placed.find(b);
                const u32 phys = Translate(s.get(), b)[i];
                if (want == l.sockets[i].placed.end()) {
                    EXPECT_TRUE(!host.BlockSelected(BLK_FLAG_PROGRAM, b) || l.sockets[i].fails) << b;
                    if (l.sockets[i].fails) {
                        EXPECT_EQ(phys, kNoBlock) << b;
                    }
                    continue;
                }
                EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
                EXPECT_EQ(phys, want->second) << "image block " << b;
                EXPECT_TRUE(used.insert(phys).second) << "block " << phys << " twice";
                for (u32 p = 0; p < geo.pagesPerBlock; ++p)
                    EXPECT_TRUE(Page(s.get(), b, p).data[i] == l.devicePage(i, b, p)) << "block " << b << " page " << p;
            }
        }
    }

    Bytes ImagePage(u32 blk, u32 page) const {
        const auto at = image.begin() +
                        static_cast<std::ptrdiff_t>((u64{blk - imageFirst} * geo.pagesPerBlock + page) * geo.PageBytes());
        return Bytes(at, at + geo.PageBytes());
    }

    ImGeometry geo;
    Bytes image;
    u32 imageFirst = 0;
};

}  // namespace mtktest
