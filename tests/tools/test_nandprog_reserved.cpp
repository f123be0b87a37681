// Whole jobs of the reserved-pool schemes through the nandprog binary, on both FPGA kinds: the
// exit status, what report.json says of every socket, and the dumped blocks: each image block
// where the scheme placed it, the tables it wrote, the factory bad blocks as they were before
// the job, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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
    u32 reserved;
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
                if (b == 0) {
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

TEST_F(NandprogRunTest, TheReservedPoolSchemesAreListed) {
    const RunResult r = Run("schemes");
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"0x6C\tMonahans BBM\n", "0xC9\tMonahans with AtmelECC\n", "0xE1\tBoot Rom\n",
                             "0xE6\tMonahans with InternalECC\n", "0xE9\tMonahans with InternalECC V2\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
