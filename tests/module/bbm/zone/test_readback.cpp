#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bbm/schemes/skip/BBMgr_ReadBack.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

using testsupport::ExpectHostError;
using zonetest::Blocks;
using zonetest::kNoBlock;
using zonetest::Layout;
using zonetest::SchemePtr;

namespace {

constexpr u32 kReadBack = 0x8C;
const char kReadBad[] = "BBM RB: Read Bad Blocks";
const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kStyle[] = "BBM RB: BB Mark Style";
const char kLocation[] = "BBM RB: BB Mark Location";
constexpr u32 kUnset = 0xFFFFFFFFu;
constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;

const std::string kBang(58, '!');

struct Settings {
    u32 readBad = kUnset, move = kUnset, from = kUnset, total = kUnset;
};

class ReadBackTest : public zonetest::SchemeTest {
protected:
    // A read job: the scheme refuses to program.
    ReadBackTest() { host.SetJob(JOB_OP_VERIFY_READ, 0); }
    void Set(const Settings& k) {
        const std::pair<const char*, u32> keys[] = {
            {kReadBad, k.readBad}, {kMove, k.move}, {kFrom, k.from}, {kTotal, k.total}};
        for (const auto& key : keys) {
            host.ClearFeature(key.first);
            if (key.second != kUnset) host.SetFeature(key.first, key.second);
        }
    }
    static const BBMgr_ReadBack& Of(const SchemePtr& s) { return dynamic_cast<const BBMgr_ReadBack&>(*s); }
    // A window holding image block blk alone.
    ImagePageInfo WindowOf(u32 blk) {
        window.assign(kBlockBytes, 0);
        ImagePageInfo w{};
        w.buf_p = window.data();
        w.bufEnd_p = window.data() + window.size() - 1;
        w.imageOffset = blk * kBlockBytes;
        w.startBlk = blk;
        w.numBlks = 1;
        return w;
    }
    // Where the scheme reads page `page` of image block blk; PageDataGet must give the same.
    u8* ReadPlace(BadBlockMgr* s, u32 blk, u32 page) {
        ImagePageInfo w = WindowOf(blk);
        u8* buf = window.data();
        s->PageDataGetRead(blk, page, buf, w);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {window.data(), window.data(), window.data(), window.data()};
        s->PageDataGet(blk, page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
        for (u8* d : data) EXPECT_EQ(d, buf);
        return buf;
    }
    std::vector<u8> window;
};

TEST_F(ReadBackTest, InitializeTellsTheOperatorWhatWillBeRead) {
    const struct {
        Settings keys;
        std::vector<std::string> lines;
    } cases[] = {
        {{},
         {"Only blocks #0th ~ #8191th of the chip will be read and other location of the image file is meaningless\n",
          "#0th ~ #8191th blocks of the chip will located at the same location of the image file.\n"}},
        {{1, 1, 100, 50},
         {"As enabled to read the bad block, Please pay attention to the below settings:\n",
          "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
          "___2nd, Verify may have errors because of the error-bits;\n\n",
          "Only blocks #100th ~ #149th of the chip will be read and other location of the image file is "
          "meaningless\n",
          "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n"}},
    };
    for (const auto& c : cases) {
        Set(c.keys);
        const size_t from = host.EventLog().size();
        SchemePtr s = Start(kReadBack);
        std::vector<std::string> expected = {
            "Bad blocking scheme = BBM_ReadBack",
            "BBMgr_ReadBack::Initialize()\n",
            "\n" + kBang + "\n",
            "This BBM can only be used for 'Load Master' or 'Read Job'\n",
            "If you machine get dead while read or verify, Please ask Quorvane Algo Engineer\n",
            "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
            "\nAnd, it's prefered to close the 'partial download' feature\n",
            kBang + "\n\n",
            "\nAccording the default settings and/or the special feature settings, \n",
            "This BBM will work as below information: \n",
        };
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(
            "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
            "range!\n");
        EXPECT_EQ(LogSince(from), expected);
    }
}

// It leaves a block bad on any socket out on every socket, so a program job would pass sockets
// that never got that image block.
TEST_F(ReadBackTest, AProgramJobIsRefused) {
    host.SetJob(JOB_OP_PROGRAM_VERIFY, JOB_TYPE_PROGRAM);
    const ProgApiError e = ExpectHostError([&] { Start(kReadBack); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "This BBM can only be used for 'Load Master' or 'Read Job'");
}

TEST_F(ReadBackTest, TheReadWindowIsClippedToTheImageAndTheDevice) {
    const struct {
        Settings keys;
        u32 imageBlocks;
        u32 first, count, progBlocks;
    } cases[] = {
        {{}, 8192, 0, 8192, 8192},
        {{kUnset, 0, 100, 50}, 8192, 100, 50, 8192},
        {{kUnset, 0, 100, kUnset}, 8192, 100, 8092, 8192},  // no count: the rest of the image
        {{kUnset, 0, 100, 0}, 8192, 100, 8092, 8192},
        {{kUnset, 0, 100, 8093}, 8192, 100, 8092, 8192},
        {{kUnset, 0, 8192, 5}, 8192, 0, 5, 8192},  // a start past the image reads from block 0
        {{kUnset, 0, 100, kUnset}, 4096, 100, 3996, 4096},
        {{kUnset, 1, 100, 50}, 8192, 100, 50, 50},
        {{kUnset, 1, 100, kUnset}, 8192, 100, 8092, 8092},
        {{kUnset, 1, 8191, 5}, 8192, 8191, 1, 1},
        {{kUnset, 1, 8192, 5}, 8192, 0, 5, 5},
        {{kUnset, 1, 100, 5000}, 4096, 100, 4096, 4096},  // more than the image: cut to it
        {{kUnset, 1, 5000, 4000}, 4096, 5000, 3192, 3192},
        {{kUnset, 1, 0xFFFFFFF0u, 0x20}, 8192, 0, 0x20, 0x20},
        {{kUnset, 0, 10, 0xFFFFFFF0u}, 8192, 10, 8182, 8192},
    };
    for (const auto& c : cases) {
        Set(c.keys);
        params.imageBlocks = c.imageBlocks;
        SchemePtr s = Start(kReadBack);
        EXPECT_EQ(Of(s).FirstChipBlockGet(), c.first)
            << c.keys.move << " from " << c.keys.from << " total " << c.keys.total << " image " << c.imageBlocks;
        EXPECT_EQ(Of(s).ReadBlocksGet(), c.count);
        EXPECT_EQ(s->NumBlocksProgGet(), c.progBlocks);
        EXPECT_EQ(s->NumBlocksReadGet(), c.progBlocks);
        EXPECT_EQ(Of(s).MoveReadBlocksGet(), c.keys.move == 1);
    }
}

// Per bad-block layout: the translation (bad blocks left out) and where each page is read to.
TEST_F(ReadBackTest, BadBlocksAreLeftOutOfEveryOperationAndNoSocketEverFails) {
    struct Page {
        u32 blk;
        bool read;
    };
    const struct {
        const char* name;
        Settings keys;
        u8 inJob;
        Layout bad;
        std::vector<zonetest::Translation> expect;
        std::vector<Page> pages;
        std::vector<std::string> traces;
    } cases[] = {
        {"in place, every block", {}, 0xF, {{{5}, {}, {7}, {}}},
         {{5, {kNoBlock, 5, 5, 5}}, {7, {7, 7, kNoBlock, 7}}, {6, {6, 6, 6, 6}}},
         {{5, false}, {6, true}, {7, false}, {8191, true}},
         {"BlockNumTranslate Bad block at dut #0, block #5\n", "PageDataGetRead Bad block at dut #2, block #7\n"}},
        {"block 0 bad", {}, 0xF, {{{}, {}, {}, {0}}},
         {{0, {0, 0, 0, kNoBlock}}},
         {{0, false}, {1, true}},
         {"BlockNumTranslate Bad block at dut #3, block #0\n"}},
        {"moved window", {kUnset, 1, 100, 50}, 0xF, {{{}, {120}, {}, {}}},
         {{0, {100, 100, 100, 100}}, {20, {120, kNoBlock, 120, 120}}, {49, {149, 149, 149, 149}}},
         {{0, true}, {20, false}, {49, true}, {50, false}},
         {"PageDataGetRead Bad block at dut #1, block #20\n", "PageDataGetRead Block #50 over range B\n"}},
        {"window in place", {kUnset, 0, 100, 50}, 0xF, {{{}, {}, {}, {149}}},
         {{99, {99, 99, 99, 99}}, {149, {149, 149, 149, kNoBlock}}},
         {{99, false}, {100, true}, {148, true}, {149, false}, {150, false}},
         {"PageDataGetRead Block #99 over range A\n", "PageDataGetRead Block #150 over range A\n"}},
        {"bad blocks read too", {1, 0, kUnset, kUnset}, 0xF, {{{5}, {5}, {5}, {5}}},
         {{5, {5, 5, 5, 5}}},
         {{5, true}},
         {}},
        // More bad blocks than a device may have: still no socket fails.
        {"more bad blocks than a device may have", {}, 0xF, {{Blocks(1000, 161), {}, {}, {}}},
         {{1160, {kNoBlock, 1160, 1160, 1160}}, {1161, {1161, 1161, 1161, 1161}}},
         {{1160, false}, {1161, true}},
         {}},
        {"socket out of the job", {}, 0x7, {{{3}, {}, {}, {}}},
         {{3, {kNoBlock, 3, 3, kNoBlock}}, {4, {4, 4, 4, kNoBlock}}},
         {{3, false}, {4, true}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetSocketsInJob(c.inJob);
        Set(c.keys);
        SchemePtr s = Start(kReadBack);
        sim::DebugChannel::Clear();
        EXPECT_FALSE(PowerUp(s.get(), c.bad));
        EXPECT_TRUE(host.Failures().empty());
        for (const auto& t : c.expect) EXPECT_EQ(Translate(s.get(), t.log), t.phys) << "image block " << t.log;
        for (const auto& p : c.pages)
            for (u32 page : {0u, 1u, 63u}) {
                u8* buf = ReadPlace(s.get(), p.blk, page);
                EXPECT_EQ(buf, p.read ? window.data() + page * kPageBytes : nullptr) << p.blk << "/" << page;
            }
        for (const auto& t : c.traces) EXPECT_TRUE(sim::DebugChannel::Contains(t)) << t;
        host.SetSocketsInJob(0xF);
    }
}

TEST_F(ReadBackTest, APageReadMustLieInsideTheWindow) {
    SchemePtr s = Start(kReadBack);
    PowerUp(s.get(), {});
    ImagePageInfo w = WindowOf(10);
    u8* buf = nullptr;
    s->PageDataGetRead(10, 63, buf, w);
    EXPECT_EQ(buf, window.data() + 63 * kPageBytes);
    w.bufEnd_p -= 1;
    const ProgApiError e = ExpectHostError([&] { s->PageDataGetRead(10, 63, buf, w); });
    EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE);
    EXPECT_FALSE(e.HasText());
    EXPECT_EQ(ExpectHostError([&] { s->PageDataGetRead(9, 0, buf, w); }).Code(), ERR_BLOCK_RANGE);
}

TEST_F(ReadBackTest, AMarkStyleGivesTheDetectionItsOwnDescriptor) {
    const struct {
        u32 spareWords;
        u32 style, location;     // kUnset: not set
        std::vector<u16> table;  // empty: no descriptor
        const char* error;
    } cases[] = {
        {16, 3, 0, {}, nullptr},
        {32, 5, 4, {}, nullptr},
        {32, 1, 31, {}, nullptr},
        {32, kUnset, kUnset, {}, nullptr},
        {32, 0, 4, {}, nullptr},
        {32, 5, kUnset, {}, "'BBM RB: BB Mark Location' missed"},
        {32, 5, 32, {}, "'BBM RB: BB Mark Location' has bad value"},
    };
    for (const auto& c : cases) {
        params.spareWords = c.spareWords;
        host.ClearFeature(kStyle);
        host.ClearFeature(kLocation);
        if (c.style != kUnset) host.SetFeature(kStyle, c.style);
        if (c.location != kUnset) host.SetFeature(kLocation, c.location);
        host.SetFeature("Bad block handling type", kReadBack);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        if (c.error) {
            const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
            EXPECT_EQ(e.Text(), c.error);
            continue;
        }
        const size_t from = host.EventLog().size();
        s->Initialize();
        const bool marked = c.style != kUnset && c.style != 0;
        EXPECT_EQ(s->HasSpecialBBmark(), marked) << c.style;
        if (!marked) {
            EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
            continue;
        }
        // Entries before the mark are skipped, the mark holds the style, the end code follows
        // through the last spare word's index.
        std::vector<u16> expected(c.spareWords + 1, BBMARK_END);
        for (u32 e = 0; e < c.location; ++e) expected[e] = BBMARK_NONE;
        expected[c.location] = static_cast<u16>(c.style);
        const u16* table = s->GetSpecialBBmark();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(std::vector<u16>(table, table + c.spareWords + 1), expected);
        const std::vector<std::string> lines = LogSince(from);
        const std::string line = "BB mark located at #" + std::to_string(c.location) + "th of spare area, style is 0x" +
                                 std::to_string(c.style) + "\n";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
}

TEST_F(ReadBackTest, WithoutHostMemoryForTheDescriptorTheDetectionKeepsItsOwnMarks) {
    host.SetFeature(kStyle, 3);
    host.SetFeature(kLocation, 2);
    host.FailAllocAtCall(1);
    SchemePtr s = Start(kReadBack);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

}  // namespace
