// The on-device table schemes that run on this device, through nandprog as a user runs them, on
// both FPGA kinds: "Skip_MX31", "Skip_iMX51_2Kpage", "Skip MPF WQRD", "Generic MPF NFC_IMX_ECC &
// BBT", "Generic MPF NFC BBT ECC" and "Mixed style Multiple Partition". The job files hold the
// image's last blocks only where the tables are at the device's end (image_first_block). The
// schemes that read their tables back run a second job on the first one's dumps ([socket.N]
// contents). Checked: the exit status, report.json, and every socket's dumped block files
// against the layout worked out from the formats. "Multiple Partition Uboot" refuses this device.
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
    // A second job on the first one's devices at "bad block detection" 1: the host sockets in
    // it, the sockets (by index) it fails and the address of their failure reports.
    std::vector<u32> againSockets = {};
    u8 againFailed = 0;
    u32 againAddress = 0;
};
void PrintTo(const BootJob& j, std::ostream* os) { *os << j.name; }

Bytes BlockAt(const BootJob& j, const Bytes& image, u32 b) {
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(b - j.first) * kBlockBytes;
    return Bytes(at, at + kBlockBytes);
}
void Put(Bytes& block, u32 page, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(page) * kPageBytes);
}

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

// QMP keys with the unused partitions as the controller schemes want them (Start and End all ones).
std::string NfcKeys(const std::vector<std::array<u32, 3>>& parts) {
    std::string s;
    for (u32 j = 0; j < 16; ++j) {
        const std::array<u32, 3> p = j < parts.size() ? parts[j] : std::array<u32, 3>{0xFFFFFFFF, 0xFFFFFFFF, 0};
        const std::string n = "\"QMP Partition " + std::to_string(j + 1);
        s += n + " Start\" = " + std::to_string(p[0]) + "\n" + n + " End\" = " + std::to_string(p[1]) + "\n" + n +
             " Length\" = " + std::to_string(p[2]) + "\n";
    }
    return s;
}

// Start, End, Length and Style of each mixed-style partition.
std::string MixedKeys(const std::vector<std::array<u32, 4>>& parts) {
    std::string s;
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "\"QMP Partition " + std::to_string(j + 1);
        s += n + " Start\" = " + std::to_string(parts[j][0]) + "\n" + n + " End\" = " + std::to_string(parts[j][1]) + "\n" + n +
             " Length\" = " + std::to_string(parts[j][2]) + "\n" + n + " Style\" = " + std::to_string(parts[j][3]) + "\n";
    }
    return s;
}

std::vector<BootJob> Jobs() {
    std::vector<BootJob> v;
    {
        BootJob j{"mx31", "\"Bad block handling type\" = 0x86\n", 8186, 6, nullptr, {}, 0x4, nullptr};
        j.blankCheck = false;  // it selects every block below its reserve
        j.prepare = [](Bytes& image) {
            BootTable t;
            t.records[0] = {0, 3};
            t.records[1] = {0, 5000};
            t.records[15] = {0, 8190};
            BootTableWrite(&image[2 * kBlockBytes], t, 16);  // page 0 of image block 8188
        };
        std::vector<u32> limit;
        for (u32 b = 2; b < 162; ++b) limit.push_back(b);
        j.bad = {{{}, {3, 4, 8191}, {0}, limit}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            return BootBlocks([&](u32 b) { return BlockAt(c, image, b); }, kPageBytes, 8, false, c.bad[s], 8192, 160);
        };
        v.push_back(j);
    }
    {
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
        BootJob j{"wqrd", "\"Bad block handling type\" = 0xED\n" + QmpWithAttributes({{{0, 5, 4}}, {{6, 11, 4}}}), 0, 12,
                  nullptr, {}, 0x4, nullptr};
        j.bad = {{{}, {2, 7}, {0}, {1}}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            Blocks out;
            for (u32 part : {0u, 6u})
                for (u32 k = 0; k < 4; ++k) out[SkipPlace(c.bad[s], k, part)] = BlockAt(c, image, part + k);
            Bytes& b0 = out[0];
            for (u32 p = 0; p < 3; ++p) Put(b0, p, WqrdRecord(c.bad[s], kPageBytes, 2048));
            Put(b0, 3, WqrdStatus(c.bad[s], kPageBytes, 2048));
            return out;
        };
        v.push_back(j);
    }
    {
        // Partition 1 of data, partition 2 the device's top four blocks with the table.
        BootJob j{"imx_ecc", "\"Bad block handling type\" = 0xAD\n" + NfcKeys({{{8150, 8187, 30}}, {{8188, 8191, 4}}}), 8150,
                  42, nullptr, {}, 0xC, nullptr};
        j.prepare = [](Bytes& image) {
            const u8 head[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
            std::copy(head, head + 6, image.begin() + 41 * static_cast<std::ptrdiff_t>(kBlockBytes) + 512);
        };
        j.bad = {{{}, {5, 100, 2047}, {0}, {3000}}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            Blocks out;
            for (u32 b = 8150; b < 8180; ++b) out[b] = BlockAt(c, image, b);
            for (u32 b = 8188; b < 8192; ++b) out[b] = BlockAt(c, image, b);
            Put(out[8191], 0, ImxTablePage(Bytes(out[8191].begin(), out[8191].begin() + kPageBytes), c.bad[s], 2));
            return out;
        };
        // The first job's failed sockets are fresh: failed beside the others' tables.
        j.againSockets = {1, 2, 3, 4};
        j.againFailed = 0xC;
        j.againAddress = 0x4242;
        v.push_back(j);
    }
    {
        BootJob j{"imx35", "\"Bad block handling type\" = 0xDC\n" + NfcKeys({{{8150, 8183, 30}}, {{8184, 8191, 4}}}), 8150,
                  42, nullptr, {}, 0xC, nullptr};
        j.bad = {{{}, {5, 2048, 4095}, {0}, {5000}}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            Blocks out;
            for (u32 b = 8150; b < 8180; ++b) out[b] = BlockAt(c, image, b);
            for (u32 b = 8188; b < 8192; ++b) out[b] = BlockAt(c, image, b);
            Put(out[8191], 0, Imx35TablePage(c.bad[s], false, 2, kPageBytes));
            Put(out[8190], 0, Imx35TablePage(c.bad[s], true, 2, kPageBytes));
            return out;
        };
        j.againSockets = {1, 2, 3, 4};
        j.againFailed = 0xC;
        j.againAddress = 0x4242;
        v.push_back(j);
    }
    {
        // Skipped; a BBMAP in place; a BBMAP at the top, moved down past bad blocks; in place.
        BootJob j{"mixed",
                  "\"Bad block handling type\" = 0x9C\n" + MixedKeys({{0, 9, 6, 1}, {10, 13, 2, 3}, {14, 29, 8, 2}, {30, 39, 5, 0}}),
                  0, 40, nullptr, {}, 0x4, nullptr};
        j.bad = {{{}, {3, 11, 25}, {0}, {31, 12}}};
        j.expected = [](const BootJob& c, const Bytes& image, u32 s) {
            const std::vector<u32>& bad = c.bad[s];
            Blocks out;
            for (u32 k = 0; k < 6; ++k) out[SkipPlace(bad, k)] = BlockAt(c, image, k);
            auto copy = [&](u32 b, u32 at) {
                Bytes blk = BlockAt(c, image, b);
                Put(blk, 0, MixedTablePage(Bytes(blk.begin(), blk.begin() + kPageBytes), bad, b, 0, 8192, 2048, 2));
                out[at] = blk;
            };
            for (u32 b : {10u, 11u})
                if (!Listed(bad, b)) copy(b, b);
            for (u32 b = 22; b < 30; ++b) copy(b, TopGood(bad, 30, 30 - b));
            for (u32 b = 30; b < 35; ++b)
                if (!Listed(bad, b)) out[b] = BlockAt(c, image, b);
            return out;
        };
        // At level 1 every socket in the job must hold its BBMAP: the fresh one stays out.
        j.againSockets = {1, 3, 4};
        v.push_back(j);
    }
    return v;
}

class NandprogTableTest : public NandprogRunTest {
protected:
    // Writes the job (its image first) and runs it into `out`; `contents`: the folder of an
    // earlier run's dumps the devices start from.
    RunResult JobRun(const BootJob& c, bool accelerated, const fs::path& out, const std::string& extraFeatures = "",
                     const std::string& contents = "", const std::vector<u32>& sockets = {}) {
        std::string job = "image = \"image.bin\"\nimage_first_block = " + std::to_string(c.first) +
                          "\nwindow_blocks = 4\nfpga = \"" + (accelerated ? "accelerated" : "standard") + "\"\n";
        if (!c.blankCheck) job += "operations = [\"erase\", \"program\", \"verify\"]\n";
        if (!sockets.empty()) {
            std::string list;
            for (u32 n : sockets) list += (list.empty() ? "" : ", ") + std::to_string(n);
            job += "sockets = [" + list + "]\n";
        }
        for (u32 i = 0; i < 4; ++i) {
            std::string list;
            for (u32 b : c.bad[i]) list += (list.empty() ? "" : ", ") + std::to_string(b);
            job += "[socket." + std::to_string(4 - i) + "]\nbad_blocks = [" + list + "]\n";
            if (!contents.empty()) job += "contents = \"" + contents + "/socket" + std::to_string(4 - i) + "\"\n";
        }
        job += "[features]\n" + c.features + extraFeatures;
        return Run("run " + Write("job.toml", job).string() + " --out " + out.string());
    }

    // report.json and the dumps: every socket in the job that passes holds its layout, a failed
    // one failed once with a read report at `address`.
    void ExpectRun(const BootJob& c, const Bytes& image, const fs::path& out, u8 inJob, u8 failed, u32 address) {
        const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
        EXPECT_TRUE(rep["error"].is_null());
        EXPECT_EQ(rep["image"]["first_block"], c.first);
        for (const auto& op : rep["operations"]) EXPECT_EQ(op["result"], 0) << op["name"];
        for (u32 i = 0; i < 4; ++i) {
            const u32 n = 4 - i;
            SCOPED_TRACE("host socket " + std::to_string(n));
            const auto& k = rep["sockets"][n - 1];
            if (!(inJob & (1u << i))) {
                EXPECT_FALSE(k["active"].get<bool>());
                continue;
            }
            const bool passed = !(failed & (1u << i));
            EXPECT_EQ(k["passed"], passed);
            if (!passed) {
                ASSERT_EQ(k["failures"].size(), 1u);
                EXPECT_EQ(k["failures"][0]["op"], "read");
                EXPECT_EQ(k["failures"][0]["address"], address);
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
                EXPECT_TRUE(d->second == w.second) << "block " << w.first;
            }
            // The factory bad blocks hold their marks and nothing of the job's.
            for (u32 b : c.bad[i]) {
                expected.insert(b);
                const auto d = dumps.find(b);
                ASSERT_NE(d, dumps.end()) << "bad block " << b;
                for (u32 p = 0; p < 64; ++p)
                    EXPECT_EQ(std::count(d->second.begin() + p * kPageBytes, d->second.begin() + p * kPageBytes + 2048, 0xFF),
                              2048)
                        << "bad block " << b << " page " << p;
            }
            std::set<u32> found;
            for (const auto& d : dumps) found.insert(d.first);
            EXPECT_EQ(found, expected);
        }
    }

    Bytes ImageWrite(const BootJob& c) {
        Bytes image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), c.blocks, "random", 24);
        if (c.prepare) c.prepare(image);
        WriteBytes("image.bin", image);
        return image;
    }
};

class NandprogTableJobTest : public NandprogTableTest, public ::testing::WithParamInterface<std::tuple<BootJob, bool>> {};
class NandprogTableAgainTest : public NandprogTableTest, public ::testing::WithParamInterface<std::tuple<BootJob, bool>> {};

TEST_P(NandprogTableJobTest, TheDumpsHoldWhatTheTargetReads) {
    const BootJob& c = std::get<0>(GetParam());
    const Bytes image = ImageWrite(c);
    const RunResult r = JobRun(c, std::get<1>(GetParam()), dir / "out");
    ASSERT_EQ(r.status, c.failed ? 1 : 0) << r.out << r.err;
    ExpectRun(c, image, dir / "out", 0xF, c.failed, 0);
}

// The schemes whose power-up reads their tables find each socket's bad blocks in the devices
// the first job wrote, and write the same again.
TEST_P(NandprogTableAgainTest, ASecondJobReadsTheTablesBack) {
    const BootJob& c = std::get<0>(GetParam());
    const Bytes image = ImageWrite(c);
    ASSERT_EQ(JobRun(c, std::get<1>(GetParam()), dir / "out").status, 1);
    u8 inJob = 0;
    for (u32 n : c.againSockets) inJob = static_cast<u8>(inJob | (1u << (4 - n)));
    const RunResult r = JobRun(c, std::get<1>(GetParam()), dir / "again", "\"bad block detection\" = 1\n", "out",
                               c.againSockets);
    ASSERT_EQ(r.status, c.againFailed ? 1 : 0) << r.out << r.err;
    ExpectRun(c, image, dir / "again", inJob, c.againFailed, c.againAddress);
    for (u32 i = 0; i < 4; ++i) {
        const bool passed = (inJob & ~c.againFailed) & (1u << i);
        EXPECT_TRUE(!passed || Dumps(dir / "again", 4 - i) == Dumps(dir / "out", 4 - i)) << "socket index " << i;
    }
}

std::string JobName(const ::testing::TestParamInfo<std::tuple<BootJob, bool>>& i) {
    return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_accelerated" : "_standard");
}

INSTANTIATE_TEST_SUITE_P(Schemes, NandprogTableJobTest, ::testing::Combine(::testing::ValuesIn(Jobs()), ::testing::Bool()),
                         JobName);

std::vector<BootJob> AgainJobs() {
    std::vector<BootJob> v;
    for (const BootJob& j : Jobs())
        if (!j.againSockets.empty()) v.push_back(j);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Schemes, NandprogTableAgainTest,
                         ::testing::Combine(::testing::ValuesIn(AgainJobs()), ::testing::Bool()), JobName);

TEST_F(NandprogTableTest, UbootRefusesThisDevice) {
    WriteBytes("image.bin", Bytes(kBlockBytes, 0xFF));
    const fs::path file = Write("job.toml", "image = \"image.bin\"\n[features]\n\"Bad block handling type\" = 0xB8\n" +
                                                QmpWithAttributes({{{0, 9, 1}}}));
    const RunResult r = Run("run " + file.string() + " --out " + (dir / "out").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Multiple Partition Uboot needs an 8-bit bus and pages of 2048 + 64 bytes"), std::string::npos) << r.err;
    const nlohmann::json rep = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
    EXPECT_EQ(rep["error"]["stage"], "Initialize");
    EXPECT_TRUE(Dumps(dir / "out", 1).empty());
}

// The image a job holds from a block on must still fit the device.
TEST_F(NandprogRunTest, AnImageHeldPastTheDeviceEndIsRefused) {
    WriteBytes("image.bin", Bytes(2 * kBlockBytes, 0xFF));
    const fs::path file = Write("job.toml", "image = \"image.bin\"\nimage_first_block = 8191\n");
    const RunResult r = Run("run " + file.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("image_first_block: 8191 and an image of 2 blocks reach past the device (8192 blocks)"), std::string::npos)
        << r.err;
}

}  // namespace
