// Whole jobs of the reserved-area and header schemes through the nandprog binary, on both FPGA
// kinds: the exit status, what report.json says of every socket, and the dumped blocks: each
// image block where the scheme placed it, the tables it wrote, the factory bad blocks as they
// were before the job, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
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

constexpr u32 kPageBytes = 2112;
constexpr u32 kMainBytes = 2048;
constexpr u32 kBlockBytes = 64 * kPageBytes;
constexpr u32 kImageBlocks = 4;

// Random bytes with every page's mark word erased, so that the image carries no mark.
Bytes ImageMake(u32 blocks, u32 seed) {
    std::mt19937 rng(seed);
    Bytes image(static_cast<size_t>(blocks) * kBlockBytes);
    for (size_t k = 0; k < image.size(); ++k) {
        const size_t inPage = k % kPageBytes;
        image[k] = inPage == kMainBytes || inPage == kMainBytes + 1 ? 0xFF : static_cast<u8>(rng());
    }
    return image;
}

Bytes Slice(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

std::string List(const std::vector<u32>& blocks) {
    std::string s;
    for (u32 b : blocks) s += (s.empty() ? "" : ", ") + std::to_string(b);
    return "[" + s + "]";
}

struct SocketWant {
    std::vector<u32> bad;
    bool passed;
    std::map<u32, u32> moved;  // image block to physical block, where it does not stay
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

class ReservedJobTest : public NandprogRunTest,
                        public ::testing::WithParamInterface<std::tuple<ReservedScenario, bool>> {};

TEST_P(ReservedJobTest, ReportAndDumpsShowTheRelocatedImageAndItsTables) {
    const ReservedScenario& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    const Bytes image = ImageMake(kImageBlocks, c.scheme);
    WriteBytes("image.bin", image);
    char scheme[16];
    std::snprintf(scheme, sizeof scheme, "0x%02X", c.scheme);
    std::string sockets;
    for (u32 n = 1; n <= 4; ++n)
        if (!c.sockets[n - 1].bad.empty())
            sockets += "[socket." + std::to_string(n) + "]\nbad_blocks = " + List(c.sockets[n - 1].bad) + "\n";
    const std::string common = std::string("image = \"image.bin\"\nfpga = \"") +
                               (accelerated ? "accelerated" : "standard") + "\"\n" + "read_socket = 2\n";
    const std::string tail =
        "[features]\n\"Bad block handling type\" = " + std::string(scheme) + "\n" + c.features + sockets;
    // The same devices without any operation: what the factory bad blocks hold before a job.
    const bool allPass = std::all_of(c.sockets.begin(), c.sockets.end(), [](const SocketWant& s) { return s.passed; });
    Write("before.toml", common + "operations = []\n" + tail);
    ASSERT_EQ(Run("run " + (dir / "before.toml").string() + " --out " + (dir / "before").string()).status,
              allPass ? 0 : 1);
    Write("job.toml", common + "operations = [\"erase\", \"blank_check\", \"program\", \"verify\", \"read\"]\n" + tail);
    const fs::path out = dir / "out";
    const RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + out.string());
    ASSERT_EQ(r.status, allPass ? 0 : 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
    EXPECT_EQ(rep["scheme"]["id"], c.scheme);
    EXPECT_TRUE(rep["error"].is_null());
    for (const auto& op : rep["operations"]) EXPECT_EQ(op["result"], 0) << op["name"];
    if (!c.event.empty()) {
        const auto log = rep["event_log"].get<std::vector<std::string>>();
        EXPECT_NE(std::find(log.begin(), log.end(), c.event), log.end()) << c.event;
    }
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        const SocketWant& w = c.sockets[n - 1];
        const auto& k = rep["sockets"][n - 1];
        EXPECT_EQ(k["passed"], w.passed);
        std::map<u32, Bytes> want;
        if (w.passed) {
            EXPECT_EQ(k["bad_blocks"].get<std::vector<u32>>(), w.bad);
            for (u32 b = 0; b < kImageBlocks; ++b) {
                const auto mv = w.moved.find(b);
                Bytes block = Slice(image, static_cast<size_t>(b) * kBlockBytes, kBlockBytes);
                if (b == 0 && c.reserved) {
                    const Bytes table = montable::TablePage(Slice(block, 63 * kPageBytes, kPageBytes), kMainBytes,
                                                            c.reserved, w.entries, true, c.spare);
                    std::copy(table.begin(), table.end(), block.begin() + 63 * kPageBytes);
                }
                want[mv == w.moved.end() ? b : mv->second] = block;
            }
        }
        const std::map<u32, Bytes> before = Dumps(dir / "before", n);
        EXPECT_EQ(before.size(), w.bad.size()) << "only the factory bad blocks hold anything before the job";
        for (const auto& b : before) want[b.first] = b.second;
        const std::map<u32, Bytes> got = Dumps(out, n);
        std::set<u32> gotBlocks, wantBlocks;
        for (const auto& g : got) gotBlocks.insert(g.first);
        for (const auto& g : want) wantBlocks.insert(g.first);
        EXPECT_EQ(gotBlocks, wantBlocks);
        for (const auto& g : want) {
            if (got.count(g.first)) {
                EXPECT_TRUE(got.at(g.first) == g.second) << "block " << g.first;
            }
        }
    }
    // Host socket 2 is read: image block b comes from where it was placed, the table included.
    const Bytes read = FileBytes(out / "read.bin");
    ASSERT_EQ(read.size(), image.size());
    const std::map<u32, Bytes> socket2 = Dumps(out, 2);
    for (u32 b = 0; b < kImageBlocks; ++b) {
        const auto mv = c.sockets[1].moved.find(b);
        const u32 phys = mv == c.sockets[1].moved.end() ? b : mv->second;
        EXPECT_TRUE(Slice(read, static_cast<size_t>(b) * kBlockBytes, kBlockBytes) == socket2.at(phys))
            << "read block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ReservedJobTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Accelerated" : "_Standard");
                         });

// ---- Brismal: a second job on the devices the first one left -------------------------------

class BrismalJobsTest : public NandprogRunTest, public ::testing::WithParamInterface<bool> {};

// Block 0 as the first job leaves it on a socket with these bad blocks: the header in page 0,
// the list in page 63, each with its check bytes.
Bytes BrismalBlockZero(Bytes block, const std::vector<u32>& bad) {
    u8* head = &block[0];
    const std::pair<u32, u32> fields[] = {{0x44, 0xEC + 256 * 0xDA}, {0x48, 1024 * 64}, {0x4C, 8192u * 1024 * 64},
                                          {0x68, 160},               {0x6C, 0x1FC00},   {0x84, kMainBytes}};
    for (const auto& f : fields) BBMgrBrismalRBA::FieldStore(head + f.first, f.second, 2);
    BrismalSpareGroupMake(head, head + kMainBytes);
    u8* list = &block[63 * kPageBytes];
    for (u32 j = 0; j < bad.size(); ++j) BBMgrBrismalRBA::FieldStore(list + 1024 + 4 * j, bad[j] << 16 | (8191 - j), 2);
    BrismalSpareGroupMake(list + 1024, list + kMainBytes + 32);
    return block;
}

TEST_P(BrismalJobsTest, TheSecondJobReadsTheListsTheFirstJobWrote) {
    const std::string fpga = std::string("fpga = \"") + (GetParam() ? "accelerated" : "standard") + "\"\n";
    Bytes image = ImageMake(kImageBlocks, 0xDE);
    std::fill_n(image.begin() + 63 * kPageBytes + 1024, 512, 0xFF);  // the target keeps the list's sector free
    WriteBytes("image.bin", image);
    const std::string features =
        "[features]\n\"Bad block handling type\" = 0xDE\n\"Bri: Manufactory ID\" = 0xEC\n\"Bri: Device ID\" = 0xDA\n"
        "\"Bri: Number of Reserved blocks\" = 8\n\"Check BB Marker In DataFile\" = 0\n";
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
        EXPECT_EQ(got.size(), kImageBlocks + bad[n - 1].size()) << "the image blocks and the factory bad blocks";
    }

    // The same devices again, their bad blocks known only from what they hold: the lists.
    std::string again = "image = \"image.bin\"\nsockets = [1, 2, 3]\n" + fpga + features + "\"bad block detection\" = 2\n";
    for (u32 n = 1; n <= 3; ++n)
        again += "[socket." + std::to_string(n) + "]\ncontents = \"first/socket" + std::to_string(n) + "\"\n";
    Write("second.toml", again);
    const RunResult second = Run("run " + (dir / "second.toml").string() + " --out " + (dir / "second").string());
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    const nlohmann::json rep2 = nlohmann::json::parse(Slurp(dir / "second" / "report.json"));
    const auto log2 = rep2["event_log"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(log2.begin(), log2.end(), "BBM Use BBMARK_TABLE BB mark style\n"), log2.end());
    EXPECT_EQ(std::find(log2.begin(), log2.end(), "Use BBMARK_DEFAULT BB mark style As error met\n"), log2.end());
    for (u32 n = 1; n <= 3; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        EXPECT_EQ(rep2["sockets"][n - 1]["bad_blocks"].get<std::vector<u32>>(), bad[n - 1]);
        EXPECT_TRUE(Dumps(dir / "second", n) == Dumps(dir / "first", n)) << "the second job writes the same";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BrismalJobsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Accelerated" : "Standard"); });

TEST_F(NandprogRunTest, TheReservedAreaAndHeaderSchemesAreListed) {
    const RunResult r = Run("schemes");
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"0x6C\tMonahans BBM\n", "0xC9\tMonahans with AtmelECC\n", "0xCE\tDatalight FlashFX Pro 3.3\n",
                             "0xD0\tFlashFX Pro 3.3 with BCM5892\n", "0xDE\tBrismal RBA style\n", "0xE1\tBoot Rom\n",
                             "0xE6\tMonahans with InternalECC\n", "0xE9\tMonahans with InternalECC V2\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
