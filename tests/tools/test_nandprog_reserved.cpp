// Whole jobs of the reserved-area and header schemes through the nandprog binary, on both FPGA
// kinds: the exit status, what report.json says of every socket, and the dumped blocks: each
// image block where the scheme placed it, the tables it wrote, the factory bad blocks as they
// were before the job, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/codes/BrismalEcc.h"
#include "bbm/schemes/reserved/BBMgr_Brismal_RBA.h"
#include "support/MonahansTable.h"
#include "tests/tools/nandprog_run.h"

namespace {

using namespace nandprogtest;
using montable::Entry;
using montable::Spare;
using Bytes = std::vector<u8>;

constexpr u32 kPageBytes = kDumpPageBytes;
constexpr u32 kMainBytes = kDumpMainBytes;
constexpr u32 kBlockBytes = kDumpBlockBytes;
// Image blocks are 0 to 3, so a bad block from 4 up moves no image data in these tests. It still
// counts towards the limit, as on a socket with nine bad blocks, and it can still take a table
// entry, as block 8190 does.
constexpr u32 kImageBlocks = 4;

// What one socket starts with and must end with. `moved` lists image blocks only, while `entries`
// also covers a bad block inside the reserved area, so the two can differ in length.
struct SocketWant {
    std::vector<u32> bad;
    bool passed;
    std::map<u32, u32> moved;  // image block to physical block, where it does not stay
    // Pairs of bad block and replacement, in table order; 0xFFFF stands where a bad block of the
    // reserved area gets no replacement.
    std::vector<Entry> entries;
};

struct ReservedScenario {
    const char* name;
    u32 scheme;
    std::string features;  // lines of the [features] table besides the scheme
    u32 reserved;          // 0: no relocation table in block 0
    Spare spare;
    std::array<SocketWant, 4> sockets;  // by host socket number 1 .. 4
    std::string event;                  // part of some event-log line; empty: none asked for
};
void PrintTo(const ReservedScenario& s, std::ostream* os) { *os << s.name; }

// Replacements are expected from block 8191 downwards, skipping bad ones. BootRom's second socket
// has bad blocks 3 and 8191: block 3 goes to 8190, and 8191 is entered with 0xFFFF. A socket fails
// with nine bad blocks against a reserve of eight, or when block 0 is bad; its `moved` and
// `entries` then stay empty.
const ReservedScenario kScenarios[] = {
    {"Monahans",
     0x6C,
     "\"MON: Number of Reserved blocks\" = 8\n\"Spare area\" = 1\n",
     8,
     Spare::SixByte,
     {{{{1, 8190}, true, {{1, 8191}}, {{1, 8191}, {8190, 0xFFFF}}},
       {{2, 3}, true, {{2, 8191}, {3, 8190}}, {{2, 8191}, {3, 8190}}},
       {{}, true, {}, {}},
       {{2, 3, 4, 5, 6, 7, 8, 9, 10}, false, {}, {}}}},
     "Found too many bad blocks: 9, on DUT4, max allowed is 8 \n"},
    {"MonahansWithAtmelEcc",
     0xC9,
     "\"MON: Number of Reserved blocks\" = 8\n\"Spare area\" = 1\n",
     8,
     Spare::AtmelSwapped,
     {{{{}, true, {}, {}},
       {{2}, true, {{2, 8191}}, {{2, 8191}}},
       {{0}, false, {}, {}},
       {{3}, true, {{3, 8191}}, {{3, 8191}}}}},
     "Block 0 is bad on Skt3"},
    {"MonahansWithInternalEcc",
     0xE6,
     "\"MON: Number of Reserved blocks\" = 8\n\"Spare area\" = 1\n",
     8,
     Spare::OnChip,
     {{{{1}, true, {{1, 8191}}, {{1, 8191}}}, {{}, true, {}, {}}, {{}, true, {}, {}}, {{}, true, {}, {}}}},
     ""},
    {"MonahansWithInternalEccV2",
     0xE9,
     "\"MON: Number of Reserved blocks\" = 8\n\"Spare area\" = 1\n",
     8,
     Spare::SixByte,
     {{{{}, true, {}, {}},
       {{}, true, {}, {}},
       {{1, 2}, true, {{1, 8191}, {2, 8190}}, {{1, 8191}, {2, 8190}}},
       {{}, true, {}, {}}}},
     ""},
    {"BootRom",
     0xE1,
     "\"RBA area: Number of blocks\" = 8\n",
     8,
     Spare::BootRomBch,
     {{{{}, true, {}, {}},
       {{3, 8191}, true, {{3, 8190}}, {{3, 8190}, {8191, 0xFFFF}}},
       {{1}, true, {{1, 8191}}, {{1, 8191}}},
       {{}, true, {}, {}}}},
     ""},
};

// The bool picks the FPGA kind, true for accelerated, so each scenario runs twice.
class ReservedJobTest : public NandprogRunTest,
                        public ::testing::WithParamInterface<std::tuple<ReservedScenario, bool>> {};

TEST_P(ReservedJobTest, ReportAndDumpsShowTheRelocatedImageAndItsTables) {
    const ReservedScenario& c = std::get<0>(GetParam());
    // `bad`, `passed` and `moved` start empty and are filled per socket below; `held` starts null
    // and is set only for a scheme that keeps a table.
    PlacedJob j{c.scheme, c.features, RandomImage(kImageBlocks, c.scheme), {}, {}, {}, c.event, nullptr};
    for (u32 n = 0; n < 4; ++n) {
        j.bad[n] = c.sockets[n].bad;
        j.passed[n] = c.sockets[n].passed;
        j.moved[n] = c.sockets[n].moved;
    }
    // Block 0 carries the socket's table over the image's last page.
    if (c.reserved)
        j.held = [&c](u32 n, u32 b, Bytes block) {
            // Just block 0 differs from the image. Here `n` is the host socket number from 1,
            // unlike the loop index above, hence the `n - 1` when the entries are looked up.
            if (b != 0) return block;
            const Bytes table = montable::TablePage(Slice(block, 63 * kPageBytes, kPageBytes), kMainBytes, c.reserved,
                                                    c.sockets[n - 1].entries, true, c.spare);
            std::copy(table.begin(), table.end(), block.begin() + 63 * kPageBytes);
            return block;
        };
    ExpectPlacedJob(j, std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ReservedJobTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::Bool()), [](const auto& info) {
                             // The scenario name becomes part of the test name, so it must be
                             // unique and hold nothing but letters, digits and underscores.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Accelerated" : "_Standard");
                         });

// ---- Brismal: a second job on the devices the first one left -------------------------------

class BrismalJobsTest : public NandprogRunTest, public ::testing::WithParamInterface<bool> {};

// Block 0 as the first job leaves it on a socket with these bad blocks: the header in page 0,
// the list in page 63, each with its check bytes.
Bytes BrismalBlockZero(Bytes block, const std::vector<u32>& bad) {
    // `head` and `list` point into the by-value copy, which must not be resized while they are in
    // use.
    u8* head = &block[0];
    // The first value packs the two IDs the job's features give: 0xEC in the low byte and 0xDA
    // above it make 0xDAEC.
    const std::pair<u32, u32> fields[] = {{0x44, 0xEC + 256 * 0xDA}, {0x48, 1024 * 64}, {0x4C, 8192u * 1024 * 64},
                                          {0x68, 160},               {0x6C, 0x1FC00},   {0x84, kMainBytes}};
    for (const auto& f : fields) BBMgrBrismalRBA::FieldStore(head + f.first, f.second, 2);
    // The check bytes depend on the data, so they are made after the last field is stored.
    BrismalSpareGroupMake(head, head + kMainBytes);
    u8* list = &block[63 * kPageBytes];
    // The bad block sits in the upper half and its replacement in the lower, counted down from
    // 8191. For bad blocks 2 and 8191 the words are 0x00021FFF and 0x1FFF1FFE. A bad replacement
    // thus has an entry of its own, and block 2 is followed through 8191 to 8190.
    for (u32 j = 0; j < bad.size(); ++j) BBMgrBrismalRBA::FieldStore(list + 1024 + 4 * j, bad[j] << 16 | (8191 - j), 2);
    // This runs for an empty list too: the check bytes then cover a sector that is still all 0xFF.
    BrismalSpareGroupMake(list + 1024, list + kMainBytes + 32);
    return block;
}

TEST_P(BrismalJobsTest, TheSecondJobReadsTheListsTheFirstJobWrote) {
    const std::string fpga = std::string("fpga = \"") + (GetParam() ? "accelerated" : "standard") + "\"\n";
    Bytes image = RandomImage(kImageBlocks, 0xDE);
    // Entries fill only the start of this sector, and the expected block keeps the image's bytes
    // after them, so those must be erased.
    std::fill_n(image.begin() + 63 * kPageBytes + 1024, 512, 0xFF);  // the target keeps the list's sector free
    WriteBytes("image.bin", image);
    const std::string features =
        "[features]\n\"Bad block handling type\" = 0xDE\n\"Bri: Manufactory ID\" = 0xEC\n\"Bri: Device ID\" = 0xDA\n"
        "\"Bri: Number of Reserved blocks\" = 8\n\"Check BB Marker In DataFile\" = 0\n";
    // Socket 4 has nine bad blocks against eight reserved ones. It fails, which is why the first
    // job must exit with 1 while the other three sockets pass.
    const std::array<std::vector<u32>, 4> bad = {{{2, 8191}, {3}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}};
    // Where image blocks go on host sockets 1 to 3: block 2 to 8191, which is bad itself, so
    // on to 8190; block 3 to 8191.
    const std::array<std::map<u32, u32>, 3> moved = {{{{2, 8190}}, {{3, 8191}}, {}}};
    std::string sockets;
    for (u32 n = 1; n <= 4; ++n)
        if (!bad[n - 1].empty()) sockets += "[socket." + std::to_string(n) + "]\nbad_blocks = " + List(bad[n - 1]) + "\n";
    Write("first.toml", "image = \"image.bin\"\n" + fpga + features + sockets);
    const RunResult first = Run("run " + (dir / "first.toml").string() + " --out " + (dir / "first").string());
    ASSERT_EQ(first.status, 1) << first.out << first.err;
    const nlohmann::json rep1 = nlohmann::json::parse(Slurp(dir / "first" / "report.json"));
    const auto log1 = rep1["event_log"].get<std::vector<std::string>>();
    // This compares whole log lines, so the trailing space and newline count.
    EXPECT_NE(std::find(log1.begin(), log1.end(), "Found too many bad blocks: 9, on DUT4, max allowed is 8 \n"), log1.end());
    EXPECT_EQ(rep1["sockets"][3]["passed"], false);
    for (u32 n = 1; n <= 3; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        EXPECT_EQ(rep1["sockets"][n - 1]["passed"], true);
        const std::map<u32, Bytes> got = Dumps(dir / "first", n);
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const auto mv = moved[n - 1].find(b);
            const u32 phys = mv == moved[n - 1].end() ? b : mv->second;
            Bytes want = Slice(image, static_cast<size_t>(b) * kBlockBytes, kBlockBytes);
            if (b == 0) want = BrismalBlockZero(want, bad[n - 1]);
            ASSERT_TRUE(got.count(phys)) << "block " << phys;
            EXPECT_TRUE(got.at(phys) == want) << "image block " << b << " at " << phys;
        }
        // Together with the lookups above, the size rules out stray blocks. Socket 1 has six:
        // image blocks at 0, 1, 3 and 8190, and bad blocks 2 and 8191.
        EXPECT_EQ(got.size(), kImageBlocks + bad[n - 1].size()) << "the image blocks and the factory bad blocks";
    }

    // The same devices again, their bad blocks known only from what they hold: the lists.
    std::string again = "image = \"image.bin\"\nsockets = [1, 2, 3]\n" + fpga + features + "\"bad block detection\" = 2\n";
    // The detection key had to be added before these tables, since in TOML a key belongs to the
    // last table opened. No `bad_blocks` are given here, so the job file itself does not tell
    // them.
    for (u32 n = 1; n <= 3; ++n)
        again += "[socket." + std::to_string(n) + "]\ncontents = \"first/socket" + std::to_string(n) + "\"\n";
    Write("second.toml", again);
    const RunResult second = Run("run " + (dir / "second.toml").string() + " --out " + (dir / "second").string());
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    const nlohmann::json rep2 = nlohmann::json::parse(Slurp(dir / "second" / "report.json"));
    const auto log2 = rep2["event_log"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(log2.begin(), log2.end(), "BBM Use BBMARK_TABLE BB mark style\n"), log2.end());
    // The fallback line must be absent; otherwise the lists would have been found but not used.
    EXPECT_EQ(std::find(log2.begin(), log2.end(), "Use BBMARK_DEFAULT BB mark style As error met\n"), log2.end());
    for (u32 n = 1; n <= 3; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        // The order must match as well as the blocks.
        EXPECT_EQ(rep2["sockets"][n - 1]["bad_blocks"].get<std::vector<u32>>(), bad[n - 1]);
        EXPECT_TRUE(Dumps(dir / "second", n) == Dumps(dir / "first", n)) << "the second job writes the same";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BrismalJobsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Accelerated" : "Standard"); });

TEST_F(NandprogRunTest, TheReservedAreaAndHeaderSchemesAreListed) {
    const RunResult r = Run("schemes");
    EXPECT_EQ(r.status, 0);
    // The tab and newline pin the whole name, so "Monahans with InternalECC" is not satisfied by
    // its V2 line. 0xCE and 0xD0 have no job in the tests above and are checked here by listing
    // alone.
    for (const char* line : {"0x6C\tMonahans BBM\n", "0xC9\tMonahans with AtmelECC\n", "0xCE\tDatalight FlashFX Pro 3.3\n",
                             "0xD0\tFlashFX Pro 3.3 with BCM5892\n", "0xDE\tBrismal RBA style\n", "0xE1\tBoot Rom\n",
                             "0xE6\tMonahans with InternalECC\n", "0xE9\tMonahans with InternalECC V2\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
