// The boot-table and BCH table schemes that run on this device, through nandprog as a user runs
// them, on both FPGA kinds: "Skip_MX31", "Skip_iMX51_2Kpage" and "Skip MPF WQRD". The job files
// hold the image's last blocks only where the scheme's boot or table blocks are at the device's
// end (image_first_block). Checked: the exit status, report.json, and every socket's dumped
// block files against the layout worked out from the formats.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sim/nand/NandDescription.h"
#include "support/TablePages.h"
#include "tests/tools/nandprog_run.h"
#include "tools/nandprog/JobFile.h"

namespace {

using namespace nandprogtest;
using namespace tablepages;

constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;
using Blocks = std::map<u32, Bytes>;  // physical block -> bytes

// One scheme's run and what it must leave behind. failed is a bit mask by socket index, not by
// host socket number: 0x4 is index 2, host socket 2. The test skips expected for a failed socket,
// so those functions need not cope with a bad block that the scheme gives up on.
struct BootJob {
    const char* name;
    std::string features;
    u32 first, blocks;  // the image's blocks the host holds
    std::function<void(Bytes&)> prepare;
    std::array<std::vector<u32>, 4> bad;  // by socket index (host socket 4 - index)
    u8 failed;
    std::function<Blocks(const BootJob&, const Bytes&, u32 index)> expected;
    // Left out where the scheme selects most of the device, whose blank check would take long.
    bool blankCheck = true;
};
void PrintTo(const BootJob& j, std::ostream* os) { *os << j.name; }

// b is a device block, so the first held block is subtracted: with first 8186, block 8188 starts 2
// * 135168 bytes into the image. Nothing checks the range; b must lie in first .. first + blocks -
// 1.
Bytes BlockAt(const BootJob& j, const Bytes& image, u32 b) {
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(b - j.first) * kBlockBytes;
    return Bytes(at, at + kBlockBytes);
}
void Put(Bytes& block, u32 page, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(page) * kPageBytes);
}

// Writes all 16 partition entries from {start, end, length} triples, however few parts there are:
// the rest get start 4294967295 with end and length 0.
std::string QmpWithAttributes(const std::vector<std::array<u32, 3>>& parts) {
    std::string s;
    for (u32 j = 0; j < 16; ++j) {
        const std::array<u32, 3> p = j < parts.size() ? parts[j] : std::array<u32, 3>{0xFFFFFFFF, 0, 0};
        const std::string n = "\"QMP Partition " + std::to_string(j + 1);
        s += n + " Start\" = " + std::to_string(p[0]) + "\n" + n + " End\" = " + std::to_string(p[1]) + "\n" + n +
             " Length\" = " + std::to_string(p[2]) + "\n" + n + " Attribute\" = 0\n";
    }
    return s;
}

std::vector<BootJob> Jobs() {
    std::vector<BootJob> v;
    {
        BootJob j{"mx31", "\"Bad block handling type\" = 0x86\n", 8186, 6, nullptr, {}, 0x4, nullptr};
        j.blankCheck = false;  // it selects every block below its reserve
        // The test runs prepare before it writes image.bin and hands the same bytes to expected,
        // so the table laid over the random data is both in the tool's input and in the wanted
        // blocks.
        j.prepare = [](Bytes& image) {
            BootTable t;
            t.records[0] = {0, 3};
            t.records[1] = {0, 5000};
            t.records[15] = {0, 8190};
            BootTableWrite(&image[2 * kBlockBytes], t, 16);  // page 0 of image block 8188
        };
        // Blocks 2 to 161 make 160 bad blocks, the count also given to BootBlocks below. The list
        // goes to index 3, host socket 1, which must still pass.
        std::vector<u32> limit;
        for (u32 b = 2; b < 162; ++b) limit.push_back(b);
        j.bad = {{{}, {3, 4, 8191}, {0}, limit}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            return BootBlocks([&](u32 b) { return BlockAt(c, image, b); }, kPageBytes, 8, false, c.bad[s], 8192, 160);
        };
        v.push_back(j);
    }
    {
        // Partition addresses count main bytes only, 131072 to a block, unlike kBlockBytes. Start
        // is 1051721728 for block 8024 and End is the last byte of block 8031, so eight blocks are
        // there for the four that Length covers.
        const u32 bb = 64 * 2048;
        BootJob j{"imx51_2k",
                  "\"Bad block handling type\" = 0xC5\n\"SMP Partition Number\" = 1\n\"SMP Partition 1 Start\" = " +
                      std::to_string(8024 * bb) + "\n\"SMP Partition 1 End\" = " + std::to_string(8032 * bb - 1) +
                      "\n\"SMP Partition 1 Length\" = " + std::to_string(4 * bb) + "\n",
                  8024, 168, nullptr, {}, 0x2, nullptr};
        // A bad block the table cannot hold fails host socket 3.
        j.bad = {{{7, 2000}, {5000}, {}, {4, 5, 6}}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            Blocks out;
            for (u32 b = 8024; b < 8028; ++b) out[SkipPlace(c.bad[s], b)] = BlockAt(c, image, b);
            // The table and its mirror go into image blocks 8191 and 8190, whose page 0 is
            // replaced by one built from this socket's bad blocks. 8192 - b gives TopGood the
            // ranks 1 and 2, counted from the device's end.
            for (bool mirror : {false, true}) {
                const u32 b = mirror ? 8190 : 8191;
                Bytes blk = BlockAt(c, image, b);
                Put(blk, 0, IMx51Table(c.bad[s], mirror, kPageBytes));
                out[TopGood(c.bad[s], 8192, 8192 - b)] = blk;
            }
            return out;
        };
        v.push_back(j);
    }
    {
        // Each partition spans six blocks, 0 to 5 and 6 to 11, but has a length of four, which
        // leaves two for skipping. Image blocks 4, 5, 10 and 11 are expected nowhere.
        BootJob j{"wqrd", "\"Bad block handling type\" = 0xED\n" + QmpWithAttributes({{{0, 5, 4}}, {{6, 11, 4}}}), 0, 12,
                  nullptr, {}, 0x4, nullptr};
        j.bad = {{{}, {2, 7}, {0}, {1}}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            Blocks out;
            for (u32 part : {0u, 6u})
                for (u32 k = 0; k < 4; ++k) out[SkipPlace(c.bad[s], k, part)] = BlockAt(c, image, part + k);
            // Block 0 must already be placed here: operator[] would otherwise add an empty block
            // and Put would copy past its end. That holds because the one socket with block 0 bad
            // is the failed one.
            Bytes& b0 = out[0];
            for (u32 p = 0; p < 3; ++p) Put(b0, p, WqrdRecord(c.bad[s], kPageBytes, 2048));
            Put(b0, 3, WqrdStatus(c.bad[s], kPageBytes, 2048));
            return out;
        };
        v.push_back(j);
    }
    return v;
}

class NandprogBootTableTest : public NandprogRunTest, public ::testing::WithParamInterface<std::tuple<BootJob, bool>> {};

TEST_P(NandprogBootTableTest, TheDumpsHoldWhatTheTargetReads) {
    const BootJob& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    Bytes image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), c.blocks, "random", 24);
    if (c.prepare) c.prepare(image);
    WriteBytes("image.bin", image);
    std::string job = "image = \"image.bin\"\nimage_first_block = " + std::to_string(c.first) +
                      "\nwindow_blocks = 4\nfpga = \"" + (accelerated ? "accelerated" : "standard") + "\"\n";
    // TOML keys of the top level have to come before the first table header, so this line precedes
    // the [socket.N] tables and [features].
    if (!c.blankCheck) job += "operations = [\"erase\", \"program\", \"verify\"]\n";
    for (u32 i = 0; i < 4; ++i) {
        std::string list;
        for (u32 b : c.bad[i]) list += (list.empty() ? "" : ", ") + std::to_string(b);
        job += "[socket." + std::to_string(4 - i) + "]\nbad_blocks = [" + list + "]\n";
    }
    job += "[features]\n" + c.features;
    const fs::path file = Write("job.toml", job);
    const fs::path out = dir / "out";
    const RunResult r = Run("run " + file.string() + " --out " + out.string());
    // One failed socket is enough for exit status 1, yet the report's error stays null and each
    // operation's result stays 0, as checked below.
    ASSERT_EQ(r.status, c.failed ? 1 : 0) << r.out << r.err;

    const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
    EXPECT_TRUE(rep["error"].is_null());
    EXPECT_EQ(rep["image"]["first_block"], c.first);
    for (const auto& op : rep["operations"]) EXPECT_EQ(op["result"], 0) << op["name"];
    for (u32 i = 0; i < 4; ++i) {
        const u32 n = 4 - i;
        SCOPED_TRACE("host socket " + std::to_string(n));
        const auto& k = rep["sockets"][n - 1];
        const bool passed = !(c.failed & (1u << i));
        EXPECT_EQ(k["passed"], passed);
        if (!passed) {
            ASSERT_EQ(k["failures"].size(), 1u);
            EXPECT_EQ(k["failures"][0]["op"], "read");
            continue;
        }
        EXPECT_TRUE(k["failures"].empty());
        const std::map<u32, Bytes> dumps = Dumps(out, n);
        const Blocks want = c.expected(c, image, i);
        std::set<u32> expected;
        for (const auto& w : want) {
            expected.insert(w.first);
            const auto d = dumps.find(w.first);
            ASSERT_NE(d, dumps.end()) << "block " << w.first;
            // Compared inside EXPECT_TRUE so that a mismatch does not print two blocks of 135168
            // bytes.
            EXPECT_TRUE(d->second == w.second) << "block " << w.first;
        }
        // The factory bad blocks hold their marks and nothing of the job's.
        for (u32 b : c.bad[i]) {
            expected.insert(b);
            const auto d = dumps.find(b);
            ASSERT_NE(d, dumps.end()) << "bad block " << b;
            // Only the 2048 main bytes of a page must be erased; the spare bytes, where marks can
            // sit, are not compared.
            for (u32 p = 0; p < 64; ++p)
                EXPECT_EQ(std::count(d->second.begin() + p * kPageBytes, d->second.begin() + p * kPageBytes + 2048, 0xFF), 2048)
                    << "bad block " << b << " page " << p;
        }
        std::set<u32> found;
        for (const auto& d : dumps) found.insert(d.first);
        // Equality of the sets also catches a block that was written although the layout does not
        // use it.
        EXPECT_EQ(found, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, NandprogBootTableTest, ::testing::Combine(::testing::ValuesIn(Jobs()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BootJob, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_accelerated" : "_standard");
                         });

// The image a job holds from a block on must still fit the device.
TEST_F(NandprogRunTest, AnImageHeldPastTheDeviceEndIsRefused) {
    // Two blocks from 8191 on would need block 8192, one past the last. The refusal exits with 2,
    // apart from the 1 of a run with a failed socket.
    WriteBytes("image.bin", Bytes(2 * kBlockBytes, 0xFF));
    const fs::path file = Write("job.toml", "image = \"image.bin\"\nimage_first_block = 8191\n");
    const RunResult r = Run("run " + file.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("image_first_block: 8191 and an image of 2 blocks reach past the device (8192 blocks)"), std::string::npos)
        << r.err;
}

}  // namespace
