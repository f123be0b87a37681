// One whole job per FlashFX scheme (Pro 3.0, 4.1, 4.1 with OMAP, 3.0 with MarvelECC, TI
// X-Loader and FFX3.0, and the Monahans and FlashFX 4.1 mixed scheme) through the nandprog
// binary on both FPGA kinds: the exit status, what report.json says of every socket, and the
// dumped blocks: each image block where the scheme placed it (bad user blocks in the reserve
// at the device's end, boot images skipping inside their ranges), the Monahans table of the
// mixed scheme, the factory bad blocks as a run without operations leaves them, and nothing
// else. A job file's image starts at block 0 and this device's image record covers the whole
// device, so the map pages (image blocks 8000 and up) lie beyond these small images; the whole
// jobs of tests/e2e check them on a shorter record.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/MonahansTable.h"
#include "tests/tools/nandprog_run.h"

namespace {

using namespace nandprogtest;
using montable::Entry;
using Bytes = std::vector<u8>;

constexpr u32 kLeftOut = kNowhere;

struct SocketWant {
    std::vector<u32> bad;
    bool passed;
    std::map<u32, u32> moved;  // image block -> physical block (kLeftOut: written nowhere)
    std::vector<Entry> table;  // the mixed scheme's Monahans table in block 0
};

struct FlashFxJob {
    const char* name;
    u32 scheme;
    std::string features;  // lines of the [features] table besides the scheme
    u32 imageBlocks;
    std::array<SocketWant, 4> sockets;  // by host socket number 1 .. 4
    std::string event;                  // an event-log line the job must post
};
void PrintTo(const FlashFxJob& j, std::ostream* os) { *os << j.name; }

const char kTiPartitions[] =
    "\"TI Parition: 1st Image Start Block\" = 0\n\"TI Partition: 2nd Image Start Block\" = 2\n"
    "\"TI Partition: FS Image Start Block\" = 5\n\"TI Partition: 1st Image Code Size (blocks)\" = 1\n"
    "\"TI Partition: 2nd Image Code Size (blocks)\" = 2\n";

const FlashFxJob kJobs[] = {
    {"Pro30",
     0x4C,
     "",
     6,
     {{{{2, 8191}, true, {{2, 8188}}, {}}, {{}, true, {}, {}}, {{1, 8100}, true, {{1, 8189}}, {}}, {{}, true, {}, {}}}},
     "Max user data size = 1081344000 bytes"},
    {"Pro41",
     0xD2,
     "",
     6,
     {{{{}, true, {}, {}}, {{3}, true, {{3, 8189}}, {}}, {{}, true, {}, {}}, {{0}, false, {}, {}}}},
     "Block 0 is bad on Skt4"},
    {"Pro41Omap",
     0xD4,
     "\"OMAP ECC Block Cnt\" = 2\n",
     6,
     {{{{4}, true, {{4, 8189}}, {}}, {{}, true, {}, {}}, {{}, true, {}, {}}, {{}, true, {}, {}}}},
     "OMAP ECC result store from #2 byte of spare area, 0 based.\n"},
    // Host socket 1 gives up its top block with the bad one below it.
    {"Pro30MarvelEcc",
     0x8E,
     "",
     6,
     {{{{5, 8190}, true, {{5, 8187}}, {}}, {{}, true, {}, {}}, {{4}, true, {{4, 8189}}, {}}, {{}, true, {}, {}}}},
     "Max user data size = 1081344000 bytes"},
    // Image 1 in block 0, image 2 in blocks 2 and 3, the file system from block 5; the
    // padding image blocks 1 and 4 are written nowhere.
    {"TiXLoader",
     0x8D,
     kTiPartitions,
     8,
     {{{{2, 6}, true, {{1, kLeftOut}, {2, 3}, {3, 4}, {4, kLeftOut}, {6, 8189}}, {}},
       {{1}, true, {{1, kLeftOut}, {4, kLeftOut}}, {}},
       {{3, 4}, false, {}, {}},
       {{}, true, {{1, kLeftOut}, {4, kLeftOut}}, {}}}},
     "There are too many bad blocks in Image 2 on the device need:1 blocks of padding on DUT3 \n"},
    // The Monahans area is blocks 0 to 5 with its pool at 8187 .. 8191; block 8 is the FlashFX
    // scheme's block 2, replaced below its map pages (8185, 8186).
    {"MonahansFx41Mix",
     0xEC,
     "\"MON: Number of Reserved blocks\" = 5\n",
     12,
     {{{{2, 8}, true, {{2, 8191}, {8, 8184}}, {{2, 8191}, {8, 8190}}},
       {{}, true, {}, {}},
       {{8191}, true, {}, {{8191, 0xFFFF}}},
       {{1, 3, 7, 9, 20, 30}, false, {}, {}}}},
     "Found too many bad blocks: 6, on DUT4, max allowed is 5 \n"},
};

class FlashFxNandprogTest : public NandprogRunTest, public ::testing::WithParamInterface<std::tuple<FlashFxJob, bool>> {};

TEST_P(FlashFxNandprogTest, ReportAndDumpsShowWhereTheSchemePlacedTheImage) {
    const FlashFxJob& c = std::get<0>(GetParam());
    PlacedJob j{c.scheme, c.features, RandomImage(c.imageBlocks, c.scheme), {}, {}, {}, c.event, nullptr};
    for (u32 n = 0; n < 4; ++n) {
        j.bad[n] = c.sockets[n].bad;
        j.passed[n] = c.sockets[n].passed;
        j.moved[n] = c.sockets[n].moved;
    }
    // The mixed scheme's block 0 carries the socket's Monahans table over the image's last page.
    if (c.scheme == 0xEC)
        j.held = [&c](u32 n, u32 b, Bytes block) {
            if (b != 0) return block;
            const Bytes table = montable::TablePage(Slice(block, 63 * kDumpPageBytes, kDumpPageBytes), kDumpMainBytes,
                                                    5, c.sockets[n - 1].table, true, montable::Spare::None);
            std::copy(table.begin(), table.end(), block.begin() + 63 * kDumpPageBytes);
            return block;
        };
    ExpectPlacedJob(j, std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Schemes, FlashFxNandprogTest, ::testing::Combine(::testing::ValuesIn(kJobs), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Accelerated" : "_Standard");
                         });

TEST_F(NandprogRunTest, TheFlashFxSchemesAreListed) {
    const RunResult r = Run("schemes");
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"0x4C\tDatalight FlashFX Pro 3.0\n", "0x8D\tTI X-Loader and FFX3.0\n",
                             "0x8E\tFlashFX Pro 3.0 with MarvelECC\n", "0xD2\tDatalight FlashFX Pro 4.1\n",
                             "0xD4\tFlashFX Pro 4.1 with OMAP\n", "0xEC\tMonahans_FX41_MIX\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(NandprogRunTest, TheMixedSchemeIsReportedByItsOwnName) {
    Write("job.toml", "image = { blocks = 1, pattern = \"erased\" }\noperations = []\n[features]\n"
                      "\"Bad block handling type\" = 0xEC\n\"MON: Number of Reserved blocks\" = 5\n");
    const RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + (dir / "out").string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("scheme: 0xEC Monahans_FX41_MIX\n"), std::string::npos) << r.out;
    const nlohmann::json rep = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
    EXPECT_EQ(rep["scheme"]["name"], "Monahans_FX41_MIX");
}

}  // namespace
