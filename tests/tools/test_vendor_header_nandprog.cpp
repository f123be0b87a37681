// One whole job per vendor header and file-system layout through the nandprog binary, on both
// FPGA kinds, and ICERA's second job on the devices the first one left, its bad blocks read back
// from the bitmaps: the exit status, report.json and every socket's dumped blocks, against
// what the layout puts where.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/VendorOracles.h"
#include "tests/tools/nandprog_run.h"
#include "tests/tools/vendor_dumps.h"
#include "tools/nandprog/JobFile.h"

namespace {

namespace fs = std::filesystem;
using Blocks = std::map<u32, std::vector<u8>>;
using Bad = std::map<u32, std::vector<u32>>;  // host socket -> factory bad blocks
const oracle::Geometry& kG = oracle::kThisDevice;

std::string PocketMoryFeatures() {
    std::string t;
    for (const auto& f : oracle::PocketMoryFeatures(oracle::kPocketMoryExample))
        t += "\"" + f.first + "\" = " + std::to_string(f.second) + "\n";
    return t;
}

struct Job {
    std::string name;
    u32 scheme;
    std::string features;
    Bad bad;
    u32 imageBlocks;
};
void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

class VendorHeaderNandprogTest : public nandprogtest::NandprogRunTest,
                                 public ::testing::WithParamInterface<std::tuple<Job, std::string>> {
protected:
    std::string JobText(const Job& j, const std::string& fpga, const Bad& bad, const std::string& more) {
        std::string t = "image = \"image.bin\"\nfpga = \"" + fpga + "\"\n[features]\n\"Bad block handling type\" = " +
                        std::to_string(j.scheme) + "\n" + j.features + more;
        for (const auto& b : bad) {
            t += "[socket." + std::to_string(b.first) + "]\nbad_blocks = [";
            for (size_t k = 0; k < b.second.size(); ++k) t += (k ? ", " : "") + std::to_string(b.second[k]);
            t += "]\n";
        }
        return t;
    }
    Blocks Expected(const Job& j, const std::vector<u8>& image, const std::vector<u32>& bad) {
        switch (j.scheme) {
        case 0x10: return oracle::WinCeDevice(kG, image, 0, bad);
        case 0x6F: return oracle::PocketMoryDevice(kG, oracle::kPocketMoryExample, image, bad);
        default: return oracle::IceraDevice(kG, image, bad);
        }
    }
    // Every host socket passed, and holds what the layout puts where and its factory bad blocks.
    void ExpectDumps(const Job& j, const fs::path& out, const std::vector<u8>& image, const Bad& bad,
                     const Bad& marked) {
        const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
        EXPECT_EQ(rep["scheme"]["id"], j.scheme);
        EXPECT_TRUE(rep["error"].is_null()) << rep["error"];
        for (u32 n = 1; n <= 4; ++n) {
            SCOPED_TRACE("host socket " + std::to_string(n));
            EXPECT_EQ(rep["sockets"][n - 1]["passed"], true);
            const std::vector<u32> b = bad.count(n) ? bad.at(n) : std::vector<u32>{};
            const std::vector<u32> m = marked.count(n) ? marked.at(n) : std::vector<u32>{};
            nandprogtest::ExpectDumpsHold(Dumps(out, n), Expected(j, image, b), m);
        }
    }
};

TEST_P(VendorHeaderNandprogTest, DumpsHoldWhatTheLayoutPutsWhere) {
    const Job& j = std::get<0>(GetParam());
    const std::string& fpga = std::get<1>(GetParam());
    const std::vector<u8> image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), j.imageBlocks, "random", j.scheme);
    WriteBytes("image.bin", image);
    Write("job.toml", JobText(j, fpga, j.bad, ""));
    const fs::path out = dir / "out";
    const nandprogtest::RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ExpectDumps(j, out, image, j.bad, j.bad);
    if (j.scheme != 0x98) return;

    // ICERA again on what the first job left, host socket 2's bad block 20 now unmarked: the
    // bitmaps still list it, and the image lands as before.
    fs::remove(out / "socket2" / "block-0020.bin");
    Bad again = j.bad;
    again[2].clear();
    // One table per socket: the earlier run's dumps and the factory bad blocks.
    std::string text = JobText(j, fpga, {}, "\"bad block detection\" = 1\n");
    for (u32 n = 1; n <= 4; ++n) {
        text += "[socket." + std::to_string(n) + "]\ncontents = \"out/socket" + std::to_string(n) + "\"\n";
        if (again.count(n) && !again[n].empty()) {
            text += "bad_blocks = [";
            for (size_t k = 0; k < again[n].size(); ++k) text += (k ? ", " : "") + std::to_string(again[n][k]);
            text += "]\n";
        }
    }
    Write("again.toml", text);
    const fs::path out2 = dir / "out2";
    const nandprogtest::RunResult r2 = Run("run " + (dir / "again.toml").string() + " --out " + out2.string());
    ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
    EXPECT_NE(Slurp(out2 / "events.log").find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos);
    EXPECT_NE(r2.out.find("socket 2: PASS  bad blocks: 1 (20)"), std::string::npos) << r2.out;
    ExpectDumps(j, out2, image, j.bad, again);
}

const Job kJobs[] = {
    // Host socket 3 (index 1): block 2 takes the block below the table block; host socket 1: the
    // table block moves below its bad top block.
    {"WindowsCe", 0x10, "", {{3, {2}}, {1, {8191}}}, 6},
    // Host socket 4 (index 0): the TOC's first block, a pair, partitions 4 and 7, a candidate;
    // host socket 2: a VFS reserved block and a partition 4 block.
    {"PocketMory", 0x6F, PocketMoryFeatures(), {{4, {4, 11, 22, 85, 41}}, {2, {50, 23}}}, 100},
    // Host socket 1 (index 3): header block 2, allowed; host socket 3: a block of boot copy 2;
    // host socket 2: a partition block.
    {"Icera", 0x98, "\"ICERA: Max BB in Header Area\" = 1\n", {{1, {2, 18}}, {3, {5}}, {2, {20}}}, 24},
};

INSTANTIATE_TEST_SUITE_P(Jobs, VendorHeaderNandprogTest,
                         ::testing::Combine(::testing::ValuesIn(kJobs), ::testing::Values("standard", "accelerated")),
                         [](const auto& info) { return std::get<0>(info.param).name + "_" + std::get<1>(info.param); });

}  // namespace
