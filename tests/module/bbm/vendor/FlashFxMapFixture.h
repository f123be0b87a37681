// Common ground of the FlashFX block-map scheme tests: the scheme built by its ID, its map pages
// as each socket receives them, and the page the format describes for a socket's map.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/vendor/BBMgr_DatalightCore.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/BlockLists.h"
#include "support/FlashFXMapPage.h"

namespace skipvariant {

constexpr u32 kV3 = 0x4C;
constexpr u32 kV41 = 0xD2;
constexpr u32 kOmap = 0xD4;
constexpr u32 kMvecc = 0x8E;
constexpr u32 kTi = 0x8D;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
using Bytes = std::vector<u8>;
using Entries = std::map<u32, u32>;  // block -> map entry

// A power-up of one bad-block layout: the sockets failed and their lines, and per passing
// socket its map, map-page pair and moved image blocks.
struct MapCase {
    const char* name;
    Layout bad;
    u8 failed;
    std::vector<std::string> lines;  // besides the "RBA area bad blocks" lines
    std::array<u32, 4> pairLow;
    std::array<Entries, 4> entries;
    std::array<std::map<u32, u32>, 4> moved;  // image block -> physical block (kNoBlock: left out)
};
inline void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }
inline std::string CaseName(const ::testing::TestParamInfo<MapCase>& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
}

class FlashFxMapTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    }
    void Use(const Geometry& g) {
        VendorTest::Use(g);
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    }
    // The power-up; lines gets what BadBlocksReadNotify posted.
    bool PowerUpLines(BadBlockMgr* s, const Layout& bad, std::vector<std::string>* lines) {
        s->NewDevicesNotify();
        std::map<u32, u16> masks;
        for (u32 i = 0; i < 4; ++i)
            for (u32 b : bad[i]) masks[b] = static_cast<u16>(masks[b] | (1u << i));
        for (const auto& m : masks) EXPECT_EQ(s->ReportBadBlock(m.second, m.first), 0);
        const size_t mark = host.EventLog().size();
        const bool noSocketLeft = s->BadBlocksReadNotify();
        *lines = LogFrom(mark);
        return noSocketLeft;
    }
    // The sockets of the failure reports, each a scheme's READ report, in order.
    std::vector<u8> FailedMasks() const {
        std::vector<u8> out;
        for (const auto& f : host.Failures()) {
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
            out.push_back(f.mask);
        }
        return out;
    }
    static std::vector<u8> Masks(u8 sockets) {
        std::vector<u8> out;
        for (u32 i = 0; i < 4; ++i)
            if (sockets & (1u << i)) out.push_back(static_cast<u8>(1u << i));
        return out;
    }
    // Runs the power-up of c and checks its lines and failures, the map pages of every socket
    // (page gives what a passing socket's copy must be) and where the map blocks and the image
    // blocks of `blocks` go.
    void CheckMapCase(const SchemePtr& s, const MapCase& c, const std::vector<u32>& blocks,
                      const std::function<Bytes(u32 socket, u32 copy)>& page) {
        std::vector<std::string> lines;
        EXPECT_FALSE(PowerUpLines(s.get(), c.bad, &lines));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("RBA area bad blocks", 0) == 0; }),
                    lines.end());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(FailedMasks(), Masks(c.failed));
        const u8 passed = static_cast<u8>(~c.failed & 0xF);
        ExpectMapPages(s, passed, page);
        const u32 map = Core(s)->MapLogBlockGet();
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE("socket " + std::to_string(i));
            const bool pass = passed & (1u << i);
            EXPECT_EQ(Translate(s.get(), map)[i], pass ? c.pairLow[i] : kNoBlock);
            EXPECT_EQ(Translate(s.get(), map + 1)[i], pass ? c.pairLow[i] + 1 : kNoBlock);
            for (u32 b : blocks) {
                const auto mv = c.moved[i].find(b);
                EXPECT_EQ(Translate(s.get(), b)[i], !pass ? kNoBlock : mv == c.moved[i].end() ? b : mv->second) << b;
            }
        }
    }
    static BBMgrDatalightCore* Core(const SchemePtr& s) { return dynamic_cast<BBMgrDatalightCore*>(s.get()); }
    ffxpage::Geometry PageGeometry() const {
        const u32 bytes = params.dataWidth / 8;
        return {params.devBlocks, params.mainWords * bytes, params.spareWords * bytes, params.dataWidth == 16};
    }
    // Map-page copy as socket i receives it from PageDataGet (empty: none).
    Bytes MapPage(const SchemePtr& s, u32 copy, u32 socket) {
        return PageFor(s.get(), Core(s)->MapLogBlockGet() + copy, 0, socket);
    }
    // The copy of a socket with this map, with the Pro 3.0 header of the reserve, in bus order;
    // stream edits the stream before the swap.
    Bytes Pro30Page(u32 reserve, u32 copy, const Entries& entries, void (*stream)(Bytes&, const ffxpage::Geometry&) = nullptr) {
        const ffxpage::Geometry g = PageGeometry();
        const ffxpage::Header h = ffxpage::Pro30Header(params.devBlocks, reserve, g.mainBytes * params.pagesPerBlock);
        Bytes p = ffxpage::Stream(g, h, copy, entries);
        if (stream) stream(p, g);
        return ffxpage::ToBus(p, g.wide);
    }
    // Both copies of every socket of `sockets` are the pages `want` gives.
    void ExpectMapPages(const SchemePtr& s, u8 sockets, const std::function<Bytes(u32 socket, u32 copy)>& want) {
        for (u32 i = 0; i < 4; ++i)
            for (u32 copy = 0; copy < 2; ++copy) {
                const Bytes got = MapPage(s, copy, i);
                if (!(sockets & (1u << i))) {
                    EXPECT_TRUE(got.empty()) << "socket " << i << " copy " << copy << ": a failed socket gets no page";
                    continue;
                }
                const Bytes w = want(i, copy);
                ASSERT_EQ(got.size(), w.size());
                size_t k = 0;
                while (k < w.size() && got[k] == w[k]) ++k;
                EXPECT_EQ(k, w.size()) << "socket " << i << " copy " << copy << ": first difference at byte " << k;
            }
    }
};

}  // namespace skipvariant
