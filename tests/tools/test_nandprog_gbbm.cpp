// A job per GBBM-family scheme through the nandprog binary, as a user runs it: the job file in;
// the exit status, report.json and the dumped blocks of every socket out. The dumps are checked
// for what the target reads: image blocks where the layout puts them, the control blocks'
// headers and maps, and nothing else written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "byteorder.h"
#include "sim/nand/NandDescription.h"
#include "tools/nandprog/JobFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;
constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;

// A file that is missing or cannot be opened gives an empty vector, not an error, so callers see
// it as a size or content mismatch.
Bytes FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes swapped in pairs: what the target's byte stream looks like in a dump on a 16-bit bus
// with the host's default byte order (flag 8 = 0).
Bytes Swapped(const char* text, size_t n) {
    // "ULOCKPCH" becomes "LUCOPKHC". With an odd length the last byte has no partner and stays
    // where it is.
    Bytes b(text, text + n);
    for (size_t k = 0; k + 1 < n; k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

// A control sector's expected start: its bytes (the target's stream), at a page of a block.
struct ControlField {
    // Only as many bytes as stream holds are compared, from the first byte of the page; what
    // follows them in the page is not looked at.
    u32 block;
    u32 page;
    Bytes stream;  // swapped in pairs before comparing
};

// What one socket must report and dump. Blocks in imageAt are compared whole, control blocks only
// at their listed fields, and otherBlocks only by the presence of their file. A block in none of
// these lists, nor in bad, must not be dumped.
struct SocketWant {
    bool passed;
    std::vector<u32> bad;
    std::map<u32, u32> imageAt;  // physical block -> image block it holds
    std::vector<ControlField> control;
    std::set<u32> otherBlocks;  // further blocks that hold data (control pages)
};

// One job and its outcome. Each string in events must equal a whole entry of the report's event
// log, not just part of one. The sockets array starts at host socket 1, so index 2 is [socket.3]
// in the job text.
struct ToolCase {
    const char* name;
    std::string job;  // the job file, with the image written beside it as image.bin
    u32 imageBlocks;
    int status;
    std::vector<std::string> events;
    std::array<SocketWant, 4> sockets;  // by host socket number 1-4
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Builds 20 bytes: eight signature characters without a terminator, 01 00, the block number with
// its low byte first, and eight zeros. Block 8177 (0x1FF1) gives F1 1F, which Swapped then turns
// into 1F F1 for the dump. The signature must have at least eight characters.
Bytes HeaderStream(const char* signature, u32 block) {
    Bytes b(signature, signature + 8);
    b.push_back(0x01);
    b.push_back(0x00);
    b.push_back(static_cast<u8>(block));
    b.push_back(static_cast<u8>(block >> 8));
    for (int k = 0; k < 8; ++k) b.push_back(0x00);
    return b;
}

// Each entry is a {bad block, replacement} pair of physical blocks, stored as two 16-bit numbers,
// low byte first, the replacement counted from rba. {8140, 8179} with rba 8176 gives CC 1F 03 00.
// A replacement below rba would wrap around. Without entries only the four leading bytes are left
// to compare.
Bytes MapStream(const std::vector<std::pair<u32, u32>>& entries, u32 rba) {
    Bytes b = {0xFE, 0xFC, 0x01, 0x00};
    for (const auto& e : entries) {
        const u32 r = e.second - rba;
        for (u32 v : {e.first & 0xFFu, e.first >> 8, r & 0xFFu, r >> 8}) b.push_back(static_cast<u8>(v));
    }
    return b;
}

// Maps physical blocks to image blocks counted from 0, the direction imageAt needs, while moved
// goes from the usual physical block to its replacement. Identity(8100, 76, {{8105, 8190}}) puts
// image block 5 at 8190 and has no key 8105, so a dump of 8105 is then expected only through the
// bad list.
std::map<u32, u32> Identity(u32 from, u32 count, std::map<u32, u32> moved = {}) {
    std::map<u32, u32> out;
    for (u32 b = 0; b < count; ++b) {
        const auto it = moved.find(from + b);
        out[it == moved.end() ? from + b : it->second] = b;
    }
    return out;
}

// The user area is blocks 8100 to 8175, 76 in all, and the RBA is 8176 to 8191, up to the device's
// end. Bad blocks from 8130 on belong in the ULOCKPCH map and those below it in the LOCKPCHD map.
// The text continues a [features] table, so it has to stand before any [socket.N] header.
const char kGbbmLayout[] = R"(
"UBA area: Start block" = 8100
"RBA area: Start block" = 8176
"RBA area: Number of blocks" = 16
"Unlocked area: Start block" = 8130
)";

std::vector<ToolCase> Cases() {
    std::vector<ToolCase> v;
    {
        // Host socket 3 (index 1): a locked, an unlocked and an RBA bad block; host socket 1
        // (index 3): 14 bad blocks, one past the 13 the RBA allows.
        ToolCase c{"GBBM2",
                   std::string(R"(image = "image.bin"
operations = ["erase", "blank_check", "program", "verify"]
[features]
"Bad block handling type" = 0x21
"OS: Start block" = 0
"OS: Number of blocks" = 0
)") + kGbbmLayout + R"(
[socket.1]
bad_blocks = [8131, 8132, 8133, 8134, 8135, 8136, 8137, 8138, 8139, 8140, 8141, 8142, 8143, 8144]
[socket.3]
bad_blocks = [8105, 8140, 8177]
)",
                   79,
                   1,
                   {"To many bad blocks on Skt1, need:15 blocks", "m_UnlockedAreaStartBlk=8130"},
                   {}};
        // Nothing of the image or the control blocks may reach the refused socket: the 14 factory
        // bad blocks are the only files its dump may hold.
        c.sockets[0] = {
            false, {8131, 8132, 8133, 8134, 8135, 8136, 8137, 8138, 8139, 8140, 8141, 8142, 8143, 8144}, {}, {}, {}};
        // The header in 8176 names 8177, but 8177 is in no list here, so a dump file for it would
        // fail the test. The LOCKPCHD header in 8191 names its own block. Image blocks 76 to 78
        // are not expected at a place of their own.
        const SocketWant clean{true,
                               {},
                               Identity(8100, 76),
                               {{8176, 0, HeaderStream("ULOCKPCH", 8177)},
                                {8176, 1, MapStream({}, 8176)},
                                {8191, 0, HeaderStream("LOCKPCHD", 8191)},
                                {8191, 1, MapStream({}, 8176)}},
                               {}};
        c.sockets[1] = clean;
        c.sockets[3] = clean;
        // 8105 takes 8190 from the top; UPCB#2 steps over the bad 8177 to 8178, so 8140 takes
        // 8179.
        c.sockets[2] = {true,
                        {8105, 8140, 8177},
                        Identity(8100, 76, {{8105, 8190}, {8140, 8179}}),
                        {{8176, 0, HeaderStream("ULOCKPCH", 8178)},
                         {8176, 1, MapStream({{8140, 8179}}, 8176)},
                         {8191, 0, HeaderStream("LOCKPCHD", 8191)},
                         {8191, 1, MapStream({{8105, 8190}}, 8176)}},
                        {}};
        v.push_back(c);
    }
    {
        // UPCB#2 names UPCB#1; host socket 3's unlocked bad block takes the block above them.
        ToolCase c{"GBBM2_UPCB",
                   std::string(R"(image = "image.bin"
operations = ["erase", "blank_check", "program", "verify"]
[features]
"Bad block handling type" = 0x1C
"OS: Start block" = 0
"OS: Number of blocks" = 0
"LPCB location in image file" = 2
)") + kGbbmLayout + R"(
[socket.3]
bad_blocks = [8140]
)",
                   79,
                   0,
                   {"m_LPCB_Location=2, Last block of device image (DLL handle)"},
                   {}};
        // The two ULOCKPCH headers point at each other, 8176 to 8177 and back. The map is checked
        // in 8177 only, and for 8191 just the header. The order of the fields matters, since host
        // socket 3's case replaces the map by its index.
        const SocketWant clean{true,
                               {},
                               Identity(8100, 76),
                               {{8176, 0, HeaderStream("ULOCKPCH", 8177)},
                                {8177, 0, HeaderStream("ULOCKPCH", 8176)},
                                {8177, 1, MapStream({}, 8176)},
                                {8191, 0, HeaderStream("LOCKPCHD", 8191)}},
                               {}};
        c.sockets = {clean, clean, clean, clean};
        c.sockets[2].bad = {8140};
        // With 8176 and 8177 taken by control blocks, 8140 goes to 8178, which the map stores as
        // 2, its distance from 8176. The sockets share clean, so only the bad list, this placement
        // and the map entry differ.
        c.sockets[2].imageAt = Identity(8100, 76, {{8140, 8178}});
        c.sockets[2].control[2] = {8177, 1, MapStream({{8140, 8178}}, 8176)};
        v.push_back(c);
    }
    // The v2.2 forms: host socket 2's locked bad block takes the block below LPCB#2.
    for (const auto& form : {std::pair<const char*, const char*>{"GBBM22_KLR", "0x5F"}, {"GBBM22_KVOR", "0x70"}}) {
        // Both forms run the same job and expect the same layout; only the scheme number and the
        // case name differ.
        ToolCase c{form.first,
                   std::string(R"(image = "image.bin"
operations = ["erase", "blank_check", "program", "verify"]
[features]
"Bad block handling type" = )") +
                       form.second + R"(
"NumOfPartEntry" = 1
"Partition 1 ID" = 1
"Partition 1 Attribute" = 0
"Partition 1 Start" = 0
"Partition 1 Length" = 100
"EPIAID" = 1
"EPIASize" = 2
"EPIAInf1" = "KLR"
)" + kGbbmLayout + R"(
[socket.2]
bad_blocks = [8110]
)",
                   82,
                   0,
                   {"m_usUBAStartNo=8100"},
                   {}};
        // Here the unlocked control block is 8178, naming 8179, and the LOCKPCHD header in 8191
        // names 8190 instead of itself. Both neighbours are only named: neither may appear in a
        // clean socket's dump.
        const SocketWant clean{true,
                               {},
                               Identity(8100, 76),
                               {{8178, 0, HeaderStream("ULOCKPCH", 8179)},
                                {8178, 1, MapStream({}, 8176)},
                                {8191, 0, HeaderStream("LOCKPCHD", 8190)},
                                {8191, 1, MapStream({}, 8176)}},
                               {}};
        c.sockets = {clean, clean, clean, clean};
        c.sockets[1].bad = {8110};
        // 8110 lies below 8130, so its entry goes into the LOCKPCHD map, field 3, and its
        // replacement is taken from the top. 8191 and 8190 are spoken for, which leaves 8189,
        // stored as 13.
        c.sockets[1].imageAt = Identity(8100, 76, {{8110, 8189}});
        c.sockets[1].control[3] = {8191, 1, MapStream({{8110, 8189}}, 8176)};
        v.push_back(c);
    }
    {
        // The PIA form's LPCB header names LPCB#1.
        ToolCase c{"GBBM2_PIA",
                   std::string(R"(image = "image.bin"
operations = ["erase", "blank_check", "program", "verify"]
[features]
"Bad block handling type" = 0x4D
"Partition Table Format start size" = 0
"Partition 1 ID" = 1
"Partition 1 Attribute" = 0
"Partition 1 Start" = 0
"Partition 1 Length" = 100
)") + kGbbmLayout + R"(
[socket.4]
bad_blocks = [8150]
)",
                   82,
                   0,
                   {"Partition info number is 1 \n"},
                   {}};
        const SocketWant clean{true,
                               {},
                               Identity(8100, 76),
                               {{8178, 0, HeaderStream("ULOCKPCH", 8179)},
                                {8178, 1, MapStream({}, 8176)},
                                {8191, 0, HeaderStream("LOCKPCHD", 8191)}},
                               {}};
        c.sockets = {clean, clean, clean, clean};
        c.sockets[3].bad = {8150};
        // 8150 is an unlocked block, so it is replaced from the low end, above 8178 and 8179, and
        // the entry goes into the ULOCKPCH map, field 1. 8180 is stored as 4.
        c.sockets[3].imageAt = Identity(8100, 76, {{8150, 8180}});
        c.sockets[3].control[1] = {8178, 1, MapStream({{8150, 8180}}, 8176)};
        v.push_back(c);
    }
    {
        // XSR: four boot blocks skip host socket 1's bad block 2; the user area runs to the RBA.
        ToolCase c{
            "XSR", R"(image = "image.bin"
operations = ["erase", "blank_check", "program", "verify"]
[features]
"Bad block handling type" = 0xAC
"RBA area: Start block" = 80
"RBA area: Number of blocks" = 8112
"Unlocked area: Start block" = 40
"BootCode SizeBlock" = 4
"Partition Table Format start size" = 0
"Partition 1 ID" = 1
"Partition 1 Attribute" = 0
"Partition 1 Start" = 0
"Partition 1 Length" = 8
[socket.1]
bad_blocks = [2]
)", 86, 0, {"m_usRBAStartNo=80, m_usRBABlkAmount=8112 m_dwBootLoaderBlks = 4"},
            {}};
        // Logical block b on physical block b, but for the skipped boot blocks.
        std::map<u32, u32> image;
        // Physical blocks 4 to 7 stay without a dump file on a clean socket: the boot range is
        // eight blocks long but holds four, and image blocks 4 to 7 are not expected anywhere.
        for (u32 b = 0; b < 80; ++b)
            if (b < 4 || b >= 8) image[b] = b;
        const SocketWant clean{true,
                               {},
                               image,
                               {{82, 0, HeaderStream("ULOCKPCH", 83)},
                                {82, 1, MapStream({}, 80)},
                                {8191, 0, HeaderStream("LOCKPCHD", 8190)},
                                {8191, 1, MapStream({}, 80)}},
                               {}};
        c.sockets = {clean, clean, clean, clean};
        c.sockets[0].bad = {2};
        // Skipping bad block 2 shifts the rest of the boot code up by one: image block 2 to
        // physical block 3 and image block 3 to 4. The control fields stay as on a clean socket,
        // as no map entry is expected for a skipped boot block.
        c.sockets[0].imageAt.erase(2);
        c.sockets[0].imageAt[3] = 2;
        c.sockets[0].imageAt[4] = 3;
        v.push_back(c);
    }
    return v;
}

// The NANDPROG environment variable, when set, replaces the binary of the build directory, so the
// same tests can run against another build.
std::string Program() {
    const char* env = std::getenv("NANDPROG");
    return env ? env : std::string(NANDPROG_BINARY_DIR) + "/nandprog";
}

TEST(NandprogGbbm, TheSchemesAreListed) {
    // The process number keeps test processes that run at the same time from writing to one file.
    const fs::path out = fs::temp_directory_path() / ("nandprog-gbbm-schemes-" + std::to_string(::getpid()));
    ASSERT_EQ(std::system((Program() + " schemes >" + out.string()).c_str()), 0);
    const Bytes text = FileBytes(out);
    fs::remove(out);
    const std::string listed(text.begin(), text.end());
    for (const char* line :
         {"0x1C\tSamsung GBBM2_UPCB\n", "0x21\tSamsung GBBM2\n", "0x4D\tSamsung GBBM2.2 For PIA File\n",
          "0x5F\tGBBM v2.2 for KLR Image Format\n", "0x70\tKVOR GBBM v2.2\n", "0xAC\tXSR with UVO solution\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line;
}

// Each job on both FPGA kinds: "<case>Standard", "<case>Sequencer".
class NandprogGbbmTest : public ::testing::TestWithParam<std::tuple<ToolCase, bool>> {
protected:
    // The directory name carries the process number, the case and the FPGA kind, so parallel tests
    // do not share files. Leftovers are removed first, because a stale dump would count as a block
    // found.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nandprog-gbbm-" + std::to_string(::getpid()) + "-" +
                                           std::get<0>(GetParam()).name + (std::get<1>(GetParam()) ? "-seq" : ""));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(NandprogGbbmTest, TheDumpsHoldTheLayoutTheTargetReads) {
    const ToolCase& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    const Bytes image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), c.imageBlocks, "random", 25);
    // The temporary streams here and below are closed at the end of their statements, so both
    // files are complete before the tool starts.
    std::ofstream(dir / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The fpga key has to come first: the job text ends inside a table, and a key appended there
    // would belong to that table. The standard run leaves the key out.
    std::ofstream(dir / "job.toml") << (accelerated ? "fpga = \"accelerated\"\n" : "") << c.job;
    const fs::path out = dir / "out";
    const std::string cmd = Program() + " run " + (dir / "job.toml").string() + " --out " + out.string() + " >" +
                            (dir / "stdout.txt").string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it must be known to be a normal
    // exit before WEXITSTATUS means anything.
    ASSERT_TRUE(WIFEXITED(rc));
    const Bytes said = FileBytes(dir / "stdout.txt");
    ASSERT_EQ(WEXITSTATUS(rc), c.status) << std::string(said.begin(), said.end());

    const nlohmann::json rep = nlohmann::json::parse(FileBytes(out / "report.json"));
    // This must hold for the GBBM2 case too, which exits with 1: a socket that fails is not an
    // error of the job.
    EXPECT_TRUE(rep["error"].is_null());
    const std::vector<std::string> events = rep["event_log"].get<std::vector<std::string>>();
    for (const std::string& e : c.events) EXPECT_NE(std::find(events.begin(), events.end(), e), events.end()) << e;
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        const SocketWant& want = c.sockets[n - 1];
        const auto& k = rep["sockets"][n - 1];
        EXPECT_EQ(k["passed"], want.passed);
        // Reading a JSON null as a vector would throw, so the check stops the test first. The
        // lists are then compared in order, which is why the cases give their bad blocks
        // ascending.
        ASSERT_FALSE(k["bad_blocks"].is_null());
        EXPECT_EQ(k["bad_blocks"].get<std::vector<u32>>(), want.bad);
        const fs::path sock = out / ("socket" + std::to_string(n));
        std::set<std::string> expected, found;
        // Pads the number to four digits, as in block-0002.bin for block 2, to match the names of
        // the dump files.
        auto name = [](u32 b) {
            char s[32];
            std::snprintf(s, sizeof s, "block-%04u.bin", b);
            return std::string(s);
        };
        for (u32 b : want.bad) expected.insert(name(b));
        for (const auto& at : want.imageAt) {
            expected.insert(name(at.first));
            const Bytes block(image.begin() + static_cast<std::ptrdiff_t>(at.second) * kBlockBytes,
                              image.begin() + static_cast<std::ptrdiff_t>(at.second + 1) * kBlockBytes);
            EXPECT_TRUE(FileBytes(sock / name(at.first)) == block) << name(at.first) << ": image block " << at.second;
        }
        for (const ControlField& f : want.control) {
            // A block with both a header and a map is inserted twice, which the set reduces to one
            // file.
            expected.insert(name(f.block));
            const Bytes got = FileBytes(sock / name(f.block));
            // The size must be right before the comparison below, since std::equal would read past
            // the end of a short dump, or of the empty vector a missing file gives.
            ASSERT_EQ(got.size(), kBlockBytes) << name(f.block);
            const Bytes field = Swapped(reinterpret_cast<const char*>(f.stream.data()), f.stream.size());
            EXPECT_TRUE(std::equal(field.begin(), field.end(), got.begin() + f.page * kPageBytes))
                << name(f.block) << " page " << f.page;
        }
        for (u32 b : want.otherBlocks) expected.insert(name(b));
        // directory_iterator throws on a directory that does not exist; without one, found stays
        // empty and the comparison decides.
        if (fs::exists(sock))
            for (const auto& e : fs::directory_iterator(sock)) found.insert(e.path().filename().string());
        EXPECT_EQ(found, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, NandprogGbbmTest, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Sequencer" : "Standard");
                         });

}  // namespace
