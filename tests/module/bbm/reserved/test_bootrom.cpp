// The Boot Rom relocation-table scheme: its "RBA area" settings, the reserve placed from the
// configured size, both directions, and the table page's BCH parity.
#include <gtest/gtest.h>

#include "bbm/codes/BootRomBch.h"
#include "sim/ose/Ose.h"
#include "tests/module/bbm/reserved/ReservedPoolFixture.h"

using namespace pooltest;
using zonetest::Blocks;
using zonetest::Join;

namespace {

using BootRomTest = ReservedPoolTest;

// These strings are the feature keys and also appear inside the expected messages, so a changed
// spelling breaks both.
const char kSize[] = "RBA area: Number of blocks";
const char kStart[] = "RBA area: Start block";
const char kDirection[] = "Reserved block direction";
const char kFile[] = "..\\BBMgr_BootRom";

// Sizes are in 2-byte words, so 1024 and 32 mean 2048 main and 64 spare bytes. On such a page 510
// reserved blocks are the most the table takes, and 511 is refused. The start has a lower bound:
// block 0 is refused and block 1 accepted.
TEST_F(BootRomTest, SettingsAreCheckedWithTheirTexts) {
    const struct {
        const char* name;
        std::map<std::string, u32> features;
        u32 mainWords, spareWords;
        const char* text;  // null: accepted
    } cases[] = {
        {"size missing", {}, 1024, 32, "Missed Special Feature 'RBA area: Number of blocks'"},
        {"size past the device", {{kSize, 8193}}, 1024, 32, "the value of 'RBA area: Number of blocks' is over range!"},
        {"table fills the main area", {{kSize, 511}}, 1024, 32, "No Enough space for the BB table\n"},
        {"table just fits", {{kSize, 510}}, 1024, 32, nullptr},
        {"area at block 0",
         {{kSize, 16}, {kStart, 0}},
         1024,
         32,
         "the value of 'RBA area: Start block' is over range!"},
        {"area at block 1", {{kSize, 16}, {kStart, 1}}, 1024, 32, nullptr},
        {"small-page spare", {{kSize, 16}}, 256, 8, "Only Large page devices supportted by this BBM now"},
        // The parity covers a 2048-byte main area and spare bytes 0 to 31.
        {"4096-byte main area", {{kSize, 16}}, 2048, 32, "Only Large page devices supportted by this BBM now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        params.mainWords = c.mainWords;
        params.spareWords = c.spareWords;
        // The page size is set before Reset and the features after it, so that Initialize sees
        // this case's device and settings.
        Reset({kSize, kStart});
        for (const auto& k : c.features) host.SetFeature(k.first, k.second);
        ExpectInitialize(kBootRom, c.text, kFile);
    }
}

// Without a start the area is the configured size below the device end: 4096 - 16 = 4080. A given
// start is taken as it is, and the end is cut at the device end: 4090 + 16 = 4106 becomes 4096,
// which leaves 6 blocks. Without a direction the area is used downward.
TEST_F(BootRomTest, PlacesItsAreaFromTheConfiguredSizeAndDirection) {
    EightBitDevice();
    const struct {
        const char* name;
        std::map<std::string, u32> features;
        u32 start, end;
        bool down;
        std::vector<u32> outOfJob;  // besides 4080 .. 4095
    } cases[] = {
        // Not the 2 % figure (81 blocks): the area is the 16 blocks below the end.
        {"defaults", {{kSize, 16}}, 4080, 4096, true, {}},
        {"downward", {{kSize, 16}, {kDirection, 1}}, 4080, 4096, true, {}},
        {"upward", {{kSize, 16}, {kDirection, 0}}, 4080, 4096, false, {}},
        {"any other direction is upward", {{kSize, 16}, {kDirection, 2}}, 4080, 4096, false, {}},
        {"start inside the image", {{kSize, 16}, {kStart, 4000}, {kDirection, 0}}, 4000, 4016, false, Blocks(4000, 16)},
        {"start near the end", {{kSize, 16}, {kStart, 4090}}, 4090, 4096, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset has to drop the keys of the case before. The last case sets no direction and
        // expects downward, right after one that set 0.
        Reset({kSize, kStart, kDirection});
        for (const auto& k : c.features) host.SetFeature(k.first, k.second);
        SchemePtr s = Start(kBootRom);
        // The getters belong to BBMgr_MonahansCore. The reference cast throws if the scheme does
        // not derive from it.
        const auto& m = dynamic_cast<const BBMgr_MonahansCore&>(*s);
        EXPECT_EQ(m.ReservedStartGet(), c.start);
        EXPECT_EQ(m.ReservedEndGet(), c.end);
        EXPECT_EQ(m.ReservedDownGet(), c.down);
        // The number of blocks to program stays 4096 - 16 even when the area starts elsewhere.
        // With the start at 4000, blocks 4000 to 4015 leave the job in addition to the 16 at the
        // device end.
        EXPECT_EQ(s->NumBlocksProgGet(), 4080u);
        for (u32 b : Join(Blocks(4080, 16), c.outOfJob)) EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
        // The block just below the lowest excluded range must still be selected, so the exclusion
        // doesn't reach one too far.
        EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, c.outOfJob.empty() ? 4079 : 3999));
    }
}

TEST_F(BootRomTest, ReplacesDownwardOrUpward) {
    EightBitDevice();
    host.SetFeature(kSize, 16);
    host.SetFeature(kDirection, 0);
    host.SetFeature(kStart, 4000);
    {
        // Upward from 4000: 5 takes 4000; 4001 is the area's own bad block, stepped over, not
        // programmed and listed without a replacement.
        SchemePtr s = Start(kBootRom);
        EXPECT_FALSE(PowerUp(s.get(), {{{5, 4001}, {}, {}, {}}}));
        // For a socket, the first list gives translations and the second the table entries. The
        // unused reserve block 4002 translates to no block, while 3999, just below the area,
        // translates to itself. In the table 0xFFFF stands for a bad block without a replacement.
        CheckSockets(
            s.get(),
            {{{{{5, 4000}, {4001, kNoBlock}, {4002, kNoBlock}, {3999, 3999}}, {{5, 4000}, {4001, 0xFFFF}}, false},
              {{{5, 5}}, {}, false},
              {{}, {}, false},
              {{}, {}, false}}},
            16);
    }
    // Dropping start and direction brings back the defaults, so the next scheme works downward
    // from 4095.
    Reset({kStart, kDirection});
    host.SetFeature(kSize, 16);
    {
        SchemePtr s = Start(kBootRom);
        EXPECT_FALSE(PowerUp(s.get(), {{{5, 9, 4095}, {5, 9}, {}, {}}}));
        // Sockets are independent: the first has 4095 bad and gives 5 and 9 the blocks 4094 and
        // 4093, the second still uses 4095 and 4094.
        CheckSockets(s.get(),
                     {{{{{5, 4094}, {9, 4093}}, {{5, 4094}, {9, 4093}, {4095, 0xFFFF}}, false},
                       {{{5, 4095}, {9, 4094}}, {{5, 4095}, {9, 4094}}, false},
                       {{}, {}, false},
                       {{}, {}, false}}},
                     16);
    }
    // The limit and its text are Monahans BBM's.
    {
        SchemePtr s = Start(kBootRom);
        std::vector<std::string> lines;
        // 17 bad blocks are one more than the reserve of 16. PowerUp returns false here as in the
        // good cases, so the printed line and the translation are what show the excess. Block 10
        // gets no replacement although it is the first of the list.
        EXPECT_FALSE(PowerUp(s.get(), {{{}, Blocks(10, 17), {}, {}}}, &lines));
        EXPECT_EQ(lines, std::vector<std::string>{"Found too many bad blocks: 17, on DUT3, max allowed is 16 \n"});
        EXPECT_EQ(Translate(s.get(), 10)[1], kNoBlock);
    }
}

TEST_F(BootRomTest, TablePageCarriesTheReversedParityOnEveryCall) {
    // The 16-bit pass comes first because the test switches to the 8-bit device and never back.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        if (!wide) EightBitDevice();
        image.clear();
        Reset({});
        host.SetFeature(kSize, 16);
        // The Monahans key of the forced erase is none of this scheme's.
        host.SetFeature("MON: Force filling FF to reserved bad block tables", 1);
        SchemePtr s = Start(kBootRom);
        EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {7}, {}}}));
        const Bytes want = TablePage(16, {{7, params.devBlocks - 1}}, Spare::BootRomBch);
        const Bytes page = PageData(s.get(), 63)[2];
        EXPECT_TRUE(page == want);
        // The second read must equal the first, so preparing the page may not alter data that a
        // later call starts from.
        EXPECT_TRUE(PageData(s.get(), 63)[2] == want);
        // Spare bytes 0 to 31, 62 and 63 stay the image's.
        const Bytes tail = ImagePage(63);
        // Byte 2048 is spare byte 0. The image's bytes run up to 2079, the 30 parity bytes take
        // 2080 to 2109, and the last two are the image's again.
        EXPECT_TRUE(std::equal(page.begin() + 2048, page.begin() + 2080, tail.begin() + 2048));
        EXPECT_EQ(page[2110], tail[2110]);
        EXPECT_EQ(page[2111], tail[2111]);
        EXPECT_TRUE(PageData(s.get(), 50)[0] == ImagePage(50));
    }
    // A page whose first 2080 bytes are all 0x00 gets 30 zero parity bytes.
    u8 zero[2080] = {};
    u8 parity[30];
    // The input is the 2048 main bytes plus spare bytes 0 to 31, which makes 2080.
    CalBootRomEcc(zero, parity);
    EXPECT_EQ(std::count(parity, parity + 30, 0), 30);
}

// The inner block destroys the scheme before the text is read; otherwise the destructor's line
// would be absent. One socket has a bad block and the others have none, which gives the counts 1
// and 0.
TEST_F(BootRomTest, Traces) {
    host.SetFeature(kSize, 16);
    {
        SchemePtr s = Start(kBootRom);
        EXPECT_FALSE(PowerUp(s.get(), {{{3}, {}, {}, {}}}));
    }
    const std::string text = sim::DebugChannel::Text();
    for (const char* line :
         {"BBMgr_BootRom::Initialize () m_dev_word_size = #2Byte\n", "Number of Reserved blocks=#16\n",
          "m_usBadBlkFound[skt] 1", "m_usBadBlkFound[skt] 0", "BBMgr_BootRom: dtor\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
