// An MTK PJN V310 job as a user runs it through nandprog: an IM file on four sockets with
// factory bad blocks, one socket that cannot take the layout, and the dumps of what each
// device holds afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ImFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::StandardIm;

// A file that cannot be opened yields an empty vector, not an error, so a missing dump shows up in
// the size check of the caller.
std::vector<u8> FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The parameter is the job file's fpga value and also ends the temporary directory's name.
class NandprogV310 : public ::testing::TestWithParam<const char*> {};

TEST_P(NandprogV310, ProgramsTheImFileAndDumpsEachSocketsLayout) {
    // The process id and the parameter keep concurrent runs apart.
    const fs::path dir =
        fs::temp_directory_path() / ("nandprog-v310-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<u8> image = StandardIm::Build();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before nandprog reads it.
    std::ofstream(dir / "im.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                           static_cast<std::streamsize>(image.size()));
    const auto sockets = testsupport::StandardSockets();
    std::ostringstream job;
    job << "image = \"im.bin\"\nwindow_blocks = 4\nfpga = \"" << GetParam() << "\"\n"
        << "[features]\n\"Bad block handling type\" = 0xE8\n\"Check BB Marker In DataFile\" = 0\n"
        << "\"bad block detection\" = 0\n";
    // Index i stands for host socket 4 - i, so index 0 writes [socket.4] and index 3 writes
    // [socket.1].
    for (u32 i = 0; i < 4; ++i) {
        job << "[socket." << 4 - i << "]\nbad_blocks = [";
        for (size_t k = 0; k < sockets[i].bad.size(); ++k) job << (k ? ", " : "") << sockets[i].bad[k];
        job << "]\n";
    }
    std::ofstream(dir / "job.toml") << job.str();

    // The NANDPROG environment variable, when set, replaces the binary from the build directory.
    const char* env = std::getenv("NANDPROG");
    const std::string exe = env ? env : std::string(NANDPROG_BINARY_DIR) + "/nandprog";
    const std::string cmd = exe + " run " + (dir / "job.toml").string() + " --out " + (dir / "out").string() + " >" +
                            (dir / "stdout.txt").string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, and WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(rc));
    // Host socket 1 (index 3) cannot take the layout: the run reports a failed socket.
    const std::vector<u8> out = FileBytes(dir / "stdout.txt");
    EXPECT_EQ(WEXITSTATUS(rc), 1) << std::string(out.begin(), out.end());

    const nlohmann::json report = nlohmann::json::parse(std::ifstream(dir / "out" / "report.json"));
    EXPECT_EQ(report["scheme"]["id"], 0xE8);
    EXPECT_TRUE(report["error"].is_null());
    // The index comes from the report entry itself, so the order of the entries does not matter. A
    // failed socket goes through the dump checks below as well.
    for (const auto& k : report["sockets"]) {
        const u32 i = k["index"];
        SCOPED_TRACE("socket index " + std::to_string(i));
        EXPECT_EQ(k["passed"], !sockets[i].fails);
        EXPECT_EQ(k["bad_blocks"], sockets[i].bad);
        if (sockets[i].fails) {
            ASSERT_EQ(k["failures"].size(), 1u);
            EXPECT_EQ(k["failures"][0]["op"], "read");
        }

        // Dumped: the blocks the layout placed, and the factory bad blocks with their marks.
        const fs::path sockDir = dir / "out" / ("socket" + std::to_string(4 - i));
        std::set<u32> want(sockets[i].bad.begin(), sockets[i].bad.end());
        for (u32 b = 0; b < StandardIm::kBlocks; ++b) {
            const u32 phys = sockets[i].placement[b];
            // An image block without a place on the device adds nothing to the expected set.
            if (phys == testsupport::kUnplaced) continue;
            want.insert(phys);
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", phys);
            const std::vector<u8> dumped = FileBytes(sockDir / name);
            // This must stop the test on a short or missing file, because the page loop builds
            // iterators up to byte 64 * 2112 = 135168.
            ASSERT_EQ(dumped.size(), 64u * 2112) << name;
            // Comparing page by page lets a failure name the page, and EXPECT_TRUE keeps the raw
            // bytes out of the message.
            for (u32 p = 0; p < 64; ++p)
                EXPECT_TRUE(std::vector<u8>(dumped.begin() + p * 2112, dumped.begin() + (p + 1) * 2112) ==
                            testsupport::StandardDevicePage(image, sockets[i], b, p))
                    << name << " (image block " << b << ") page " << p;
        }
        // The stem "block-0020" loses its six-character prefix and parses as 20. Comparing whole
        // sets catches an extra dumped block as well as a missing one.
        std::set<u32> dumpedBlocks;
        for (const auto& f : fs::directory_iterator(sockDir))
            dumpedBlocks.insert(static_cast<u32>(std::stoul(f.path().stem().string().substr(6))));
        EXPECT_EQ(dumpedBlocks, want);
    }
    // A failed ASSERT returns before this and leaves the directory behind, while a failed EXPECT
    // still reaches it.
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Fpga, NandprogV310, ::testing::Values("standard", "accelerated"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
