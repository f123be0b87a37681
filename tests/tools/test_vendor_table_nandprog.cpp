// One whole job per vendor table layout through the nandprog binary, on both FPGA kinds: the
// exit status, report.json and every socket's dumped blocks, against what the layout puts where.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "byteorder.h"
#include "support/VendorOracles.h"
#include "tests/tools/nandprog_run.h"
#include "tests/tools/vendor_dumps.h"
#include "tools/nandprog/JobFile.h"

namespace {

using VendorSchemesTest = nandprogtest::NandprogRunTest;
namespace fs = std::filesystem;

constexpr u32 kBlockBytes = 64 * 2112;
constexpr u32 kM = 2048 * 64;
using Blocks = std::map<u32, std::vector<u8>>;  // physical block -> what its dump holds

struct Job {
    std::string name;
    u32 scheme;
    std::string features;                  // lines of the [features] table beside the scheme
    std::map<u32, std::vector<u32>> bad;   // host socket -> factory bad blocks
    u32 imageBlocks;
    // The address words put into erased image blocks: (block, byte) -> the target's big-endian
    // value.
    std::vector<u32> erased;
    std::map<std::pair<u32, u32>, u32> words;
    int status;
    u8 failedSockets;  // host socket n is bit n - 1
    std::string error;  // the module's error text; empty: none
    // The blocks selected for programming; unset: the image's blocks.
    std::pair<u32, u32> selected = {0, 0xFFFFFFFFu};
};

void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

class VendorNandprogTest : public VendorSchemesTest, public ::testing::WithParamInterface<std::tuple<Job, std::string>> {
protected:
    std::vector<u8> Image(const Job& j) {
        std::vector<u8> image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), j.imageBlocks, "random", j.scheme);
        for (u32 b : j.erased) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(b) * kBlockBytes, kBlockBytes, 0xFF);
        for (const auto& w : j.words)
            oracle::StreamBe32Put(oracle::kThisDevice, &image[static_cast<size_t>(w.first.first) * kBlockBytes + w.first.second],
                                  w.second);
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return image;
    }
    std::vector<u8> ImageBlock(const std::vector<u8>& image, u32 b) {
        return std::vector<u8>(image.begin() + static_cast<std::ptrdiff_t>(b) * kBlockBytes,
                               image.begin() + static_cast<std::ptrdiff_t>(b + 1) * kBlockBytes);
    }
    // What the layout puts on socket index i (host socket 4 - i), factory bad blocks aside.
    Blocks Expected(const Job& j, const std::vector<u8>& image, const std::vector<u32>& bad) {
        Blocks out;
        switch (j.scheme) {
        case 0xAE: {
            // The image does not reach the table blocks (logical 8027-8031 with the whole device
            // as the image): the data blocks, each bad one on its replacement from T-4 up.
            const auto replaced = oracle::TervolinReplacements(oracle::kThisDevice, bad);
            for (u32 b = 0; b < j.imageBlocks; ++b) {
                u32 p = b;
                for (const auto& r : replaced)
                    if (r.first == b) p = r.second;
                out[p] = ImageBlock(image, b);
            }
            break;
        }
        case 0x33:
        case 0x41: return oracle::Lirabelko2Device(oracle::kThisDevice, image, bad, j.scheme == 0x41 ? 4 : 0,
                                                   {{j.selected.first, std::min(j.selected.second, j.imageBlocks - 1)}});
        default: break;
        }
        return out;
    }
};

std::string List(const std::vector<u32>& v) {
    std::string s;
    for (u32 b : v) s += (s.empty() ? "" : ", ") + std::to_string(b);
    return s;
}

TEST_P(VendorNandprogTest, DumpsHoldWhatTheLayoutPutsWhere) {
    const Job& j = std::get<0>(GetParam());
    const std::string& fpga = std::get<1>(GetParam());
    const std::vector<u8> image = Image(j);
    std::string text = "image = \"image.bin\"\nfpga = \"" + fpga + "\"\n[features]\n\"Bad block handling type\" = " +
                       std::to_string(j.scheme) + "\n" + j.features;
    if (j.selected.second != 0xFFFFFFFFu)
        text += "[host]\nblocks = [" + std::to_string(j.selected.first) + ", " + std::to_string(j.selected.second) + "]\n";
    for (const auto& b : j.bad) text += "[socket." + std::to_string(b.first) + "]\nbad_blocks = [" + List(b.second) + "]\n";
    Write("job.toml", text);
    const fs::path out = dir / "out";
    const nandprogtest::RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + out.string());
    ASSERT_EQ(r.status, j.status) << r.out << r.err;

    const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
    EXPECT_EQ(rep["scheme"]["id"], j.scheme);
    if (j.error.empty()) {
        EXPECT_TRUE(rep["error"].is_null()) << rep["error"];
    } else {
        EXPECT_EQ(rep["error"]["code"], 553);
        EXPECT_EQ(rep["error"]["text"], j.error);
    }
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        const auto& k = rep["sockets"][n - 1];
        const bool failed = (j.failedSockets >> (n - 1)) & 1u;
        if (j.error.empty()) {
            EXPECT_EQ(k["passed"], !failed);
        }
        const std::vector<u32> bad = j.bad.count(n) ? j.bad.at(n) : std::vector<u32>{};
        // A failed socket, or a job that never started, leaves the devices as they came.
        const Blocks want = failed || !j.error.empty() ? Blocks{} : Expected(j, image, bad);
        nandprogtest::ExpectDumpsHold(Dumps(out, n), want, bad);
    }
}

TEST_F(VendorSchemesTest, ListsTheTableLayoutsWithTheirIdsAndNames) {
    const nandprogtest::RunResult r = Run("schemes");
    ASSERT_EQ(r.status, 0);
    for (const char* line : {"0x33\tLirabelko2\n", "0x41\tLirabelko2\n", "0xAE\tTervolin NAND\n", "0xD6\tMTK_MTD_MP\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

const Job kJobs[] = {
    // Host socket 1 (index 3): data block 2 bad, replaced by T-4 = 8027; socket 2: the top block.
    {"Tervolin", 0xAE, "\"Check BB Marker In DataFile\" = 0\n", {{1, {2}}, {2, {8191}}}, 6, {}, {}, 0, 0, ""},
    {"TervolinMarkCheckRefused", 0xAE, "", {{3, {4}}}, 2, {}, {}, 2, 0,
     "Tervolin NAND table pages carry their own bytes where the bad-block mark is compared: set \"Check BB Marker In "
     "DataFile\" to 0, or compare a byte they leave 0xFF (\"Special BB Mark Valid\" with \"Bad Block Mark Masks\" = 2 "
     "on a 16-bit bus)"},
    // This device allows 160 bad blocks, more than the map sector describes.
    {"Zorfs", 0xD6, "", {{2, {5}}}, 2, {}, {}, 2, 0, "Too many bad block allowed"},
    // The job programs the end of the first area and the small regions. Host socket 2 (index
    // 2): a bad block in 1..64 pushes block 64 past its area.
    {"Lirabelko2", 0x33, "", {{3, {66}}, {2, {10}}, {1, {70, 5000}}}, 82, {79},
     {{{79, 0}, 5 * kM + 100}, {{79, 4096}, 81 * kM + 8}}, 1, 0x2, "", {60, 81}},
    {"Lirabelko2_1", 0x41, "\"Lirabelko2 - language cnt\" = 4\n", {{3, {65}}, {1, {84, 300}}}, 88, {80, 84},
     {{{80, 16}, 3 * kM}, {{84, 0}, 86 * kM + 2044}, {{84, 8}, 1 * kM}}, 0, 0, "", {60, 87}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, VendorNandprogTest,
                         ::testing::Combine(::testing::ValuesIn(kJobs), ::testing::Values("standard", "accelerated")),
                         [](const auto& info) { return std::get<0>(info.param).name + "_" + std::get<1>(info.param); });

}  // namespace
