// The Monahans relocation-table scheme and its three ECC forms: settings and their texts, the
// reserve taken out of the job, replacements and tables per socket, the table page's spare
// per form, the forced-erase pages, the on-chip ECC report and the traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/ReservedPoolFixture.h"

using namespace pooltest;
using MonahansTest = ReservedPoolTest;
using testsupport::ExpectHostError;
using zonetest::Blocks;
using zonetest::Join;

namespace {

const char kReserved[] = "MON: Number of Reserved blocks";
const char kNextBlock[] = "MON: Next Block of Reserved Area";
const char kForceFF[] = "MON: Force filling FF to reserved bad block tables";
const char kSpareArea[] = "Spare area";
const char kByteSwap[] = "ECC Byte Swap Enable";
const char kOmapBlocks[] = "OMAP ECC Block Cnt";

const struct {
    u32 id;
    const char* name;
    const char* className;
} kFamily[] = {
    {kMonahans, "Monahans BBM", "BBMgr_Monahans"},
    {kAtmel, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC"},
    {kInternal, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC"},
    {kInternalV2, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2"},
};

std::string FileOf(const char* className) { return std::string("..\\") + className; }

TEST_F(MonahansTest, EveryFormIsRegisteredUnderItsNameAndFile) {
    const auto all = BadBlockMgr::RegisteredSchemesGet();
    for (const auto& f : kFamily) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.id == f.id; });
        ASSERT_NE(it, all.end()) << f.name;
        EXPECT_STREQ(it->name, f.name);
        EXPECT_EQ(it->fileName, FileOf(f.className));
    }
}

TEST_F(MonahansTest, SettingsAreCheckedWithTheirTexts) {
    const struct {
        const char* name;
        std::map<std::string, u32> features;
        u32 mainWords, spareWords;
        const char* text;  // null: accepted
    } cases[] = {
        {"reserve missing", {}, 1024, 32, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"reserve past the device",
         {{kReserved, 8193}},
         1024,
         32,
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"table fills the main area", {{kReserved, 511}}, 1024, 32, "No Enough space for the BB table\n"},
        {"table just fits", {{kReserved, 510}}, 1024, 32, nullptr},
        {"reserve of the whole device", {{kReserved, 8192}}, 1024, 32, "No Enough space for the BB table\n"},
        {"end past the device",
         {{kReserved, 16}, {kNextBlock, 8193}},
         1024,
         32,
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"pool would reach block 0",
         {{kReserved, 16}, {kNextBlock, 16}},
         1024,
         32,
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"pool just above block 0", {{kReserved, 16}, {kNextBlock, 17}}, 1024, 32, nullptr},
        {"end at the device end", {{kReserved, 16}, {kNextBlock, 8192}}, 1024, 32, nullptr},
        {"small-page spare", {{kReserved, 16}}, 256, 8, "Only Large page devices supportted by this BBM now"},
        {"128-byte spare", {{kReserved, 16}}, 2048, 64, "Only Large page devices supportted by this BBM now"},
        // Eight sectors' codes do not fit a 64-byte spare; without the codes the page is fine.
        {"codes of a 4096-byte main area",
         {{kReserved, 16}, {kSpareArea, 1}},
         2048,
         32,
         "Only Large page devices supportted by this BBM now"},
        {"4096-byte main area without codes", {{kReserved, 16}}, 2048, 32, nullptr},
    };
    for (const auto& f : kFamily) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            params.mainWords = c.mainWords;
            params.spareWords = c.spareWords;
            Reset({kReserved, kNextBlock, kSpareArea});
            for (const auto& k : c.features) host.SetFeature(k.first, k.second);
            ExpectInitialize(f.id, c.text, FileOf(f.className));
        }
    }
}

TEST_F(MonahansTest, TheReserveAndAPoolMovedIntoTheImageAreTakenOutOfTheJob) {
    struct {
        u32 end;  // 0: not set
        std::vector<u32> out, in;
        u32 poolFirst;
    } cases[] = {
        {0, Join(Blocks(8176, 16), {8191}), {0, 8175}, 8176},
        // The pool 3984 .. 3999 holds image blocks: they are not programmed; the device's top
        // stays out as well.
        {4000, Join(Blocks(3984, 16), Blocks(8176, 16)), {3983, 4000, 8175}, 3984},
    };
    for (const auto& c : cases) {
        host.SelectBlocks(BLK_FLAG_PROGRAM, 8192);
        host.SetFeature(kReserved, 16);
        if (c.end) host.SetFeature(kNextBlock, c.end);
        const u32 commits = host.BlockFlagCommits();
        SchemePtr s = Start(kMonahans);
        const auto& m = dynamic_cast<const BBMgr_MonahansCore&>(*s);
        EXPECT_EQ(m.ReservedBlocksGet(), 16u);
        EXPECT_EQ(m.PoolFirstGet(), c.poolFirst);
        EXPECT_EQ(m.ReservedEndGet(), c.end ? c.end : 8192);
        EXPECT_EQ(s->NumBlocksProgGet(), 8176u);
        EXPECT_EQ(s->NumBlocksReadGet(), 8176u);
        EXPECT_EQ(host.BlockFlagCommits(), commits + 1);
        for (u32 b : c.out) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
        for (u32 b : c.in) EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
        host.ClearFeature(kNextBlock);
    }
    // An image smaller than the device keeps its own count.
    params.imageBlocks = 100;
    host.SetFeature(kReserved, 16);
    EXPECT_EQ(Start(kMonahans)->NumBlocksProgGet(), 100u);
}

TEST_F(MonahansTest, EachBadBlockTakesTheNextGoodPoolBlockFromTheTopAndIsListed) {
    EightBitDevice();
    host.SetFeature(kReserved, 16);
    SchemePtr s = Start(kMonahans);
    const std::vector<Entry> pair = {{5, 4095}, {9, 4094}};
    std::vector<Entry> full;
    for (u32 k = 0; k < 16; ++k) full.push_back({100 + k, 4095 - k});
    // None; two scattered; one more inside the pool, stepped over; the pool's size exactly.
    const Layout bad = {{{}, {5, 9}, {5, 9, 4095}, Blocks(100, 16)}};
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), bad, &lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(host.Failures().empty());
    CheckSockets(s.get(),
                 {{{{{0, 0}, {5, 5}, {4079, 4079}}, {}, false},
                   {{{5, 4095}, {9, 4094}, {6, 6}}, pair, false},
                   {{{5, 4094}, {9, 4093}}, {{5, 4094}, {9, 4093}, {4095, 0xFFFF}}, false},
                   {{{100, 4095}, {115, 4080}, {116, 116}}, full, false}}},
                 16);
    const std::array<Bytes, 4> pages = PageData(s.get(), 63);
    EXPECT_EQ(Bytes(pages[1].begin(), pages[1].begin() + 12),
              (Bytes{0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFF, 0x0F, 0x09, 0x00, 0xFE, 0x0F}));
}

TEST_F(MonahansTest, SocketsThatFailOrSitOutAreNeitherTranslatedNorWritten) {
    EightBitDevice();
    host.SetFeature(kReserved, 16);
    host.SetSocketsInJob(0xB);  // socket index 2 is not in the job
    SchemePtr s = Start(kMonahans);
    const Layout bad = {{Blocks(100, 17), {0, 7}, {5}, {7}}};
    std::vector<std::string> lines;
    EXPECT_FALSE(PowerUp(s.get(), bad, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Block 0 is bad on Skt3",
                                               "Found too many bad blocks: 17, on DUT4, max allowed is 16 \n"}));
    EXPECT_EQ(FailedMasks(), (std::vector<u8>{0x2, 0x1}));
    CheckSockets(s.get(),
                 {{{{{100, kNoBlock}, {116, kNoBlock}, {1, kNoBlock}}, {}, true},
                   {{{7, kNoBlock}, {1, kNoBlock}}, {}, true},
                   {{{5, kNoBlock}}, {}, true},
                   {{{7, 4095}, {1, 1}}, {{7, 4095}}, false}}},
                 16);
    // The last socket failing is the end of the job.
    SchemePtr t = Start(kMonahans);
    EXPECT_TRUE(PowerUp(t.get(), {{{}, {}, {}, Blocks(10, 17)}}));
}

TEST_F(MonahansTest, FieldsAreBusWordsHighByteFirstOnA16BitDevice) {
    params.devBlocks = 4096;
    params.imageBlocks = 4096;
    host.SelectBlocks(BLK_FLAG_PROGRAM, 4096);
    host.SetFeature(kReserved, 16);
    SchemePtr s = Start(kMonahans);
    EXPECT_FALSE(PowerUp(s.get(), {{{0x0123}, {}, {}, {}}}));
    const Bytes page = PageData(s.get(), 63)[0];
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), (Bytes{0x52, 0x4E, 0x00, 0x01, 0x01, 0x23, 0x0F, 0xFF}));
}

// A pool below the device's top: image blocks inside it are left out everywhere; a bad block
// above the pool takes a pool block while one is left, and a socket whose programmed block finds
// none fails, while one whose such block is not programmed goes on with it left out.
TEST_F(MonahansTest, APoolBelowTheTopPlacesWhatItCanAndFailsOnlyForProgrammedBlocks) {
    host.SetFeature(kReserved, 16);
    host.SetFeature(kNextBlock, 4000);
    const std::vector<u32> crowded = Join(Blocks(3984, 8), Blocks(5000, 8));
    // Every one of them lies at or above the pool's first block: none is relocated by the target.
    std::vector<Entry> crowdedEntries;
    for (u32 b : crowded) crowdedEntries.push_back({b, 0xFFFF});
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "above the pool selected" : "above the pool not selected");
        Reset({});
        if (!selected)
            for (u32 b = 5000; b < 5008; ++b) host.BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
        const size_t failures = host.Failures().size();
        SchemePtr s = Start(kMonahans);
        std::vector<std::string> lines;
        EXPECT_FALSE(PowerUp(s.get(), {{{10, 3990, 5000}, crowded, {}, {}}}, &lines));
        if (selected) {
            EXPECT_EQ(lines,
                      std::vector<std::string>{"No good block left in the reserved area for bad block 5000 on DUT3\n"});
            EXPECT_EQ(host.Failures().size(), failures + 1);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(host.Failures().size(), failures);
        }
        CheckSockets(s.get(),
                     {{{{{10, 3999}, {5000, 3997}, {3985, kNoBlock}, {3999, kNoBlock}, {4000, 4000}},
                        {{10, 3999}, {3990, 0xFFFF}, {5000, 0xFFFF}},
                        false},
                       {{{5000, kNoBlock}, {5007, kNoBlock}, {11, selected ? kNoBlock : 11}}, crowdedEntries, selected},
                       {{{3984, kNoBlock}, {3983, 3983}}, {}, false},
                       {{}, {}, false}}},
                     16);
    }
}

TEST_F(MonahansTest, TheTablePageCarriesTheImageTailAndEachFormsSpare) {
    constexpr Spare kNone = Spare::None, kSixByte = Spare::SixByte, kAtmelSwapped = Spare::AtmelSwapped,
                    kAtmelInOrder = Spare::AtmelInOrder, kOnChip = Spare::OnChip;
    const struct {
        const char* name;
        u32 id;
        std::map<std::string, u32> features;
        Spare wide, narrow;  // on the 16-bit and on the 8-bit device
    } cases[] = {
        {"Monahans, no codes", kMonahans, {}, kNone, kNone},
        {"Monahans", kMonahans, {{kSpareArea, 1}}, kSixByte, kSixByte},
        {"Atmel, no codes", kAtmel, {{kByteSwap, 1}}, kNone, kNone},
        {"Atmel", kAtmel, {{kSpareArea, 4}}, kAtmelSwapped, kAtmelInOrder},
        // The swap setting matters on a 16-bit device only.
        {"Atmel, bytes kept in order", kAtmel, {{kSpareArea, 1}, {kByteSwap, 7}}, kAtmelInOrder, kAtmelInOrder},
        {"InternalECC, no codes", kInternal, {}, kNone, kNone},
        {"InternalECC", kInternal, {{kSpareArea, 1}}, kOnChip, kOnChip},
        {"V2, block 0 with software ECC", kInternalV2, {{kSpareArea, 1}}, kSixByte, kSixByte},
        {"V2, five software ECC blocks", kInternalV2, {{kSpareArea, 1}, {kOmapBlocks, 5}}, kSixByte, kSixByte},
        {"V2, none", kInternalV2, {{kSpareArea, 1}, {kOmapBlocks, 0}}, kOnChip, kOnChip},
        {"V2, a count negative as a signed number",
         kInternalV2,
         {{kSpareArea, 1}, {kOmapBlocks, 0x80000000u}},
         kOnChip,
         kOnChip},
        {"V2, no codes", kInternalV2, {}, kNone, kNone},
    };
    for (bool wide : {true, false}) {
        if (!wide) EightBitDevice();
        image.clear();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", 16-bit" : ", 8-bit"));
            Reset({kSpareArea, kByteSwap, kOmapBlocks});
            host.SetFeature(kReserved, 20);
            for (const auto& k : c.features) host.SetFeature(k.first, k.second);
            SchemePtr s = Start(c.id);
            EXPECT_FALSE(PowerUp(s.get(), {{{}, {3, 77}, {}, {}}}));
            const Bytes want =
                TablePage(20, {{3, params.devBlocks - 1}, {77, params.devBlocks - 2}}, wide ? c.wide : c.narrow);
            BadBlockMgr::DATA_MODE_E mode;
            const std::array<Bytes, 4> pages = PageData(s.get(), 63, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_TRUE(pages[1] == want);
            EXPECT_TRUE(PageData(s.get(), 63)[1] == want) << "rebuilt the same on every call";
            // A socket without bad blocks gets the empty table over the same image tail.
            Bytes empty = TablePage(20, {});
            EXPECT_TRUE(std::equal(pages[0].begin(), pages[0].begin() + 84, empty.begin()));
            EXPECT_TRUE(std::equal(pages[0].begin() + 84, pages[0].begin() + MainBytes(), empty.begin() + 84));
        }
    }
}

TEST_F(MonahansTest, ForcedErasePagesAndThePlainImagePages) {
    ImageMake();
    for (u32 force : {0u, 1u, 2u}) {
        SCOPED_TRACE("force " + std::to_string(force));
        host.SetFeature(kReserved, 16);
        host.SetFeature(kForceFF, force);
        SchemePtr s = Start(kMonahans);
        EXPECT_FALSE(PowerUp(s.get(), {}));
        for (u32 page : {0u, 39u, 40u, 50u, 62u}) {
            BadBlockMgr::DATA_MODE_E mode;
            const std::array<Bytes, 4> pages = PageData(s.get(), page, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE) << page;
            if (force == 1 && page >= 40) {
                EXPECT_TRUE(pages[0].empty()) << "page " << page << " stays erased";
            } else {
                EXPECT_TRUE(pages[0] == ImagePage(page)) << page;
            }
        }
        EXPECT_EQ(PageData(s.get(), 63)[3].size(), PageBytes()) << "the table page is written all the same";
        // Other blocks are the image's; reading the table page gives its image position back.
        u8* read = nullptr;
        s->PageDataGetRead(0, 63, read, window);
        EXPECT_EQ(read, image.data() + 63 * static_cast<size_t>(PageBytes()));
    }
}

TEST_F(MonahansTest, PageRequestsOutsideTheCountAreRangeErrors) {
    ImageMake();
    host.SetFeature(kReserved, 16);
    SchemePtr s = Start(kAtmel);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    for (std::pair<u32, u32> at : {std::pair<u32, u32>{8176, 0}, {0, 64}}) {
        const ProgApiError e = ExpectHostError([&] { s->PageDataGet(at.first, at.second, mode, data, window); });
        EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE);
        EXPECT_FALSE(e.HasText());
        EXPECT_EQ(e.File(), "..\\BBMgr_Monahans_AtmelECC");
    }
}

TEST_F(MonahansTest, OnChipEccIsReportedPerForm) {
    const struct {
        u32 id;
        std::map<std::string, u32> features;
        std::vector<std::pair<int, u8>> states;
    } cases[] = {
        {kMonahans, {}, {{0, 0}, {100, 0}}},
        {kAtmel, {}, {{0, 0}, {100, 0}}},
        {kInternal, {}, {{0, 0xF}, {1, 0xF}, {8191, 0xF}}},
        {kInternalV2, {}, {{0, 0}, {1, 0xF}, {8191, 0xF}}},
        {kInternalV2, {{kOmapBlocks, 5}}, {{4, 0}, {5, 0xF}}},
        {kInternalV2, {{kOmapBlocks, 0}}, {{0, 0xF}, {1, 0xF}}},
        {kInternalV2, {{kOmapBlocks, 0x80000000u}}, {{0, 0xF}, {8191, 0xF}}},
    };
    for (const auto& c : cases) {
        host.SetFeature(kReserved, 16);
        host.ClearFeature(kOmapBlocks);
        for (const auto& k : c.features) host.SetFeature(k.first, k.second);
        SchemePtr s = Start(c.id);
        for (const auto& st : c.states)
            EXPECT_EQ(s->QueryExpOnChipECCState(st.first), st.second) << c.id << " block " << st.first;
    }
}

TEST_F(MonahansTest, EachFormTracesUnderItsOwnClassName) {
    for (const auto& f : kFamily) {
        sim::DebugChannel::Clear();
        host.SetFeature(kReserved, 16);
        host.SetFeature(kSpareArea, 1);
        { SchemePtr s = Start(f.id); }
        const std::string text = sim::DebugChannel::Text();
        EXPECT_NE(text.find(std::string(f.className) + "::Initialize () m_dev_word_size = #2Byte\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Number of Reserved blocks=#16\n"), std::string::npos);
        EXPECT_NE(text.find("Need to Update ECC field\n"), std::string::npos);
        const size_t dtor = text.find(std::string(f.className) + ": dtor\n");
        ASSERT_NE(dtor, std::string::npos) << f.className;
        EXPECT_LT(dtor, text.find("BadBlockMgr: dtor\n"));
        for (const auto& other : kFamily) {
            if (other.id != f.id) {
                EXPECT_EQ(text.find(std::string(other.className) + ": dtor\n"), std::string::npos);
            }
        }
    }
}

}  // namespace
