// FlashFX Pro 3.3 and its BCM5892 form: the reserved area and its limit, the header blocks and
// replacements per socket, the "dBBM5.00" header with its table and CRC-32, the header pages,
// and the BCM5892 tag and software ECC in their spare.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bbm/codes/Crc.h"
#include "bbm/schemes/vendor/BBMgr_Datalight_v33_BCM5892.h"
#include "byteorder.h"
#include "sim/ose/Ose.h"
#include "support/DatalightHeader.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

using testsupport::ExpectHostError;
using zonetest::Blocks;
using zonetest::kNoBlock;
using zonetest::Layout;
using zonetest::SchemePtr;
using Bytes = std::vector<u8>;

namespace {

constexpr u32 kV33 = 0xCE;
constexpr u32 kBcm = 0xD0;
const char kMax[] = "BB: max allowed";
const char kMarkCheck[] = "Check BB Marker In DataFile";
const char kEccFrom[] = "ECC store from";
constexpr u32 kDev = 8192;

class DatalightTest : public zonetest::SchemeTest {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        host.SelectBlocks(BLK_FLAG_PROGRAM, kDev);
        host.SetFeature(kMarkCheck, 0);
    }
    u32 PageBytes() const { return (params.mainWords + params.spareWords) * params.dataWidth / 8; }
    u32 MainBytes() const { return params.mainWords * params.dataWidth / 8; }
    // A window over image block `blk` alone, of random bytes.
    void WindowOver(u32 blk) {
        std::mt19937 rng(blk + 33);
        block.assign(static_cast<size_t>(PageBytes()) * params.pagesPerBlock, 0);
        for (u8& b : block) b = static_cast<u8>(rng());
        window.buf_p = block.data();
        window.bufEnd_p = block.data() + block.size() - 1;
        window.imageOffset = blk * static_cast<u32>(block.size());
        window.startBlk = blk;
        window.numBlks = 1;
    }
    Bytes ImagePage(u32 page) const {
        const auto first = block.begin() + static_cast<std::ptrdiff_t>(page) * PageBytes();
        return Bytes(first, first + PageBytes());
    }
    std::array<Bytes, 4> PageData(BadBlockMgr* s, u32 blk, u32 page) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_IMAGE;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(blk, page, mode, data, window);
        std::array<Bytes, 4> out;
        for (u32 i = 0; i < 4; ++i) {
            u8* d = mode == BadBlockMgr::DATA_MODE_IMAGE ? data[0] : data[i];
            if (d) out[i] = Bytes(d, d + PageBytes());
        }
        return out;
    }
    // Socket i's header as the target reads it: the little-endian stream.
    Bytes Header(BadBlockMgr* s, u32 i) const {
        const auto& v = dynamic_cast<const BBMgrDatalight_v33&>(*s);
        Bytes h(v.HeaderGet(i), v.HeaderGet(i) + v.HeaderBytesGet());
        if (params.dataWidth == 16)
            for (size_t k = 0; k + 1 < h.size(); k += 2) std::swap(h[k], h[k + 1]);
        return h;
    }
    // The header's table: block D - k to entry k, for the entries that are not free.
    std::map<u32, u32> Table(const Bytes& h) const {
        std::map<u32, u32> t;
        for (size_t k = 1; 44 + 4 * k + 4 <= h.size(); ++k) {
            const u32 v = Le32Load(&h[44 + 4 * k]);
            if (v != 0xFFFFFFFFu) t[kDev - static_cast<u32>(k)] = v;
        }
        return t;
    }

    Bytes block;
    ImagePageInfo window{};
};

TEST_F(DatalightTest, TheAreaFollowsTheLimitAndIsTakenOutOfTheImage) {
    const struct {
        const char* name;
        std::optional<u32> max;
        u32 imageBlocks;
        u32 reserve;
    } cases[] = {
        {"default limit", std::nullopt, kDev, 194},
        {"limit set", 8, kDev, 10},
        // The whole device as the area: the largest limit that still fits it.
        {"limit filling the device", kDev - 2, kDev, kDev},
        // Past that the area would start below block 0: the default stands.
        {"limit too large", kDev - 1, kDev, 194},
        {"small image", 8, 100, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SelectBlocks(BLK_FLAG_PROGRAM, kDev);
        host.ClearFeature(kMax);
        if (c.max) host.SetFeature(kMax, *c.max);
        params.imageBlocks = c.imageBlocks;
        const size_t mark = host.EventLog().size();
        SchemePtr s = Start(kV33);
        const auto& v = dynamic_cast<const BBMgrDatalight_v33&>(*s);
        EXPECT_EQ(v.ReservedAreaBlocksGet(), c.reserve);
        EXPECT_EQ(v.HeaderBytesGet(), 4 * c.reserve + 48);
        EXPECT_EQ(s->NumBlocksProgGet(), c.imageBlocks);
        const u32 first = kDev - c.reserve, header = c.imageBlocks - 2;
        std::vector<std::string> lines = {"Bad blocking scheme = Datalight FlashFX Pro 3.3"};
        if (c.imageBlocks < kDev)
            lines.push_back("WARNNING!!!!Only #" + std::to_string(c.imageBlocks) +
                            " blocks had been supported by the algo while this chips has #8192 blocks, Please note the "
                            "block#" +
                            std::to_string(header) +
                            "th within your data file have to be empty, otherwise this BBM CANNOT work properly!\n");
        lines.push_back("Please note the blocks from #" + std::to_string(first) +
                        " to #8191 of data file will be truncated as this is bad block reserved area!\n");
        lines.push_back("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
        EXPECT_EQ(LogSince(mark), lines);
        if (c.imageBlocks == kDev && c.reserve < kDev) {
            for (u32 b : {first, first + 1, kDev - 1}) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
            EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, first - 1));
        }
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, header)) << "the header's image block is always programmed";
    }
}

TEST_F(DatalightTest, AnImageWithoutRoomForTheHeaderIsRefused) {
    params.imageBlocks = 1;
    host.SetFeature("Bad block handling type", kV33);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.File(), "..\\BBMgr_Datalight_v33");
    EXPECT_EQ(e.Text(),
              "Datalight FlashFX Pro 3.3 needs an image of two blocks or more and a header that fits one block");
}

// Per socket with the limit 8 (an area of 10 blocks, 8182 to 8191): header blocks, where image
// blocks go, the header's table.
TEST_F(DatalightTest, HeadersSitInTheTopGoodBlocksAndBadImageBlocksBelowThem) {
    host.SetFeature(kMax, 8);
    SchemePtr s = Start(kV33);
    const u32 flag = 0x10000000u;
    const Layout bad = {{{}, {3, 8183}, {8191, 2}, Blocks(8184, 8)}};
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), bad, &lines));
    EXPECT_EQ(lines, std::vector<std::string>{"FAILED to found m_HeaderPhyBlockNext at dut3"});
    const auto& v = dynamic_cast<const BBMgrDatalight_v33&>(*s);
    const struct {
        u32 header, next;
        std::vector<std::pair<u32, u32>> moves;
        std::map<u32, u32> table;
    } want[3] = {
        {8190, 8191, {{3, 3}, {8190, 8190}}, {{8191, flag + 8191}, {8190, flag + 8190}}},
        // 8183 lies in the area: it stands for itself, and only block 3 takes a replacement.
        {8190,
         8191,
         {{3, 8189}, {4, 4}, {8183, kNoBlock}},
         {{8191, flag + 8191}, {8190, flag + 8190}, {8189, 3}, {8183, 8183}}},
        {8189, 8190, {{2, 8188}, {8190, 8189}}, {{8191, 8191}, {8190, flag + 8190}, {8189, flag + 8189}, {8188, 2}}},
    };
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE("socket " + std::to_string(i));
        EXPECT_EQ(v.HeaderBlockGet(i), want[i].header);
        EXPECT_EQ(v.HeaderBlockNextGet(i), want[i].next);
        for (const auto& mv : want[i].moves) EXPECT_EQ(Translate(s.get(), mv.first)[i], mv.second) << mv.first;
        EXPECT_EQ(Table(Header(s.get(), i)), want[i].table);
    }
    EXPECT_EQ(Translate(s.get(), 5)[3], kNoBlock) << "a failed socket is not translated";

    // The next-header block found, the header block not.
    SchemePtr t = Start(kV33);
    lines.clear();
    EXPECT_FALSE(PowerUp(t.get(), {{{8191, 8189, 8188, 8187, 8186, 8185, 8184}, {}, {}, {}}}, &lines));
    EXPECT_EQ(lines, std::vector<std::string>{"FAILED to found m_HeaderPhyBlock at dut0"});
}

TEST_F(DatalightTest, TheHeaderHoldsItsFieldsTableAndCrc) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        if (!wide) {
            params.dataWidth = 8;
            params.mainWords = 2048;
            params.spareWords = 64;
        }
        host.SetFeature(kMax, 8);
        host.SetFeature("Serial Number", 0xA1B2C3D4);
        SchemePtr s = Start(kV33);
        EXPECT_FALSE(PowerUp(s.get(), {{{8191}, {}, {}, {}}}));
        const Bytes h = Header(s.get(), 0);
        ASSERT_EQ(h.size(), 88u);
        Bytes fixed = {'d', 'B', 'B', 'M', '5', '.', '0',  '0',  0xD4, 0xC3, 0xB2, 0xA1, 12, 0,  0,
                       0,   64,  0,   11,  0,   10,  0,    0,    0,    0xF6, 0x1F, 0,    0,  10, 0,
                       0,   0,   1,   0,   0,   0,   0xFE, 0x1F, 0,    0,    0,    0,    0,  0};
        EXPECT_EQ(Bytes(h.begin(), h.begin() + 44), fixed);
        Bytes zeroed = h;
        std::fill_n(zeroed.begin() + 44, 4, 0);
        EXPECT_EQ(Le32Load(&h[44]), Crc32Ieee(zeroed.data(), static_cast<u32>(zeroed.size())));
        EXPECT_EQ(Table(h), (std::map<u32, u32>{{8191, 8191}, {8190, 0x10001FFE}, {8189, 0x10001FFD}}));
    }
}

TEST_F(DatalightTest, HeaderPagesCarryTheHeaderInTheirMainArea) {
    params.imageBlocks = 10;
    for (u32 max : {8u, 1000u}) {
        SCOPED_TRACE("limit " + std::to_string(max));
        host.SetFeature(kMax, max);
        SchemePtr s = Start(kV33);
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {}, {3}}}));
        const auto& v = dynamic_cast<const BBMgrDatalight_v33&>(*s);
        WindowOver(8);
        // 88 bytes fill page 0; 4056 bytes pages 0 and 1.
        const u32 pages = v.HeaderBytesGet() / MainBytes() + 1;
        EXPECT_EQ(Translate(s.get(), 8), (std::array<u32, 4>{8190, 8190, 8190, 8190}));
        for (u32 page = 0; page < pages + 1; ++page) {
            const std::array<Bytes, 4> got = PageData(s.get(), 8, page);
            for (u32 i = 0; i < 4; ++i) {
                Bytes want = ImagePage(page);
                if (page < pages) {
                    std::fill_n(want.begin(), MainBytes(), 0xFF);
                    const u8* h = v.HeaderGet(i) + page * MainBytes();
                    const u32 n = std::min(MainBytes(), v.HeaderBytesGet() - page * MainBytes());
                    std::copy(h, h + n, want.begin());
                }
                EXPECT_TRUE(got[i] == want) << "socket " << i << " page " << page;
            }
        }
    }
}

TEST_F(DatalightTest, Bcm5892HeaderPagesCarryTheTagAndTheSoftwareEcc) {
    const struct {
        const char* name;
        u32 mainWords, spareWords;
        u8 width;
        std::optional<u32> from;
        u32 pos;
        const char* warning;
    } cases[] = {
        {"2048-byte page", 1024, 32, 16, std::nullopt, 32, nullptr},
        {"last position that fits", 1024, 32, 16, 50, 50, nullptr},
        // Two bytes short of the tag area's code: refused, the default stays.
        {"position past the spare", 1024, 32, 16, 51, 32,
         "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
        {"low position", 1024, 32, 16, 3, 3, nullptr},
        {"512-byte page", 256, 8, 16, std::nullopt, 8, nullptr},
        {"8-bit 2048-byte page", 2048, 64, 8, 40, 40, nullptr},
    };
    params.imageBlocks = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        params.mainWords = c.mainWords;
        params.spareWords = c.spareWords;
        params.dataWidth = c.width;
        host.ClearFeature(kEccFrom);
        if (c.from) host.SetFeature(kEccFrom, *c.from);
        host.SetFeature(kMax, 8);
        const size_t mark = host.EventLog().size();
        SchemePtr s = Start(kBcm);
        const auto& b = dynamic_cast<const BBMgrDatalight_v33_BCM5892&>(*s);
        EXPECT_EQ(b.EccPosGet(), c.pos);
        const std::vector<std::string> log = LogSince(mark);
        EXPECT_EQ(log.back(), "ECC result store from #" + std::to_string(c.pos) + " byte of spare area, 0 based.\n");
        if (c.warning) {
            EXPECT_EQ(log[log.size() - 2], c.warning);
        }
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {2}, {}, {}}}));
        WindowOver(8);
        for (u32 i = 0; i < 2; ++i) {
            Bytes v33 = ImagePage(0);
            std::fill_n(v33.begin(), MainBytes(), 0xFF);
            std::copy(b.HeaderGet(i), b.HeaderGet(i) + b.HeaderBytesGet(), v33.begin());
            EXPECT_TRUE(PageData(s.get(), 8, 0)[i] == dlheader::Bcm5892Page(v33, MainBytes(), c.pos, c.width == 16))
                << i;
        }
        EXPECT_TRUE(PageData(s.get(), 8, 1)[0] == ImagePage(1)) << "past the header pages the image's";
    }
}

TEST_F(DatalightTest, Bcm5892RefusesPagesItHasNoLayoutForAndTheMarkCheck) {
    const struct {
        const char* name;
        u32 mainWords, spareWords;
        bool markCheck;
        const char* text;
    } cases[] = {
        {"4096-byte main area", 2048, 32, false, "Page size note supported yet!\n"},
        {"spare too small for the codes", 1024, 16, false, "Page size note supported yet!\n"},
        {"mark check on", 1024, 32, true,
         "FlashFX Pro 3.3 with BCM5892 writes its page tag over the bad-block mark of the header block: set 'Check BB "
         "Marker In DataFile' to 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        params.mainWords = c.mainWords;
        params.spareWords = c.spareWords;
        if (c.markCheck) host.ClearFeature(kMarkCheck);
        host.SetFeature("Bad block handling type", kBcm);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.File(), "..\\BBMgr_Datalight_v33_BCM5892");
        EXPECT_EQ(e.Text(), c.text);
    }
}

TEST_F(DatalightTest, Traces) {
    host.SetFeature(kMax, 8);
    { SchemePtr s = Start(kBcm); }
    const std::string text = sim::DebugChannel::Text();
    size_t at = 0;
    for (const char* line : {"BBMgrDatalight_v33_BCM5892 construct\n", "BBMgrDatalight_v33_BCM5892 Initialize()\n",
                             "m_blk_bad_max = 0x8 m_ReservedAreaBlocks = 0xA\n", "Serial Number = 0x0\n",
                             "BBMgrDatalight_v33_BCM5892 Destruct()\n", "BBMgrDatalight_v33: dtor\n"}) {
        const size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        at = next;
    }
}

}  // namespace
