// nandprog as a user runs it: job files in, exit status, summary and outputs out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/nandprog/JobFile.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class NandprogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nandprog-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    RunResult Run(const std::string& args) {
        // CTest names the program under test; run by hand, the one built beside this test.
        const char* env = std::getenv("NANDPROG");
        const std::string exe = env ? env : std::string(NANDPROG_BINARY_DIR) + "/nandprog";
        RunResult r;
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const std::string cmd = exe + " " + args + " >" + out.string() + " 2>" + err.string();
        const int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    fs::path dir;
};

TEST_F(NandprogTest, RejectsJobFilesItCannotRunWithTheKeysName) {
    const struct {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"missing image", "operations = [\"program\"]\n", "image: missing"},
        {"image file absent", "image = \"nothere.bin\"\n", "image: cannot read"},
        {"unknown key", "image = { blocks = 1 }\ncolour = 3\n", "colour: unknown key"},
        {"unknown key in a table", "image = { blocks = 1, shape = 2 }\n", "image.shape: unknown key"},
        {"wrong type", "image = { blocks = \"many\" }\n", "image.blocks: must be an integer"},
        {"out of range", "image = { blocks = 1 }\nwindow_blocks = 0\n", "window_blocks: out of range"},
        {"bad pattern", "image = { blocks = 1, pattern = \"zebra\" }\n", "image.pattern: must be one of"},
        {"bad operation", "image = { blocks = 1 }\noperations = [\"polish\"]\n", "operations: entries must be"},
        {"bad socket", "image = { blocks = 1 }\nsockets = [5]\n", "sockets: out of range"},
        {"read socket not active", "image = { blocks = 1 }\nsockets = [1]\nread_socket = 2\n", "read_socket: is not an active socket"},
        {"socket table key", "image = { blocks = 1 }\n[socket.2]\nbad_blockz = [1]\n", "socket.2.bad_blockz: unknown key"},
        {"socket number", "image = { blocks = 1 }\n[socket.7]\nempty = true\n", "socket.7: host socket numbers are 1 to 4"},
        {"block out of the device", "image = { blocks = 1 }\n[socket.1]\nbad_blocks = [8192]\n", "socket.1.bad_blocks: out of range"},
        {"feature type", "image = { blocks = 1 }\n[features]\n\"Verify Level\" = 1.5\n", "features.Verify Level: must be an integer or a string"},
        {"host job", "image = { blocks = 1 }\n[host]\njob = \"sing\"\n", "host.job: must be one of"},
        {"not TOML", "image = = 1\n", "job.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("job.toml", c.text);
        const RunResult r = Run("run " + (dir / "job.toml").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing runs: " << r.out;
    }
}

TEST_F(NandprogTest, AnImageMustBeWholePages) {
    std::ofstream(dir / "odd.bin", std::ios::binary) << std::string(2112 * 3 + 5, '\xFF');
    Write("job.toml", "image = \"odd.bin\"\n");
    const RunResult r = Run("run " + (dir / "job.toml").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not a whole number of 2112-byte pages"), std::string::npos) << r.err;
}

TEST(JobFile, GeneratedImagesCarryNoBadBlockMarks) {
    const sim::NandDescription dev = sim::NandDescription::ThisDevice();
    for (const char* pattern : {"random", "counter", "erased"}) {
        const std::vector<u8> img = nandprog::GenerateImage(dev, 2, pattern, 5);
        ASSERT_EQ(img.size(), 2u * 64u * 2112u);
        bool mainAllFF = true;
        for (u32 page = 0; page < 128; ++page) {
            const u8* p = img.data() + page * 2112;
            for (u32 i = 2048; i < 2112; ++i) ASSERT_EQ(p[i], 0xFF) << pattern << " page " << page;
            for (u32 i = 0; i < 2048; ++i) mainAllFF = mainAllFF && p[i] == 0xFF;
        }
        EXPECT_EQ(mainAllFF, std::string(pattern) == "erased") << pattern;
    }
    EXPECT_EQ(nandprog::GenerateImage(dev, 1, "random", 5), nandprog::GenerateImage(dev, 1, "random", 5));
    EXPECT_NE(nandprog::GenerateImage(dev, 1, "random", 5), nandprog::GenerateImage(dev, 1, "random", 6));
}

TEST_F(NandprogTest, JobFileKeysReachTheJob) {
    Write("job.toml",
          "image = { blocks = 2, pattern = \"counter\" }\n"
          "operations = [\"erase\", \"program\", \"read\"]\n"
          "sockets = [2, 3]\nread_socket = 3\nwindow_blocks = 1\nfpga = \"accelerated\"\n"
          "[features]\n\"Bad block handling type\" = 0x01\n\"Some Name\" = \"text\"\n"
          "[host]\njob = \"program\"\nbyte_order = 1\nblocks = [0, 1]\n"
          "[socket.2]\nbad_blocks = [5, 6]\nbad_block_mark = 0x00FF\nprogram_fail = [{ block = 7, page = 3 }]\n"
          "erase_fail = [9]\nbit_flips = [{ block = 1, page = 2, bits = 3 }]\ndevice_id = 0xB4\nstuck_busy = \"erase\"\n"
          "[socket.4]\nempty = true\n");
    const nandprog::JobFile job = nandprog::LoadJobFile((dir / "job.toml").string());
    const sim::JobSpec& s = job.spec;
    EXPECT_EQ(s.sockets, 0x6) << "host sockets 2 and 3 are indexes 2 and 1";
    EXPECT_EQ(s.readSocket, 1u);
    EXPECT_EQ(s.windowBlocks, 1u);
    EXPECT_TRUE(s.accelerated);
    EXPECT_EQ(s.operations.size(), 3u);
    EXPECT_EQ(s.features.at("Bad block handling type"), 1u);
    EXPECT_EQ(s.stringFeatures.at("Some Name"), "text");
    EXPECT_EQ(*s.jobOperation, static_cast<u32>(JOB_OP_PROGRAM));
    EXPECT_EQ(s.hostFlags.at(HOST_FLAG_BYTE_ORDER), 1);
    EXPECT_EQ(s.programBlocks->second, 1u);
    const sim::NandFaults& f = s.socketSetups[2].faults;
    ASSERT_EQ(f.badBlocks.size(), 2u);
    EXPECT_EQ(f.badBlocks[1].block, 6u);
    EXPECT_EQ(f.badBlocks[1].mark, 0x00FF);
    ASSERT_EQ(f.programFailures.size(), 1u);
    EXPECT_EQ(f.programFailures[0].page, 3u);
    EXPECT_EQ(f.eraseFailures.at(0).block, 9u);
    EXPECT_EQ(f.bitFlips.size(), 3u);
    EXPECT_EQ((*f.idBytes)[1], 0xB4);
    EXPECT_EQ(f.stuckBusy, static_cast<u32>(sim::kStuckOnErase));
    EXPECT_FALSE(s.socketSetups[0].present);
    EXPECT_EQ(s.image.size(), 2u * 64u * 2112u);
}

TEST_F(NandprogTest, SchemesAreListedByIdWithTheirNames) {
    const RunResult r = Run("schemes");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("0x00\tNone\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x01\tSkip Bad Blocks\n"), std::string::npos);
    // Sorted by ID.
    unsigned prev = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const unsigned id = static_cast<unsigned>(std::stoul(line.substr(0, line.find('\t')), nullptr, 16));
        EXPECT_GE(id, prev);
        prev = id;
    }
}

TEST_F(NandprogTest, HelpAndVersion) {
    EXPECT_EQ(Run("--version").status, 0);
    const RunResult h = Run("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("run"), std::string::npos);
    EXPECT_NE(Run("").status, 0);
}

}  // namespace
