// The page-check scan's queries and verdicts, driven the way the NAND algorithm drives them:
// each query's expected words and masks compared with what each socket's device holds, as the
// FPGA's comparator does, then the verdict per socket.
#include <map>
#include <tuple>

#include "module/bbm/mtk/V310Fixture.h"
#include "sim/ose/Ose.h"

namespace v310test {
namespace {

using testsupport::ImBoot;
using testsupport::ImFileBuilder;
using testsupport::ImRecord;

constexpr u32 kDevBlocks = 64;
constexpr u16 kMark = 0x0000;

// What each socket's device holds in the two pages the scan reads, as bus words; pages not
// given read erased.
class Devices {
public:
    explicit Devices(const ImGeometry& g) : m_g(g) {}
    u32 Words() const { return m_g.PageBytes() / m_g.wordSize; }
    u32 MainWords() const { return m_g.mainBytes / m_g.wordSize; }
    u16 Erased() const { return m_g.wordSize == 2 ? 0xFFFF : 0xFF; }
    std::vector<u16>& PageOf(u32 socket, u32 block, u32 page) {
        auto& p = m_pages[std::make_tuple(socket, block, page)];
        if (p.empty()) p.assign(Words(), Erased());
        return p;
    }
    u16 Read(u32 socket, u32 block, u32 page, u32 w) const {
        const auto it = m_pages.find(std::make_tuple(socket, block, page));
        return it == m_pages.end() ? Erased() : it->second[w];
    }
    // Factory marks: the mark word, the whole spare or the whole page of the given pages.
    void FactoryMark(u32 socket, u32 block, const char* extent, std::vector<u32> pages = {0, 1}) {
        for (u32 p : pages) {
            std::vector<u16>& w = PageOf(socket, block, p);
            const std::string e = extent;
            const u32 from = e == "block" ? 0 : MainWords();
            const u32 to = e == "word" ? MainWords() + 1 : Words();
            for (u32 k = from; k < to; ++k) w[k] = kMark;
        }
    }
    // A block an earlier job of this scheme programmed: data everywhere but the indicator.
    void Programmed(u32 socket, u32 block, u16 indicator) {
        for (u32 p = 0; p < 2; ++p) {
            std::vector<u16>& w = PageOf(socket, block, p);
            for (u32 k = 0; k < Words(); ++k) w[k] = static_cast<u16>((k * 37 + block * 11 + p) & (Erased() - 1));
            if (p == 0) Indicator(socket, block, indicator);
        }
    }
    void Indicator(u32 socket, u32 block, u16 value) {
        std::vector<u16>& w = PageOf(socket, block, 0);
        if (m_g.wordSize == 2) {
            w[256] = value;
        } else {
            w[512] = value & 0xFF;
            w[513] = value >> 8;
        }
    }
    // The re-mark page: the text from word 0 on, then the indicator.
    void Remark(u32 socket, u32 block) {
        std::vector<u16>& w = PageOf(socket, block, 0);
        w[0] = 0x4552;
        Indicator(socket, block, 0x1234);
    }

private:
    ImGeometry m_g;
    std::map<std::tuple<u32, u32, u32>, std::vector<u16>> m_pages;
};

class V310ScanTest : public V310Test {
protected:
    SchemePtr Started(const ImGeometry& g) {
        Use(g, kDevBlocks, 4);
        ImFileBuilder b(g, 4);
        testsupport::ImHeader h;
        b.Layout(h, {ImBoot{1, 1, 0}}, {ImRecord{2, 1, 0, 0}}, {0, 1, 2, 3, 4, 5, 6, 7}, {});
        return Start(b.Image());
    }
    // The scan over every block, then the verdict; bad[i] lists socket i's bad blocks.
    int Scan(Scheme* s, const Devices& d, PerSocket* bad) {
        const u32 words = d.Words();
        std::vector<u16> data(words), mask(words), result(words);
        const u8 active = host.ActiveMask();
        for (u32 b = 0; b < kDevBlocks; ++b) {
            // The 0x1234 read only where a re-mark block can be: the top blkBadMax + 1 blocks.
            const int queries = s->BB_MarkGetNumPages(static_cast<int>(b));
            EXPECT_EQ(queries, b + 5 >= kDevBlocks ? 3 : 2) << b;
            for (int q = 0; q < queries; ++q) {
                int page = -1;
                s->BB_MarkQueryPage(q, static_cast<int>(b), page, data.data(), mask.data());
                for (u32 w = 0; w < words; ++w) {
                    result[w] = 0;
                    for (u32 i = 0; i < 4; ++i)
                        if ((active >> i & 1) && ((d.Read(i, b, static_cast<u32>(page), w) ^ data[w]) & ~mask[w] & 0xFFFF))
                            result[w] = static_cast<u16>(result[w] | 1u << i);
                }
                s->BB_MarkAnalyzePageResult(q, static_cast<int>(b), result.data());
            }
        }
        std::vector<u8> info(kDevBlocks, 0xEE);
        const int r = s->BB_GetBadBlockInfo(info.data());
        for (u32 i = 0; i < 4; ++i) {
            (*bad)[i].clear();
            for (u32 b = 0; b < kDevBlocks; ++b)
                if (info[b] >> i & 1) (*bad)[i].push_back(b);
        }
        return r;
    }
};

TEST_F(V310ScanTest, ComparesPages0And1WithTheErasedStateAndPage0WithTheRemarkIndicator) {
    SchemePtr s = Started(ImGeometry{});
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
    std::vector<u16> data(1056), mask(1056);
    const struct {
        int q;
        int page;
        u16 indicator;
        u16 otherMask;  // what the other words are compared under
    } queries[] = {{0, 0, 0xFFFF, 0x0000}, {1, 1, 0xFFFF, 0x0000}, {2, 0, 0x1234, 0xFFFF}};
    for (const auto& c : queries) {
        int page = -1;
        s->BB_MarkQueryPage(c.q, 5, page, data.data(), mask.data());
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(data[256], c.indicator);
        EXPECT_EQ(mask[256], 0);
        EXPECT_EQ(mask[0], c.otherMask);
        EXPECT_EQ(mask[1055], c.otherMask);
        EXPECT_EQ(data[1055], 0xFFFF);
    }
}

TEST_F(V310ScanTest, FreshDevicesShowTheirFactoryMarksWhereverTheSpareCarriesThem) {
    SchemePtr s = Started(ImGeometry{});
    Devices d(geo);
    d.FactoryMark(0, 9, "word");
    d.FactoryMark(0, 63, "spare");
    d.FactoryMark(1, 20, "block");
    d.FactoryMark(2, 21, "word", {1});
    // Written main area without a spare mark: on a fresh device that is no mark.
    d.PageOf(3, 30, 0)[7] = 0x1234;
    PerSocket bad;
    EXPECT_EQ(Scan(s.get(), d, &bad), 1);
    EXPECT_EQ(bad, (PerSocket{{{9, 63}, {20}, {21}, {}}}));
}

TEST_F(V310ScanTest, AProgrammedDeviceIsReadByItsIndicatorsAndItsUntouchedFactoryMarks) {
    SchemePtr s = Started(ImGeometry{});
    Devices d(geo);
    for (u32 i = 0; i < 2; ++i)
        for (u32 b = 1; b < 12; ++b) d.Programmed(i, b, 0xFFFF);
    // Socket 0: the two top blocks bad (one marked by the target, one with its factory mark
    // alone), the re-mark block below them; a block the target marked, an old re-mark block
    // and a factory-marked block nothing wrote, lower down.
    d.Indicator(0, 63, 0x0000);
    d.FactoryMark(0, 62, "word");
    d.Remark(0, 61);
    d.Indicator(0, 5, 0x0000);
    d.Remark(0, 40);
    d.FactoryMark(0, 30, "spare");
    // Socket 1: the re-mark block on top, a factory mark on page 1 only.
    d.Remark(1, 63);
    d.FactoryMark(1, 44, "word", {1});
    // Socket 2: fresh in the same load, with one factory mark; socket 3 fresh without any.
    d.FactoryMark(2, 50, "word");
    PerSocket bad;
    EXPECT_EQ(Scan(s.get(), d, &bad), 1);
    EXPECT_EQ(bad, (PerSocket{{{5, 30, 40, 62, 63}, {44}, {50}, {}}}));
    EXPECT_TRUE(host.Failures().empty());
}

TEST_F(V310ScanTest, ADeviceThatReadsNeitherWayFailsAlone) {
    SchemePtr s = Started(ImGeometry{});
    Devices d(geo);
    for (u32 b = 0; b < kDevBlocks; ++b) d.Programmed(2, b, 0x5555);
    d.Remark(1, 63);
    PerSocket bad;
    EXPECT_EQ(Scan(s.get(), d, &bad), 1);
    EXPECT_EQ(host.EventLog(),
              std::vector<std::string>{"BBMgr_MTK_PJN_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 2\n"});
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::BAD_BLOCK_CHECK);
    EXPECT_EQ(host.Failures()[0].mask, 0x4);
    EXPECT_EQ(bad, (PerSocket{{{}, {}, {}, {}}}));
}

TEST_F(V310ScanTest, ASocketOutOfTheJobIsNotJudged) {
    host.SetSocketsInJob(0xD);
    SchemePtr s = Started(ImGeometry{});
    Devices d(geo);
    d.FactoryMark(1, 9, "word");
    d.FactoryMark(0, 9, "word");
    sim::DebugChannel::Clear();
    PerSocket bad;
    EXPECT_EQ(Scan(s.get(), d, &bad), 1);
    EXPECT_EQ(bad, (PerSocket{{{9}, {}, {}, {}}}));
    EXPECT_NE(sim::DebugChannel::Text().find("Socket 3 is not active !\n"), std::string::npos);
}

TEST_F(V310ScanTest, OnAnEightBitBusBothIndicatorBytesMustDiffer) {
    const ImGeometry g8{64, 2048, 64, 1};
    SchemePtr s = Started(g8);
    Devices d(g8);
    for (u32 b = 1; b < 20; ++b) d.Programmed(0, b, 0xFFFF);
    d.Remark(0, 63);
    d.Indicator(0, 7, 0xFF00);  // byte 512 0x00, byte 513 0xFF: still reads 0xFFFF
    d.Indicator(0, 8, 0x0000);
    PerSocket bad;
    EXPECT_EQ(Scan(s.get(), d, &bad), 1);
    EXPECT_EQ(bad[0], std::vector<u32>{8});
}

TEST_F(V310ScanTest, ABlockBeyondTheDeviceIsAParameterError) {
    SchemePtr s = Started(ImGeometry{});
    std::vector<u16> result(1056, 0);
    const ProgApiError e = testsupport::ExpectHostError([&] { s->BB_MarkAnalyzePageResult(0, kDevBlocks, result.data()); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Parament Error");
}

}  // namespace
}  // namespace v310test
