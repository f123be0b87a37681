// The Brismal reserved-block-area table scheme: settings and their texts, the field orders,
// replacements followed through the area, the header and list pages with their check bytes,
// and the list read back at power-up: found in every field order, refused when its check bytes
// or its entries do not fit, every entry kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bbm/codes/BrismalEcc.h"
#include "bbm/schemes/reserved/BBMgr_Brismal_RBA.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/ReservedPoolFixture.h"

using namespace pooltest;
using zonetest::Blocks;

namespace {

using BrismalTest = ReservedPoolTest;

constexpr u32 kBrismal = 0xDE;
const char kFile[] = "..\\BBMgr_Brismal_RBA";
const char kMfr[] = "Bri: Manufactory ID";
const char kDev[] = "Bri: Device ID";
const char kReserved[] = "Bri: Number of Reserved blocks";
const char kNext[] = "Bri: Next Block of Reserved Area";
const char kSwap[] = "Bri: Data Swap Mode";
const char kMarkCheck[] = "Check BB Marker In DataFile";

// The settings every Brismal job needs.
void Settings(sim::SimHost& host, u32 reserved) {
    host.SetFeature(kMfr, 0x1EC);
    host.SetFeature(kDev, 0xDA);
    host.SetFeature(kReserved, reserved);
    host.SetFeature(kMarkCheck, 0);
}

Bytes Field(u32 v, u32 mode) {
    Bytes b(4);
    BBMgrBrismalRBA::FieldStore(b.data(), v, mode);
    return b;
}

TEST_F(BrismalTest, SettingsAreCheckedWithTheirTexts) {
    const struct {
        const char* name;
        std::map<std::string, u32> features;  // on top of the four every job needs
        std::vector<const char*> absent;
        u32 mainWords, pagesPerBlock;
        const char* text;
    } cases[] = {
        {"all set", {}, {}, 1024, 64, nullptr},
        {"manufacturer missing", {}, {kMfr}, 1024, 64, "Missed Special Feature 'Bri: Manufactory ID'"},
        {"device missing", {}, {kDev}, 1024, 64, "Missed Special Feature 'Bri: Device ID'"},
        {"reserve missing", {}, {kReserved}, 1024, 64, "Missed Special Feature 'Bri: Number of Reserved blocks'"},
        {"reserve past the device",
         {{kReserved, 8193}},
         {},
         1024,
         64,
         "the value of 'Bri: Number of Reserved blocks' is over range!"},
        // The list's check-protected sector holds 128 entries.
        {"reserve past the checked sector",
         {{kReserved, 129}},
         {},
         1024,
         64,
         "the value of 'Bri: Number of Reserved blocks' is over range!"},
        {"reserve filling the checked sector", {{kReserved, 128}}, {}, 1024, 64, nullptr},
        {"end past the device",
         {{kNext, 8193}},
         {},
         1024,
         64,
         "the value of 'Bri: Next Block of Reserved Area' is over range!"},
        {"area reaching block 0",
         {{kNext, 16}},
         {},
         1024,
         64,
         "the value of 'Bri: Next Block of Reserved Area' is over range!"},
        {"mark check left on",
         {},
         {kMarkCheck},
         1024,
         64,
         "Brismal RBA style writes its check bytes over the bad-block mark of block 0: set 'Check BB Marker In "
         "DataFile' to 0"},
        {"mark check on",
         {{kMarkCheck, 1}},
         {},
         1024,
         64,
         "Brismal RBA style writes its check bytes over the bad-block mark of block 0: set 'Check BB Marker In "
         "DataFile' to 0"},
        {"4096-byte main area",
         {},
         {},
         2048,
         64,
         "Brismal RBA style needs a 512-byte main area with 31 pages a block or a 2048-byte main area with 64 pages a "
         "block, and a spare area that holds the check bytes"},
        {"no page 63",
         {},
         {},
         1024,
         32,
         "Brismal RBA style needs a 512-byte main area with 31 pages a block or a 2048-byte main area with 64 pages a "
         "block, and a spare area that holds the check bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        params.mainWords = c.mainWords;
        params.pagesPerBlock = c.pagesPerBlock;
        Reset({kNext});
        Settings(host, 16);
        for (const auto& k : c.features) host.SetFeature(k.first, k.second);
        for (const char* k : c.absent) host.ClearFeature(k);
        ExpectInitialize(kBrismal, c.text, kFile);
    }
}

TEST_F(BrismalTest, FieldsTakeTheSwapModesOrder) {
    EXPECT_EQ(Field(0x00050FFF, 2), (Bytes{0xFF, 0x0F, 0x05, 0x00}));
    EXPECT_EQ(Field(0x00050FFF, 1), (Bytes{0x05, 0x00, 0xFF, 0x0F}));
    for (u32 mode : {0u, 3u, 0xFFFFFFFFu}) EXPECT_EQ(Field(0x00050FFF, mode), (Bytes{0x00, 0x05, 0x0F, 0xFF}));
    for (u32 mode : {0u, 1u, 2u})
        EXPECT_EQ(BBMgrBrismalRBA::FieldLoad(Field(0x12345678, mode).data(), mode), 0x12345678u);
}

TEST_F(BrismalTest, ReplacementsCountDownFromTheEndAndAreFollowedThroughTheArea) {
    EightBitDevice();
    Settings(host, 16);
    SchemePtr s = Start(kBrismal);
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 4080));
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 4079));
    EXPECT_EQ(s->NumBlocksProgGet(), 4080u);
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), {{{5, 4095}, {5, 9}, Blocks(100, 17), {0}}}, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Block 0 is bad on Skt1",
                                               "Found too many bad blocks: 17, on DUT2, max allowed is 16 \n"}));
    // 5 takes 4095, which is bad itself and took 4094.
    EXPECT_EQ(Translate(s.get(), 5), (std::array<u32, 4>{4094, 4095, kNoBlock, kNoBlock}));
    EXPECT_EQ(Translate(s.get(), 9), (std::array<u32, 4>{9, 4094, kNoBlock, kNoBlock}));
    EXPECT_EQ(Translate(s.get(), 6), (std::array<u32, 4>{6, 6, kNoBlock, kNoBlock}));
}

TEST_F(BrismalTest, HeaderAndListPagesCarryTheFieldsAndTheCheckBytes) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        if (!wide) EightBitDevice();
        image.clear();
        for (u32 mode : {2u, 1u, 0u}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            Reset({});
            Settings(host, 16);
            host.SetFeature(kSwap, mode);
            SchemePtr s = Start(kBrismal);
            EXPECT_FALSE(PowerUp(s.get(), {{{5, 9}, {}, {}, {}}}));
            const u32 d = params.devBlocks, main = MainBytes();
            const u32 blockWords = params.mainWords * 64;

            Bytes head = ImagePage(0);
            const std::pair<u32, u32> fields[] = {{0x44, 0xEC + 256 * 0xDA}, {0x48, blockWords}, {0x4C, d * blockWords},
                                                  {0x68, params.blkBadMax},  {0x6C, 0x1FC00},    {0x84, main}};
            for (const auto& f : fields) {
                const Bytes b = Field(f.second, mode);
                std::copy(b.begin(), b.end(), head.begin() + f.first);
            }
            BrismalSpareGroupMake(head.data(), &head[main]);
            BadBlockMgr::DATA_MODE_E m;
            const std::array<Bytes, 4> page0 = PageData(s.get(), 0, &m);
            EXPECT_EQ(m, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_TRUE(page0[0] == head);
            EXPECT_EQ(page0[0][main], 0x00) << "the group starts where the mark is read";

            Bytes list = ImagePage(63);
            for (u32 j = 0; j < 2; ++j) {
                const Bytes e = Field(((j ? 9u : 5u) << 16) | (d - 1 - j), mode);
                std::copy(e.begin(), e.end(), list.begin() + 1024 + 4 * j);
            }
            BrismalSpareGroupMake(&list[1024], &list[main + 32]);
            EXPECT_TRUE(PageData(s.get(), 63)[0] == list);
            // Reading back leaves the pages handed out next unchanged.
            u8* read = nullptr;
            s->PageDataGetRead(0, 63, read, window);
            EXPECT_EQ(read, image.data() + 63 * static_cast<size_t>(PageBytes()));
            EXPECT_TRUE(PageData(s.get(), 63)[0] == list);
            // Other pages and blocks are the image's; a socket without bad blocks lists none.
            EXPECT_TRUE(PageData(s.get(), 62)[0] == ImagePage(62));
            const Bytes none = PageData(s.get(), 63)[1];
            EXPECT_TRUE(std::equal(none.begin() + 1024, none.begin() + 1032, ImagePage(63).begin() + 1024));
        }
    }
}

// The list page a socket's device holds after a job with these bad blocks, read back as the
// table scan delivers it: one bus word per entry.
class BrismalReadBackTest : public BrismalTest {
protected:
    std::vector<u16> Words(const Bytes& page) const {
        std::vector<u16> w(params.mainWords + params.spareWords);
        for (size_t k = 0; k < w.size(); ++k) w[k] = params.dataWidth == 16 ? Be16Load(&page[2 * k]) : page[k];
        return w;
    }
    // The list page a first job writes for each socket's bad blocks, over an image whose list
    // sector is erased (erasedList) or holds data.
    std::array<Bytes, 4> Written(const zonetest::Layout& bad, u32 reserved, u32 mode, bool erasedList = true) {
        ImageMake();
        if (erasedList) std::fill_n(image.begin() + 63 * static_cast<std::ptrdiff_t>(PageBytes()) + 1024, 512, 0xFF);
        Reset({});
        Settings(host, reserved);
        host.SetFeature(kSwap, mode);
        SchemePtr s = Start(kBrismal);
        EXPECT_FALSE(PowerUp(s.get(), bad));
        return PageData(s.get(), 63);
    }
    // A second job's scan of those pages: the blocks it takes as bad, or nothing.
    std::optional<std::array<std::vector<u32>, 4>> ReadBack(const std::array<Bytes, 4>& pages, u32 reserved, u32 mode,
                                                            std::vector<std::string>* lines = nullptr) {
        Reset({});
        Settings(host, reserved);
        host.SetFeature(kSwap, mode);
        SchemePtr s = Start(kBrismal);
        EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
        EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
        EXPECT_EQ(s->BB_TableGetNumPages(), 1);
        int blk = 7, page = 7;
        EXPECT_EQ(s->BB_TableQueryPage(0, blk, page), 1);
        EXPECT_EQ(blk, 0);
        EXPECT_EQ(page, 63);
        EXPECT_EQ(s->BB_TableQueryPage(1, blk, page), 0);
        std::array<std::vector<u16>, 4> words;
        u16* bufs[4];
        for (u32 i = 0; i < 4; ++i) {
            words[i] = Words(pages[i].empty() ? Bytes(PageBytes(), 0xFF) : pages[i]);
            bufs[i] = words[i].data();
        }
        const size_t mark = host.EventLog().size();
        EXPECT_EQ(s->BB_TableAnalyzeResult(0, bufs), 1);
        EXPECT_EQ(s->BB_TableAnalyzeResult(1, bufs), 0);
        if (lines) *lines = LogSince(mark);
        std::vector<u8> info(params.devBlocks, 0xEE);
        if (!s->BB_GetBadBlockInfo(info.data())) return std::nullopt;
        EXPECT_EQ(s->BB_GetBadBlockInfo(nullptr), 0);
        std::array<std::vector<u32>, 4> out;
        for (u32 b = 0; b < params.devBlocks; ++b)
            for (u32 i = 0; i < 4; ++i)
                if (info[b] & (1u << i)) out[i].push_back(b);
        return out;
    }
};

TEST_F(BrismalReadBackTest, TheListIsFoundInEveryFieldOrderAndOnBothBusWidths) {
    const zonetest::Layout bad = {{{5, 8191}, {1, 2, 3}, {}, {77}}};
    const zonetest::Layout allBad = {{{5, 8191}, {1, 2, 3}, {4000}, {77}}};
    for (bool wide : {true, false}) {
        if (!wide) {
            EightBitDevice();
            params.devBlocks = 8192;
            params.imageBlocks = 8192;
        }
        image.clear();
        for (u32 mode : {2u, 1u, 0u}) {
            SCOPED_TRACE(std::string(wide ? "16-bit" : "8-bit") + ", mode " + std::to_string(mode));
            const auto got = ReadBack(Written(bad, 16, mode), 16, mode);
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, bad);
            // The image's own bytes behind a list end it.
            const auto behind = ReadBack(Written(allBad, 16, mode, false), 16, mode);
            ASSERT_TRUE(behind);
            EXPECT_EQ(*behind, allBad);
        }
    }
}

TEST_F(BrismalReadBackTest, EveryEntryOfAFullListIsKept) {
    const zonetest::Layout bad = {{Blocks(1000, 128), {}, {}, {}}};
    const auto got = ReadBack(Written(bad, 128, 2), 128, 2);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0], bad[0]);
}

TEST_F(BrismalReadBackTest, ATableThatDoesNotFitIsNotUsed) {
    const zonetest::Layout bad = {{{5, 9}, {6}, {}, {}}};
    const std::array<Bytes, 4> good = Written(bad, 16, 2);
    struct Case {
        const char* name;
        std::array<Bytes, 4> pages;
        u32 mode;
        u32 end;  // 0: the device's end
        std::vector<std::string> lines;
    };
    std::array<Bytes, 4> corrupt = good;
    corrupt[1][1024 + 3] ^= 0x01;  // one bit of socket 1's only entry
    std::array<Bytes, 4> unwritten = good;
    unwritten[2] = Bytes(PageBytes(), 0xFF);
    // A first entry whose check bytes are right but whose replacement is not this layout's.
    std::array<Bytes, 4> foreign = good;
    Le32Store(&foreign[0][1024], 5u << 16 | 100);
    BrismalSpareGroupMake(&foreign[0][1024], &foreign[0][2048 + 32]);
    // No bad blocks, and image data where the list would be: nothing tells this from a list of
    // another layout.
    const std::array<Bytes, 4> dataBehind = Written({{{5}, {}, {9}, {10}}}, 16, 2, false);
    const Case cases[] = {
        {"one bit changed", corrupt, 2, 0, {"Bad block table of DUT3 not used: its check bytes do not match\n"}},
        {"never written", unwritten, 2, 0, {}},
        {"foreign replacement",
         foreign,
         2,
         0,
         {"Bad block table of DUT4 not used: its entries do not fit this layout\n"}},
        {"empty list over image data",
         dataBehind,
         2,
         0,
         {"Bad block table of DUT3 not used: its entries do not fit this layout\n"}},
        // Read in another field order, the halves come out exchanged.
        {"other field order",
         good,
         1,
         0,
         {"Bad block table of DUT4 not used: its entries do not fit this layout\n",
          "Bad block table of DUT3 not used: its entries do not fit this layout\n"}},
        {"area moved since",
         good,
         2,
         4000,
         {"Bad block table of DUT4 not used: its entries do not fit this layout\n",
          "Bad block table of DUT3 not used: its entries do not fit this layout\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearFeature(kNext);
        if (c.end) host.SetFeature(kNext, c.end);
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadBack(c.pages, 16, c.mode, &lines));
        EXPECT_EQ(lines, c.lines);
    }
    host.ClearFeature(kNext);
    // A socket out of the job is not asked for its table.
    std::array<Bytes, 4> partly = good;
    partly[2] = Bytes(PageBytes(), 0xFF);
    Reset({});
    host.SetSocketsInJob(0xB);
    Settings(host, 16);
    SchemePtr s = Start(kBrismal);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    std::array<std::vector<u16>, 4> words;
    u16* bufs[4];
    for (u32 i = 0; i < 4; ++i) {
        words[i] = Words(partly[i]);
        bufs[i] = words[i].data();
    }
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, bufs), 1);
    std::vector<u8> info(params.devBlocks, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    EXPECT_EQ(info[5], 0x1);
    EXPECT_EQ(info[6], 0x2);
}

TEST_F(BrismalTest, Traces) {
    Settings(host, 16);
    { SchemePtr s = Start(kBrismal); }
    const std::string text = sim::DebugChannel::Text();
    EXPECT_LT(text.find("BBMgrBrismalRBA: ctor\n"), text.find("BBMgrBrismalRBA: dtor\n"));
    EXPECT_NE(text.find("BBMgrBrismalRBA: dtor\n"), std::string::npos);
}

}  // namespace
