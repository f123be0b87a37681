// Partition schemes through nandprog as a user runs them: a job file per family, the exit
// status, report.json and the dumped blocks of every socket.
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
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "basetypes.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;

// One job of a scheme family and what it must leave behind.
struct FamilyJob {
    const char* name;
    std::string features;  // the [features] table's lines
    u32 imageBlocks;
    std::string sockets;   // [socket.N] tables
    std::vector<u32> images;  // the image blocks the job programs
    // By host socket 1-4: where each of `images` lands; empty: the socket fails at power-up.
    std::array<std::vector<u32>, 4> phys;
    int status;
    // Pages as programmed on every socket where they differ from the image: (image block,
    // page) -> bytes, or none for a page left erased.
    std::map<std::pair<u32, u32>, std::vector<u8>> pages = {};
    std::map<u32, u32> copies = {};  // image block -> the image block whose pages it carries
};
void PrintTo(const FamilyJob& j, std::ostream* os) { *os << j.name; }

class NandprogFamilyTest : public ::testing::TestWithParam<std::tuple<FamilyJob, bool>> {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("nandprog-partition-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::vector<u8> Bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Runs nandprog (the one CTest names, or the one built beside this test) and returns its
    // exit status.
    int Run(const std::string& args) {
        const char* env = std::getenv("NANDPROG");
        const std::string exe = env ? env : std::string(NANDPROG_BINARY_DIR) + "/nandprog";
        const std::string cmd = exe + " " + args + " >" + (dir / "stdout.txt").string() + " 2>" + (dir / "stderr.txt").string();
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    fs::path dir;
};

// An image whose every page differs and whose spare words are erased, so that no page carries a
// mark of its own.
std::vector<u8> Image(u32 blocks) {
    std::vector<u8> img(static_cast<size_t>(blocks) * kBlockBytes, 0xFF);
    for (size_t k = 0; k < img.size(); ++k)
        if (k % kPageBytes < 2048) img[k] = static_cast<u8>(k * 7 + k / kPageBytes * 13 + 1);
    return img;
}

TEST_P(NandprogFamilyTest, DevicesHoldTheLayoutTheReportTells) {
    const FamilyJob& c = std::get<0>(GetParam());
    const std::vector<u8> image = Image(c.imageBlocks);
    std::ofstream(dir / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    std::ofstream(dir / "job.toml") << "image = \"image.bin\"\nwindow_blocks = 4\nfpga = \""
                                    << (std::get<1>(GetParam()) ? "accelerated" : "standard") << "\"\n[features]\n"
                                    << c.features << c.sockets;
    const fs::path out = dir / "out";
    ASSERT_EQ(Run("run " + (dir / "job.toml").string() + " --out " + out.string()), c.status);

    std::ifstream in(out / "report.json");
    const nlohmann::json rep = nlohmann::json::parse(in);
    EXPECT_TRUE(rep["error"].is_null());
    for (const auto& op : rep["operations"]) EXPECT_EQ(op["result"], 0) << op["name"];
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        const auto& k = rep["sockets"][n - 1];
        const std::vector<u32>& phys = c.phys[n - 1];
        const bool passed = !phys.empty();
        EXPECT_EQ(k["passed"], passed);
        if (!passed) {
            ASSERT_EQ(k["failures"].size(), 1u);
            EXPECT_EQ(k["failures"][0]["op"], "read");
            EXPECT_EQ(k["failures"][0]["address"], 0);
            continue;
        }
        EXPECT_TRUE(k["failures"].empty());
        // The programmed blocks, and the factory bad blocks with their marks but nothing else.
        const fs::path sock = out / ("socket" + std::to_string(n));
        std::set<std::string> expected, found;
        for (u32 i = 0; i < c.images.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", phys[i]);
            expected.insert(name);
            const auto copy = c.copies.find(c.images[i]);
            const u32 source = copy == c.copies.end() ? c.images[i] : copy->second;
            std::vector<u8> block(image.begin() + static_cast<std::ptrdiff_t>(source) * kBlockBytes,
                                  image.begin() + static_cast<std::ptrdiff_t>(source + 1) * kBlockBytes);
            for (const auto& pg : c.pages) {
                if (pg.first.first != c.images[i]) continue;
                const std::vector<u8> bytes = pg.second.empty() ? std::vector<u8>(kPageBytes, 0xFF) : pg.second;
                std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(pg.first.second) * kPageBytes);
            }
            EXPECT_TRUE(Bytes(sock / name) == block) << name << " holds image block " << c.images[i];
        }
        for (u32 bad : k["bad_blocks"].get<std::vector<u32>>()) {
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", bad);
            expected.insert(name);
            const std::vector<u8> bytes = Bytes(sock / name);
            ASSERT_EQ(bytes.size(), kBlockBytes) << name;
            for (u32 page = 0; page < 64; ++page)
                EXPECT_EQ(std::count(bytes.begin() + page * kPageBytes, bytes.begin() + page * kPageBytes + 2048, 0xFF), 2048)
                    << name << " page " << page << " was programmed";
        }
        for (const auto& e : fs::directory_iterator(sock)) found.insert(e.path().filename().string());
        EXPECT_EQ(found, expected);
    }
}


// The QMP keys of the partitions given, then unused ones, as job-file lines.
std::string QmpKeys(const std::vector<std::array<u32, 3>>& parts) {
    std::string s;
    for (u32 j = 0; j < 16; ++j) {
        const std::array<u32, 3> p = j < parts.size() ? parts[j] : std::array<u32, 3>{0xFFFFFFFF, 0, 0};
        const std::string n = "\"QMP Partition " + std::to_string(j + 1);
        s += n + " Start\" = " + std::to_string(p[0]) + "\n" + n + " End\" = " + std::to_string(p[1]) + "\n" + n +
             " Length\" = " + std::to_string(p[2]) + "\n";
    }
    return s;
}

// SMP keys over whole blocks, in pages.
std::string SmpKeys(const std::vector<std::array<u32, 3>>& parts) {
    std::string s = "\"SMP Partition Number\" = " + std::to_string(parts.size()) + "\n";
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "\"SMP Partition " + std::to_string(j + 1);
        s += n + " Start\" = " + std::to_string(parts[j][0] * 64) + "\n" + n + " End\" = " +
             std::to_string(parts[j][1] * 64 + 63) + "\n" + n + " Length\" = " + std::to_string(parts[j][2] * 64) + "\n";
    }
    return s;
}

// The empty Linux-MTD table page of this device: states all good, the signature pair-swapped.
std::vector<u8> EmptyTablePage() {
    std::vector<u8> p(kPageBytes, 0xFF);
    const u8 head[] = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF, 0xA2, 0xAC, 0xE0, 0x7F, 0xCC, 0xCA, 0x6A, 0xEB, 0x4F};
    std::copy(head, head + sizeof head, p.begin() + 512);
    return p;
}

std::string Features(const std::map<std::string, u32>& keys) {
    std::string s;
    for (const auto& k : keys) s += "\"" + k.first + "\" = " + std::to_string(k.second) + "\n";
    return s;
}

std::vector<FamilyJob> Jobs() {
    const std::vector<u32> data = {0, 1, 4, 5, 6};
    const std::string twoQmp = QmpKeys({{{0, 3, 2}}, {{4, 7, 3}}});
    std::vector<FamilyJob> jobs = {
        // Partitions 0-3 (two data blocks) and 4-7 (three). Host socket 1 skips its bad block 1;
        // socket 2 has two bad blocks in partition 2's reserve of one and is failed.
        {"qmp", "\"Bad block handling type\" = 0x1A\n" + twoQmp, 8,
         "[socket.1]\nbad_blocks = [1]\n[socket.2]\nbad_blocks = [5, 6]\n", data,
         {{{0, 2, 4, 5, 6}, {}, data, data}}, 1},
        {"smp", "\"Bad block handling type\" = 0x42\n" + SmpKeys({{{0, 3, 2}}, {{4, 7, 3}}}), 8,
         "[socket.3]\nbad_blocks = [4]\n", data, {{data, data, {0, 1, 5, 6, 7}, data}}, 0},
        // The table goes into page 0 of image blocks 4-6, those from partition 2's Start on.
        {"linux_mtd_table", "\"Bad block handling type\" = 0xA0\n" + twoQmp, 8, "", data, {{data, data, data, data}}, 0,
         {{{4, 0}, EmptyTablePage()}, {{5, 0}, EmptyTablePage()}, {{6, 0}, EmptyTablePage()}}},
        // Partition 5's last data block (9) keeps 10 of its pages: a count of 64 + 9.
        {"qmp_valid_pages",
         "\"Bad block handling type\" = 0xDD\n\"QMP Partition 5 validpagecnt\" = 73\n" +
             QmpKeys({{{0, 1, 1}}, {{2, 3, 1}}, {{4, 5, 1}}, {{6, 7, 1}}, {{8, 11, 2}}}),
         12, "[socket.4]\nbad_blocks = [2]\n", {0, 2, 4, 6, 8, 9},
         {{{0, 2, 4, 6, 8, 9}, {0, 2, 4, 6, 8, 9}, {0, 2, 4, 6, 8, 9}, {0, 3, 4, 6, 8, 9}}}, 0},
        // Data one block into the image: image blocks 1-2 and 5-7 on partitions 0-3 and 4-7.
        {"counted_with_offset",
         "\"Bad block handling type\" = 0x73\n" +
             Features({{"QMP Max Partitions", 2}, {"QMP Data Offset", 64 * 1056}, {"QMP Partition 0 Start", 0},
                       {"QMP Partition 0 End", 3}, {"QMP Partition 0 Length", 2}, {"QMP Partition 1 Start", 4},
                       {"QMP Partition 1 End", 7}, {"QMP Partition 1 Length", 3}}),
         9, "[socket.2]\nbad_blocks = [0]\n", {1, 2, 5, 6, 7}, {{data, {}, data, data}}, 1},
        // Window blocks 0-3 are device blocks 4064-4067.
        {"xor_window", "\"Bad block handling type\" = 0x56\n" + QmpKeys({{{0, 3, 2}}}), 4,
         "[socket.1]\nbad_blocks = [4064]\n", {0, 1}, {{{4065, 4066}, {4064, 4065}, {4064, 4065}, {4064, 4065}}}, 0},
        // The boot partition (blocks 0-3) carries image block 0 in blocks 0-2.
        {"omap_boot", "\"Bad block handling type\" = 0x78\n" + SmpKeys({{{0, 3, 1}}, {{4, 7, 3}}}), 8,
         "[socket.3]\nbad_blocks = [1]\n", {0, 1, 2, 4, 5, 6},
         {{{0, 1, 2, 4, 5, 6}, {0, 1, 2, 4, 5, 6}, {0, 2, 3, 4, 5, 6}, {0, 1, 2, 4, 5, 6}}}, 0, {}, {{1, 0}, {2, 0}}},
        // Boot/code blocks 0-3, the image's file system from block 6 on the device's from block 8.
        {"efs",
         "\"Bad block handling type\" = 0x09\n" +
             Features({{"EFS: Boot/Code Partition Size", 4}, {"EFS: Image Start block", 6}, {"EFS: Device Start block", 8}}),
         8, "[socket.2]\nbad_blocks = [8]\n[socket.4]\nbad_blocks = [1, 9]\n", {0, 1, 2, 3, 6, 7},
         {{{0, 1, 2, 3, 8, 9}, {}, {0, 1, 2, 3, 8, 9}, {0, 2, 3, 4, 8, 10}}}, 1},
        // Boot 0-3 and tokens 4-7 with reserves of one block, the OS image from block 8.
        {"boot_tokens_os",
         "\"Bad block handling type\" = 0x5D\n" +
             Features({{"DMP: BootCode Parition MaxBB", 1}, {"DMP: Tokens Parition MaxBB", 1},
                       {"DMP: Tokens Parition Physical Block starts", 4},
                       {"DMP: OS Image Parition Physical Block starts", 8}}),
         10, "[socket.1]\nbad_blocks = [0, 5]\n[socket.3]\nbad_blocks = [9]\n", {0, 1, 2, 4, 5, 6, 8, 9},
         {{{}, {0, 1, 2, 4, 5, 6, 8, 9}, {0, 1, 2, 4, 5, 6, 8, 10}, {0, 1, 2, 4, 5, 6, 8, 9}}}, 1},
    };
    for (u32 page = 10; page < 64; ++page) jobs[3].pages[{9, page}] = {};
    return jobs;
}

INSTANTIATE_TEST_SUITE_P(Families, NandprogFamilyTest, ::testing::Combine(::testing::ValuesIn(Jobs()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FamilyJob, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_accelerated" : "_standard");
                         });

}  // namespace
