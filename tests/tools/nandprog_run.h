// Running the nandprog binary from a test: a scratch directory per test, job files and images
// written into it, the exit status and both output streams, and the --out files read back.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "basetypes.h"

namespace nandprogtest {

namespace fs = std::filesystem;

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

    fs::path dir;
};

}  // namespace nandprogtest
