// Placement on each socket: the re-mark block, boot regions, code images and FS regions
// around that socket's bad blocks, and the sockets that cannot take the layout.
#include <set>

#include "module/bbm/mtk/V310Fixture.h"

namespace v310test {
namespace {

using testsupport::ImBoot;
using testsupport::ImFileBuilder;
using testsupport::ImRecord;
using testsupport::ImRegion;
using testsupport::StandardIm;
using testsupport::StandardSocket;

using FailReport = std::tuple<int, u8, u32, u16>;
std::vector<FailReport> Reports(const sim::SimHost& h) {
    std::vector<FailReport> out;
    for (const auto& f : h.Failures()) out.emplace_back(f.op, f.mask, f.address, f.data);
    return out;
}
FailReport ReadFailure(u8 mask) { return FailReport{AlgorithmTypes::READ, mask, 0, 1}; }

PerSocket StandardBad() {
    PerSocket bad;
    const auto sockets = testsupport::StandardSockets();
    for (u32 i = 0; i < 4; ++i) bad[i] = sockets[i].bad;
    return bad;
}

class V310PlacementTest : public V310Test {
protected:
    // Every selected image block of socket i, on a block of its own.
    void ExpectPlacement(Scheme* s, u32 i, const std::vector<u32>& want) {
        std::set<u32> used;
        for (u32 b = 0; b < want.size(); ++b) {
            const u32 phys = Translate(s, b)[i];
            EXPECT_EQ(phys, want[b]) << "socket " << i << ", image block " << b;
            if (phys != kNoBlock) {
                EXPECT_TRUE(used.insert(phys).second) << "socket " << i << ": block " << phys << " twice";
            }
        }
    }
    std::vector<u8> Im(const std::vector<u32>& ctrl, const std::vector<std::vector<ImRegion>>& regions = StandardIm::Regions()) {
        ImFileBuilder b(ImGeometry{}, StandardIm::kBlocks);
        b.Layout({}, StandardIm::Boots(), StandardIm::Images(), ctrl, regions);
        return b.Image();
    }
};

TEST_F(V310PlacementTest, PlacesEverySocketAroundItsOwnBadBlocks) {
    SchemePtr s = Start(StandardIm::Build());
    EXPECT_FALSE(PowerUp(s.get(), StandardBad()));
    const auto sockets = testsupport::StandardSockets();
    for (u32 i = 0; i < 4; ++i) ExpectPlacement(s.get(), i, sockets[i].placement);
    // Socket index 3's boot region 1 would reach position 6, where boot region 2 begins.
    EXPECT_EQ(Reports(host), std::vector<FailReport>{ReadFailure(0x8)});
    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"Not enough blocks on SKT 1 \n", "Image block 4 has no place on SKT 1\n"}));
}

struct ShortCase {
    const char* name;
    std::vector<u32> ctrl;
    std::vector<std::vector<ImRegion>> regions;
    PerSocket bad;
    u8 failed;
    std::vector<std::string> log;
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

std::vector<u32> Positions(u32 n) {
    std::vector<u32> c = StandardIm::Ctrl();
    c.resize(n);
    return c;
}

class V310ShortTest : public V310PlacementTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(V310ShortTest, FailsOnlyTheSocketThatRunsOutOfBlocks) {
    const ShortCase& c = GetParam();
    SchemePtr s = Start(Im(c.ctrl, c.regions));
    EXPECT_FALSE(PowerUp(s.get(), c.bad));
    EXPECT_EQ(host.FailedMask(), c.failed);
    EXPECT_EQ(host.EventLog(), c.log);
    for (u32 i = 0; i < 4; ++i) {
        const bool failed = (c.failed >> i) & 1;
        // A failed socket keeps no placement; the others keep all of theirs.
        for (u32 b : StandardIm::Selected()) EXPECT_EQ(Translate(s.get(), b)[i] == kNoBlock, failed) << i << " " << b;
    }
}

const ShortCase kShortCases[] = {
    // The B-Image's last block takes the table's last position on a device without bad blocks;
    // one bad block in the code area leaves it none.
    {"control information ends", Positions(20), StandardIm::Regions(), {{{}, {StandardIm::PositionBlock(12)}, {}, {}}}, 0x2,
     {"Not enough blocks on SKT 3 \n", "Image block 16 has no place on SKT 3\n"}},
    // FS data block 19's home and every spare of its group are bad.
    {"group without a spare", StandardIm::Ctrl(), StandardIm::Regions(), {{{}, {}, {200, 210, 212, 214, 215}, {}}}, 0x4,
     {"Not enough blocks on SKT 2 \n", "Image block 19 has no place on SKT 2\n"}},
    // The replacement took entry 4; the mapping table may not go below entry 5, and every
    // group-0 entry from there up is bad.
    {"mapping table without a spare", StandardIm::Ctrl(), StandardIm::Regions(), {{{200, 212, 214, 215}, {}, {}, {}}},
     0x1, {"Not enough blocks on SKT 4 \n", "Image block 18 has no place on SKT 4\n"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, V310ShortTest, ::testing::ValuesIn(kShortCases),
                         [](const ::testing::TestParamInfo<ShortCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(V310PlacementTest, TheLastSocketFailingEndsThePowerUp) {
    host.SetSocketsInJob(0x8);
    SchemePtr s = Start(StandardIm::Build());
    EXPECT_TRUE(PowerUp(s.get(), StandardBad()));
    EXPECT_EQ(Reports(host), std::vector<FailReport>{ReadFailure(0x8)});
}

TEST_F(V310PlacementTest, ASocketOutOfTheJobIsNeitherPlacedNorFailed) {
    host.SetSocketsInJob(0x7);
    SchemePtr s = Start(StandardIm::Build());
    EXPECT_FALSE(PowerUp(s.get(), StandardBad()));
    EXPECT_TRUE(host.Failures().empty());
    for (u32 b = 0; b < StandardIm::kBlocks; ++b) EXPECT_EQ(Translate(s.get(), b)[3], kNoBlock) << b;
}

TEST_F(V310PlacementTest, NoTableOfTheImFilePutsTwoBlocksOnOne) {
    // Position 13 names position 12's block again, and FS image 1's data block 24 has image 0's
    // first block as its home: both take the next free block instead.
    std::vector<u32> ctrl = StandardIm::Ctrl();
    ctrl[13] = ctrl[12];
    auto regions = StandardIm::Regions();
    regions[1][0].table[1] = StandardIm::PositionBlock(7) << 8;
    SchemePtr s = Start(Im(ctrl, regions));
    EXPECT_FALSE(PowerUp(s.get(), {}));
    std::vector<u32> want = testsupport::StandardSockets()[0].placement;
    auto P = StandardIm::PositionBlock;
    // Image 1 onwards one position later; image 2's first block still goes last.
    const std::vector<u32> shifted = {P(12), P(14), P(17), P(15), P(16), P(18), P(19), P(20)};
    for (u32 k = 0; k < shifted.size(); ++k) want[9 + k] = shifted[k];
    want[24] = 310;
    ExpectPlacement(s.get(), 0, want);
}

}  // namespace
}  // namespace v310test
