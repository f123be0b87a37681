// nandprog as a user runs it: job files in, exit status, summary and outputs out.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nandprog_run.h"
#include "tools/nandprog/JobFile.h"

namespace {

namespace fs = std::filesystem;

using nandprogtest::RunResult;
using NandprogTest = nandprogtest::NandprogRunTest;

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
        const RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + (dir / "out").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing runs: " << r.out;
        EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is written";
    }
}

TEST_F(NandprogTest, AnImageMustBeWholePages) {
    std::ofstream(dir / "odd.bin", std::ios::binary) << std::string(2112 * 3 + 5, '\xFF');
    Write("job.toml", "image = \"odd.bin\"\n");
    const RunResult r = Run("run " + (dir / "job.toml").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not a whole number of 2112-byte pages"), std::string::npos) << r.err;
}

TEST_F(NandprogTest, OutputsThatCannotBeWrittenFailTheRun) {
    Write("job.toml", "image = { blocks = 1 }\noperations = []\n[features]\n\"Bad block handling type\" = 0x01\n");
    Write("taken", "a file where the output directory should be");
    const RunResult r = Run("run " + (dir / "job.toml").string() + " --out " + (dir / "taken").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nandprog: --out " + (dir / "taken").string() + ": "), std::string::npos) << r.err;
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
    const sim::JobDescription& s = job.jobDesc;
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
    EXPECT_TRUE(f.bitFlips[2].onlyOnceProgrammed) << "an erased page reads clean";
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

// ---- Whole jobs ------------------------------------------------------------------------------

constexpr u32 kBlockBytes = 64 * 2112;

#define IMAGE "image = \"image.bin\"\n"
#define SKIP "[features]\n\"Bad block handling type\" = 0x01\n"

std::string BlockList(u32 first, u32 last) {
    std::string s;
    for (u32 b = first; b <= last; ++b) s += (s.empty() ? "" : ", ") + std::to_string(b);
    return s;
}
std::string BadBlocksKey(u32 first, u32 last) {
    return "bad_blocks = [" + BlockList(first, last) + "]\n";
}

struct Scenario {
    const char* name;
    std::string job;  // the job file's text, or "@" and a job file of the source tree
    int status;
    // Each host socket's summary line after "socket N: "; report.json must tell the same.
    std::array<std::string, 4> sockets;
    std::vector<std::string> events = {};  // each is part of some event-log line
    std::string err = "";                  // part of stderr; empty: stderr stays empty
    bool reads = false;                    // the job reads: read.bin holds the image
    bool dumps = false;                    // every socket passes: check each dump
    u32 emptySocket = 0;                   // the host socket without a device: nothing to dump
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// What a summary line says, taken apart: "not in the job", or PASS/FAIL, "bad blocks: -" (the
// scan listed none) or "bad blocks: N[ found, M listed][ (b, ...)]", then "  failed: OP block B
// page P" for the first failure.
struct SocketLine {
    bool active = true;
    bool passed = false;
    bool listed = false;
    std::vector<u32> bad;
    std::string op;
    u32 address = 0;
};

SocketLine Parse(const std::string& line) {
    SocketLine k;
    if (line == "not in the job") {
        k.active = false;
        return k;
    }
    k.passed = line.compare(0, 4, "PASS") == 0;
    const size_t bad = line.find("bad blocks: ");
    k.listed = line.compare(bad + 12, 1, "-") != 0;
    const size_t open = line.find('(', bad);
    if (open != std::string::npos) {
        std::istringstream list(line.substr(open + 1, line.find(')', open) - open - 1));
        for (std::string b; std::getline(list, b, ',');) k.bad.push_back(static_cast<u32>(std::stoul(b)));
    }
    const size_t failed = line.find("failed: ");
    if (failed != std::string::npos) {
        char op[32] = "";
        unsigned block = 0, page = 0;
        EXPECT_EQ(std::sscanf(line.c_str() + failed, "failed: %31s block %u page %u", op, &block, &page), 3) << line;
        k.op = op;
        k.address = block << 12 | page;
    }
    return k;
}

std::set<std::string> Keys(const nlohmann::json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

const std::string kGood = "PASS  bad blocks: 0";  // a good device without bad blocks

const Scenario kScenarios[] = {
    {"good_devices_two_sockets_and_a_read",
     IMAGE "operations = [\"id_check\", \"erase\", \"blank_check\", \"program\", \"verify\", \"read\"]\n"
           "sockets = [2, 3]\nread_socket = 3\n" SKIP,
     0, {"not in the job", kGood, kGood, "not in the job"}, {}, "", true, true},
    {"bad_blocks_per_socket",
     IMAGE SKIP "[socket.1]\nbad_blocks = [1]\n[socket.2]\nbad_blocks = [2, 3]\n[socket.3]\n" + BadBlocksKey(1000, 1030) +
         "[socket.4]\nbad_blocks = [1, 4000]\nbad_block_mark = 0x00FF\n",
     0,
     // Socket 3's listing is longer than one event-log line: it comes in pieces.
     {"PASS  bad blocks: 1 (1)", "PASS  bad blocks: 2 (2, 3)", "PASS  bad blocks: 31 (" + BlockList(1000, 1030) + ")",
      "PASS  bad blocks: 2 (1, 4000)"},
     {}, "", false, true},
    // A page's status is read before the next page is programmed, so a failure is reported
    // under the next page; the pass's closing status check reports address 0.
    {"program_fail", IMAGE SKIP "[socket.2]\nprogram_fail = [{ block = 1, page = 17 }]\n", 1,
     {kGood, "FAIL  bad blocks: 0  failed: program block 1 page 18", kGood, kGood}},
    {"program_fail_on_the_last_page", IMAGE SKIP "[socket.3]\nprogram_fail = [{ block = 1, page = 63 }]\n", 1,
     {kGood, kGood, "FAIL  bad blocks: 0  failed: program block 0 page 0", kGood}},
    {"erase_fail", IMAGE SKIP "[socket.3]\nerase_fail = [1]\n", 1,
     {kGood, kGood, "FAIL  bad blocks: 0  failed: erase block 1 page 0", kGood}},
    // Three flipped bits exceed an allowance of two, two stay within it; the flips show only
    // once the pages are programmed, so the blank check passes.
    {"bit_flips_beyond_the_allowance",
     IMAGE SKIP "\"Error bits allowed in one page\" = 2\n[socket.1]\nbit_flips = [{ block = 0, page = 7, bits = 3 }]\n"
                "[socket.4]\nbit_flips = [{ block = 1, page = 0, bits = 2 }]\n",
     1, {"FAIL  bad blocks: 0  failed: verify block 0 page 7", kGood, kGood, kGood},
     {"Dut#3 found ErrorBits#3 till byte#74 (in one page), block=#0, page=#7"}},
    // A program failure is found when the next page starts and named by it, on both FPGA kinds;
    // a verify failure names the page that failed.
    {"faults_on_the_sequencer_path",
     IMAGE "fpga = \"accelerated\"\n" SKIP "[socket.1]\nprogram_fail = [{ block = 1, page = 5 }]\n"
                                           "[socket.3]\nbit_flips = [{ block = 0, page = 7, bits = 1 }]\n",
     1, {"FAIL  bad blocks: 0  failed: program block 1 page 6", kGood, "FAIL  bad blocks: 0  failed: verify block 0 page 7",
         kGood}},
    {"device_id_wrong", IMAGE SKIP "[socket.2]\ndevice_id = 0xB4\n", 1,
     {kGood, "FAIL  bad blocks: -  failed: id_check block 0 page 0", kGood, kGood},
     {"StdNand::IDCheckLoop(): failed on socket(s): 2, "}},
    {"empty_socket", IMAGE SKIP "[socket.4]\nempty = true\n", 1,
     {kGood, kGood, kGood, "FAIL  bad blocks: -  failed: id_check block 0 page 0"},
     {}, "", false, false, 4},
    // The scan reports a read time-out at the mark word's column (1024) of page 0.
    {"stuck_busy_on_read", IMAGE SKIP "[socket.2]\nstuck_busy = \"read\"\n", 1,
     {kGood, "FAIL  bad blocks: -  failed: read block 0 page 1024", kGood, kGood}},
    {"stuck_busy_on_program", IMAGE SKIP "[socket.2]\nstuck_busy = \"program\"\n", 1,
     {kGood, "FAIL  bad blocks: 0  failed: program block 0 page 1", kGood, kGood}},
    {"stuck_busy_on_erase", IMAGE SKIP "[socket.2]\nstuck_busy = \"erase\"\n", 1,
     {kGood, "FAIL  bad blocks: 0  failed: erase block 0 page 0", kGood, kGood}},
    {"stuck_busy_on_reset", IMAGE SKIP "[socket.2]\nstuck_busy = \"reset\"\n", 1,
     {kGood, "FAIL  bad blocks: -  failed: read block 0 page 0", kGood, kGood}},
    {"more_bad_blocks_than_allowed", IMAGE SKIP "\"BB: max allowed\" = 3\n[socket.3]\n" + BadBlocksKey(10, 14), 1,
     {kGood, kGood, "FAIL  bad blocks: 5 found, 4 listed (10, 11, 12, 13)  failed: read block 0 page 0",
      kGood},
     {"To many bad blocks on Skt3, need:5 blocks"}},
    {"unknown_scheme_id", IMAGE "[features]\n\"Bad block handling type\" = 0x02\n", 2,
     {"FAIL  bad blocks: -", "FAIL  bad blocks: -", "FAIL  bad blocks: -", "FAIL  bad blocks: -"}, {},
     "nandprog: module error 553 in Initialize at ..\\BadBlockMgr line 200: Unsupported Bad block handling type ID=0x 2\n"},
    {"missing_scheme", IMAGE, 2, {"FAIL  bad blocks: -", "FAIL  bad blocks: -", "FAIL  bad blocks: -", "FAIL  bad blocks: -"}, {},
     "nandprog: module error 553 in Initialize at ..\\BadBlockMgr line 190: Missing parameter: Bad block handling type\n"},
    {"demo", "@examples/demo.toml", 0,
     {"PASS  bad blocks: 1 (3)", "PASS  bad blocks: 2 (16, 17)", kGood, "PASS  bad blocks: 3 (1, 30, 4000)"}, {}, "",
     false, true},
    {"failures_example", "@examples/failures.toml", 1,
     {"FAIL  bad blocks: 0  failed: program block 2 page 18", "FAIL  bad blocks: 0  failed: erase block 5 page 0",
      "FAIL  bad blocks: 0  failed: verify block 3 page 9", "PASS  bad blocks: 1 (2)"},
     {"Dut#1 found ErrorBits#3"}},
};

class WholeJobTest : public NandprogTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(WholeJobTest, SummaryReportAndDumpsTellWhatHappened) {
    const Scenario& c = GetParam();
    fs::path job = dir / "job.toml";
    if (c.job[0] == '@')
        job = fs::path(NANDPROG_SOURCE_DIR) / c.job.substr(1);
    else
        Write("job.toml", c.job);
    // Words of distinct high and low bytes, so a swapped byte pair shows; mark words 0xFFFF.
    std::vector<u8> image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), 2, "random", 11);
    if (c.job[0] == '@')
        image = nandprog::LoadJobFile(job.string()).jobDesc.image;
    else
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    const fs::path out = dir / "out";
    const RunResult r = Run("run " + job.string() + " --out " + out.string());
    ASSERT_EQ(r.status, c.status) << r.out << r.err;
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }

    const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
    EXPECT_EQ(Keys(rep), (std::set<std::string>{"scheme", "operations", "error", "sockets", "event_log"}));
    EXPECT_EQ(Keys(rep["scheme"]), (std::set<std::string>{"id", "name"}));
    for (const auto& op : rep["operations"]) EXPECT_EQ(Keys(op), (std::set<std::string>{"name", "result"}));
    if (c.status == 2) {
        const auto& e = rep["error"];
        ASSERT_EQ(Keys(e), (std::set<std::string>{"code", "line", "file", "text"}));
        EXPECT_NE(r.err.find("module error " + std::to_string(e["code"].get<int>()) + " in Initialize at " +
                             e["file"].get<std::string>() + " line " + std::to_string(e["line"].get<int>()) + ": " +
                             e["text"].get<std::string>() + "\n"),
                  std::string::npos)
            << r.err;
    } else {
        EXPECT_TRUE(rep["error"].is_null());
    }

    ASSERT_EQ(rep["sockets"].size(), 4u);
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        const std::string& line = c.sockets[n - 1];
        EXPECT_NE(r.out.find("socket " + std::to_string(n) + ": " + line + "\n"), std::string::npos) << r.out;
        const SocketLine want = Parse(line);
        const auto& k = rep["sockets"][n - 1];
        EXPECT_EQ(Keys(k), (std::set<std::string>{"socket", "index", "active", "passed", "bad_blocks", "failures"}));
        EXPECT_EQ(k["socket"], n);
        EXPECT_EQ(k["index"], 4 - n);
        EXPECT_EQ(k["active"], want.active);
        EXPECT_EQ(k["passed"], want.passed);
        if (want.listed) {
            EXPECT_EQ(k["bad_blocks"].get<std::vector<u32>>(), want.bad);
        } else {
            EXPECT_TRUE(k["bad_blocks"].is_null()) << k["bad_blocks"];
        }
        if (want.op.empty()) {
            EXPECT_TRUE(k["failures"].empty()) << k["failures"];
        } else {
            ASSERT_FALSE(k["failures"].empty());
            EXPECT_EQ(Keys(k["failures"][0]), (std::set<std::string>{"op", "address", "data"}));
            EXPECT_EQ(k["failures"][0]["op"], want.op);
            EXPECT_EQ(k["failures"][0]["address"], want.address);
        }
        const fs::path sock = out / ("socket" + std::to_string(n));
        EXPECT_EQ(fs::exists(sock), want.active && n != c.emptySocket);
        if (!c.dumps || !want.active) continue;
        // Image block i lands on the socket's i-th good block; a bad block holds its marks only.
        std::set<std::string> expected, found;
        u32 phys = 0;
        for (u32 b = 0; b < image.size() / kBlockBytes; ++b, ++phys) {
            while (std::find(want.bad.begin(), want.bad.end(), phys) != want.bad.end()) ++phys;
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", phys);
            expected.insert(name);
            const std::vector<u8> block(image.begin() + static_cast<std::ptrdiff_t>(b) * kBlockBytes,
                                        image.begin() + static_cast<std::ptrdiff_t>(b + 1) * kBlockBytes);
            EXPECT_TRUE(FileBytes(sock / name) == block) << name << " holds image block " << b;
        }
        for (u32 bad : want.bad) {
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", bad);
            expected.insert(name);
            const std::vector<u8> bytes = FileBytes(sock / name);
            ASSERT_EQ(bytes.size(), kBlockBytes) << name;
            for (u32 page = 0; page < 64; ++page) {
                const u8* p = bytes.data() + page * 2112;
                EXPECT_EQ(std::count(p, p + 2048, 0xFF), 2048) << name << " page " << page << " was programmed";
                if (page < 2) {
                    EXPECT_NE(p[2048] << 8 | p[2049], 0xFFFF) << name << " lost its mark";
                }
            }
        }
        for (const auto& e : fs::directory_iterator(sock)) found.insert(e.path().filename().string());
        EXPECT_EQ(found, expected);
    }

    // events.log: each entry on its own line, without the line break some entries end with.
    std::istringstream events(Slurp(out / "events.log"));
    std::vector<std::string> lines, entries;
    for (std::string l; std::getline(events, l);) lines.push_back(l);
    for (std::string e : rep["event_log"].get<std::vector<std::string>>()) {
        if (!e.empty() && e.back() == '\n') e.pop_back();
        entries.push_back(e);
    }
    EXPECT_EQ(lines, entries);
    for (const std::string& want : c.events)
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const std::string& e) { return e.find(want) != std::string::npos; }))
            << "no event-log line holds \"" << want << "\"";

    EXPECT_EQ(fs::exists(out / "read.bin"), c.reads);
    if (c.reads) {
        EXPECT_TRUE(FileBytes(out / "read.bin") == image) << "read.bin holds the read socket's image";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WholeJobTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
