// Running the nandprog binary from a test: a scratch directory per test, job files and images
// written into it, the exit status and both output streams, and the --out files read back.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basetypes.h"

namespace nandprogtest {

namespace fs = std::filesystem;

// This device's block as image files and dumps hold it: 64 pages of 2048 main + 64 spare bytes.
constexpr u32 kDumpPageBytes = 2112;
constexpr u32 kDumpMainBytes = 2048;
constexpr u32 kDumpBlockBytes = 64 * kDumpPageBytes;
// A placement on no block of a socket.
constexpr u32 kNowhere = 0xFFFFFFFFu;

// Random bytes with every page's mark word erased, so that the image carries no mark.
inline std::vector<u8> RandomImage(u32 blocks, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> image(static_cast<size_t>(blocks) * kDumpBlockBytes);
    for (size_t k = 0; k < image.size(); ++k) {
        const size_t inPage = k % kDumpPageBytes;
        image[k] = inPage == kDumpMainBytes || inPage == kDumpMainBytes + 1 ? 0xFF : static_cast<u8>(rng());
    }
    return image;
}

inline std::vector<u8> Slice(const std::vector<u8>& b, size_t at, size_t n) {
    return std::vector<u8>(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Blocks as a TOML array.
inline std::string List(const std::vector<u32>& blocks) {
    std::string s;
    for (u32 b : blocks) s += (s.empty() ? "" : ", ") + std::to_string(b);
    return "[" + s + "]";
}

// A job whose every socket is checked against where the scheme puts each image block.
struct PlacedJob {
    u32 scheme;
    std::string features;  // lines of the [features] table besides the scheme
    std::vector<u8> image;
    std::array<std::vector<u32>, 4> bad;      // factory bad blocks, by host socket 1 .. 4
    std::array<bool, 4> passed;
    std::array<std::map<u32, u32>, 4> moved;  // image block -> physical block where it does not stay
    std::string event;                        // a line the event log must hold; empty: none asked for
    // What host socket n holds for image block b, from the image's block; unset: that block.
    std::function<std::vector<u8>(u32 n, u32 b, std::vector<u8> block)> held;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class NandprogRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("nandprog-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }
    fs::path WriteBytes(const std::string& name, const std::vector<u8>& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::vector<u8> FileBytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // stdoutTo: where stdout goes instead of the file that r.out is read from.
    RunResult Run(const std::string& args, const std::string& stdoutTo = "") {
        // CTest names the program under test; run by hand, the one built beside this test.
        const char* env = std::getenv("NANDPROG");
        const std::string exe = env ? env : std::string(NANDPROG_BINARY_DIR) + "/nandprog";
        RunResult r;
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        // A hang is a failure too: the run is ended after a minute.
        const std::string cmd = "timeout 60 " + exe + " " + args + " >" + (stdoutTo.empty() ? out.string() : stdoutTo) +
                                " 2>" + err.string();
        const int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }
    // The dumped blocks of host socket n: physical block to its bytes.
    std::map<u32, std::vector<u8>> Dumps(const fs::path& out, u32 n) {
        std::map<u32, std::vector<u8>> blocks;
        const fs::path sock = out / ("socket" + std::to_string(n));
        if (!fs::exists(sock)) return blocks;
        for (const auto& e : fs::directory_iterator(sock)) {
            unsigned b = 0;
            if (std::sscanf(e.path().filename().string().c_str(), "block-%u.bin", &b) == 1)
                blocks[b] = FileBytes(e.path());
        }
        return blocks;
    }

    // Runs the job of j on both FPGA kinds' devices (accelerated or standard), once without
    // operations (what the factory bad blocks hold before a job) and once with erase, blank
    // check, program, verify and read (host socket 2), and checks the exit status, report.json
    // and every socket's dumps: each image block where j puts it, the bad blocks as they were,
    // nothing else; and that Read gives each image block from where it was put (erased where
    // it was put nowhere).
    void ExpectPlacedJob(const PlacedJob& j, bool accelerated) {
        const u32 blocks = static_cast<u32>(j.image.size() / kDumpBlockBytes);
        WriteBytes("image.bin", j.image);
        char scheme[16];
        std::snprintf(scheme, sizeof scheme, "0x%02X", j.scheme);
        std::string sockets;
        for (u32 n = 1; n <= 4; ++n)
            if (!j.bad[n - 1].empty())
                sockets += "[socket." + std::to_string(n) + "]\nbad_blocks = " + List(j.bad[n - 1]) + "\n";
        const std::string common = std::string("image = \"image.bin\"\nfpga = \"") +
                                   (accelerated ? "accelerated" : "standard") + "\"\nread_socket = 2\n";
        const std::string tail =
            "[features]\n\"Bad block handling type\" = " + std::string(scheme) + "\n" + j.features + sockets;
        const bool allPass = std::all_of(j.passed.begin(), j.passed.end(), [](bool p) { return p; });
        Write("before.toml", common + "operations = []\n" + tail);
        ASSERT_EQ(Run("run " + (dir / "before.toml").string() + " --out " + (dir / "before").string()).status,
                  allPass ? 0 : 1);
        Write("job.toml",
              common + "operations = [\"erase\", \"blank_check\", \"program\", \"verify\", \"read\"]\n" + tail);
        const fs::path out = dir / "out";
        const RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + out.string());
        ASSERT_EQ(r.status, allPass ? 0 : 1) << r.out << r.err;
        EXPECT_EQ(r.err, "");

        const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
        EXPECT_EQ(rep["scheme"]["id"], j.scheme);
        EXPECT_TRUE(rep["error"].is_null());
        for (const auto& op : rep["operations"]) EXPECT_EQ(op["result"], 0) << op["name"];
        if (!j.event.empty()) {
            const auto log = rep["event_log"].get<std::vector<std::string>>();
            EXPECT_NE(std::find(log.begin(), log.end(), j.event), log.end()) << j.event;
        }
        auto placed = [&](u32 n, u32 b) {
            const auto mv = j.moved[n - 1].find(b);
            return mv == j.moved[n - 1].end() ? b : mv->second;
        };
        for (u32 n = 1; n <= 4; ++n) {
            SCOPED_TRACE("socket " + std::to_string(n));
            const auto& k = rep["sockets"][n - 1];
            EXPECT_EQ(k["passed"], j.passed[n - 1]);
            std::map<u32, std::vector<u8>> want;
            if (j.passed[n - 1]) {
                EXPECT_EQ(k["bad_blocks"].get<std::vector<u32>>(), j.bad[n - 1]);
                for (u32 b = 0; b < blocks; ++b) {
                    if (placed(n, b) == kNowhere) continue;
                    std::vector<u8> block = Slice(j.image, static_cast<size_t>(b) * kDumpBlockBytes, kDumpBlockBytes);
                    want[placed(n, b)] = j.held ? j.held(n, b, block) : block;
                }
            }
            const std::map<u32, std::vector<u8>> before = Dumps(dir / "before", n);
            EXPECT_EQ(before.size(), j.bad[n - 1].size()) << "only the factory bad blocks hold anything before the job";
            for (const auto& b : before) want[b.first] = b.second;
            const std::map<u32, std::vector<u8>> got = Dumps(out, n);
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
        const std::vector<u8> read = FileBytes(out / "read.bin");
        ASSERT_EQ(read.size(), j.image.size());
        const std::map<u32, std::vector<u8>> socket2 = Dumps(out, 2);
        for (u32 b = 0; b < blocks; ++b) {
            const u32 phys = placed(2, b);
            const std::vector<u8> want = phys == kNowhere ? std::vector<u8>(kDumpBlockBytes, 0xFF) : socket2.at(phys);
            EXPECT_TRUE(Slice(read, static_cast<size_t>(b) * kDumpBlockBytes, kDumpBlockBytes) == want) << "read block " << b;
        }
    }

    fs::path dir;
};

}  // namespace nandprogtest
