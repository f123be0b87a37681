// Whole jobs through the region schemes: the zone skip schemes, the two-partition scheme, the
// boot-area replacement schemes (which refuse this device's page geometry) and the read-back
// scheme. What each device holds afterwards is checked block by block over the whole device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_program_support.h"

namespace {

using namespace progtest;

constexpr u32 kZoneV1 = 0x15;
constexpr u32 kZoneV2 = 0x36;
constexpr u32 kCalbrex = 0xCB;
constexpr u32 kTevNoMap = 0x7F;
constexpr u32 kTevNoMapConfig = 0xA9;
constexpr u32 kReadBack = 0x8C;
const char kFsLength[] = "Calbrex FileSystem Partition Length";
const char kCalbrexWarning[] =
    "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
    "16bit mode.\n";
constexpr u32 kMaster = 2;  // the socket index read-back jobs read
constexpr int kLeftOut = -1;
constexpr int kNoRead = -1;

using PerSocket = std::array<std::vector<u32>, 4>;

std::vector<u32> Blocks(u32 first, u32 count) {
    std::vector<u32> out;
    for (u32 b = first; b < first + count; ++b) out.push_back(b);
    return out;
}

std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void FactoryBad(sim::JobDescription& jobDesc, const PerSocket& bad) {
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : bad[s]) jobDesc.socketSetups[s].faults.badBlocks.push_back(Bad(b));
}

bool Holds(const std::vector<u32>& blocks, u32 b) { return std::find(blocks.begin(), blocks.end(), b) != blocks.end(); }

void WriteBlockRaw(sim::NandDevice& d, u32 block, const std::vector<u8>& bytes) {
    for (u32 p = 0; p < kPagesPerBlock; ++p) d.WritePageRaw(block, p, &bytes[PageOffset(0, p)], kPageBytes);
}

// Spare word 5: where a read-back job's mark descriptor looks for a mark.
constexpr u32 kOtherMarkWord = 5;

// What a master device holds at chip block b before a read-back job: a pattern of its own,
// with no mark where either detection looks (spare words 0 and 5 erased).
std::vector<u8> ChipBlock(u32 b) {
    std::vector<u8> block = PatternImage(1, b + 1);
    for (u32 p = 0; p < kPagesPerBlock; ++p)
        std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(PageOffset(0, p) + kMainBytes + 2 * kOtherMarkWord), 2,
                    0xFF);
    return block;
}

Report ReadReport(u8 mask) { return Report{AlgorithmTypes::READ, mask, 0, 1}; }

// Table cases run on both paths: "<case>_<path>".
template <class Case>
std::string CaseAndPath(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + PathName(std::get<1>(info.param));
}

class RegionJobTest : public ProgramJobTest {
protected:
    // Socket s holds image block first + k at physical block placed[k] and nothing else but its
    // factory bad blocks, which no program reached: every other block of the device is erased.
    void ExpectLayout(u32 s, const std::vector<u8>& image, u32 first, const std::vector<u32>& placed,
                      const std::vector<u32>& bad) {
        std::set<u32> written(bad.begin(), bad.end());
        for (u32 k = 0; k < placed.size(); ++k) {
            EXPECT_TRUE(written.insert(placed[k]).second) << "socket " << s << ": block " << placed[k] << " twice";
            EXPECT_TRUE(Device(s).ReadBlockRaw(placed[k]) == ImageBlock(image, first + k))
                << "socket " << s << ", image block " << first + k << " at physical block " << placed[k];
        }
        const std::vector<u32> programmed = Device(s).ProgrammedBlocks();
        EXPECT_EQ(std::set<u32>(programmed.begin(), programmed.end()), written) << "socket " << s;
        for (u32 b : bad)
            for (u32 p = 0; p < kPagesPerBlock; ++p)
                EXPECT_EQ(Device(s).ProgramCount(b, p), 0u) << "socket " << s << ", bad block " << b << " page " << p;
    }
};

// ---- Program jobs: zone skip and the two-partition scheme -----------------------------------

struct FamilyCase {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> features;
    u32 imageBlocks;
    u32 firstSelected;  // image blocks from here to the image end are selected for programming
    PerSocket bad;
    PerSocket placed;  // the physical block of each selected image block; none on a failed socket
    u8 failed;         // sockets the scheme's power-up check fails
    std::vector<std::string> lines;
    int readSocket;    // the socket read back at the end of the job, or kNoRead
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

const FamilyCase kFamilyCases[] = {
    // Socket 1 scattered bad blocks, some in later zones; socket 2 zone 0 at its limit of 22;
    // socket 3 a later zone at its limit and one bad block in zone 0.
    {"ZoneV1",
     kZoneV1,
     {},
     6,
     0,
     {{{}, {2, 3, 5, 1024, 1030, 8000}, Blocks(1, 22), Join(Blocks(7168, 22), {4})}},
     {{{0, 1, 2, 3, 4, 5}, {0, 1, 4, 6, 7, 8}, {0, 23, 24, 25, 26, 27}, {0, 1, 2, 3, 5, 6}}},
     0,
     {},
     2},
    // Zones at their reserve of 24: zone 0 on socket 2, the last zone on socket 3.
    {"ZoneV2",
     kZoneV2,
     {},
     6,
     0,
     {{{}, {1, 4, 2048}, Blocks(1, 24), Join(Blocks(8168, 24), {3})}},
     {{{0, 1, 2, 3, 4, 5}, {0, 2, 3, 5, 6, 7}, {0, 25, 26, 27, 28, 29}, {0, 1, 2, 4, 5, 6}}},
     0,
     {},
     2},
    // Image blocks 998-1000 are zone 0's last, 1001 and 1002 zone 1's first: bad blocks of one
    // zone never move blocks of the other. Only these are selected; a read, which ignores the
    // selection, would walk the thousand blocks before them, so these jobs end with the verify.
    {"ZoneV1AcrossZones",
     kZoneV1,
     {},
     1003,
     998,
     {{{}, Blocks(100, 22), {1024}, {999, 1025}}},
     {{{998, 999, 1000, 1024, 1025},
       {1020, 1021, 1022, 1024, 1025},
       {998, 999, 1000, 1025, 1026},
       {998, 1000, 1001, 1024, 1026}}},
     0,
     {},
     kNoRead},
    {"ZoneV2AcrossZones",
     kZoneV2,
     {},
     1002,
     997,
     {{{}, Blocks(500, 24), {1023, 1024}, {998}}},
     {{{997, 998, 999, 1024, 1025},
       {1021, 1022, 1023, 1024, 1025},
       {997, 998, 999, 1025, 1026},
       {997, 999, 1000, 1024, 1025}}},
     0,
     {},
     kNoRead},
    // One zone over the limit fails just that socket; a socket at the limit goes on.
    {"ZoneV1ZoneOverItsLimit",
     kZoneV1,
     {},
     6,
     0,
     {{{}, Blocks(3072, 23), Blocks(1, 22), {}}},
     {{{0, 1, 2, 3, 4, 5}, {}, {0, 23, 24, 25, 26, 27}, {0, 1, 2, 3, 4, 5}}},
     0x2,
     {"Too many bad blocks in DUT2 (Zone 3: 23 blks)"},
     2},
    // More bad blocks than a zone's reserve fail a socket only where they push a block the job
    // programs past the zone's end: not with a short image, with the zone's last block selected.
    {"ZoneV2ZoneOverItsReserve",
     kZoneV2,
     {},
     6,
     0,
     {{{}, Blocks(1, 24), Blocks(1, 25), {}}},
     {{{0, 1, 2, 3, 4, 5}, {0, 25, 26, 27, 28, 29}, {0, 26, 27, 28, 29, 30}, {0, 1, 2, 3, 4, 5}}},
     0,
     {},
     2},
    {"ZoneV2ZoneOverItsReserveWhereProgrammed",
     kZoneV2,
     {},
     1001,
     998,
     {{{}, Blocks(500, 24), Blocks(500, 25), {}}},
     {{{998, 999, 1024}, {1022, 1023, 1024}, {}, {998, 999, 1024}}},
     0x4,
     {"Bad blocks push image block 999 past its zone's end on Skt2"},
     kNoRead},
    {"ZoneV2BlockZeroBad",
     kZoneV2,
     {},
     6,
     0,
     {{{}, {5}, {}, {0}}},
     {{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 6}, {0, 1, 2, 3, 4, 5}, {}}},
     0x8,
     {"Block 0 is bad on Skt1"},
     1},
    // Image blocks 0-3 in blocks 0-7, the file system's three from block 8 on; image block 7 lies
    // past the file system and is programmed nowhere. Socket 2 has partition 0 at its spare of 4.
    {"Calbrex",
     kCalbrex,
     {{kFsLength, 3}},
     8,
     0,
     {{{}, {2, 9, 11}, {1, 3, 5, 6}, {8, 9, 10}}},
     {{{0, 1, 2, 3, 8, 9, 10}, {0, 1, 3, 4, 8, 10, 12}, {0, 2, 4, 7, 8, 9, 10}, {0, 1, 2, 3, 11, 12, 13}}},
     0,
     {kCalbrexWarning},
     2},
    {"CalbrexPartitionOverItsSpare",
     kCalbrex,
     {{kFsLength, 3}},
     7,
     0,
     {{Blocks(1, 5), {}, {1, 3, 5, 6}, {}}},
     {{{}, {0, 1, 2, 3, 8, 9, 10}, {0, 2, 4, 7, 8, 9, 10}, {0, 1, 2, 3, 8, 9, 10}}},
     0x1,
     {"Not enough blocks in partition 0 on skt 4 \n", kCalbrexWarning},
     2},
};

class RegionSchemeJobTest : public RegionJobTest, public ::testing::WithParamInterface<std::tuple<FamilyCase, bool>> {};

TEST_P(RegionSchemeJobTest, EachImageBlockSitsWhereTheSchemePutsItOnEverySocket) {
    const FamilyCase& c = std::get<0>(GetParam());
    const std::vector<u8> image = PatternImage(c.imageBlocks);
    sim::JobDescription jobDesc = ProgramJob(image, std::get<1>(GetParam()), c.scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    if (c.readSocket != kNoRead) {
        jobDesc.operations.push_back(sim::JobOp::Read);
        jobDesc.readSocket = static_cast<u32>(c.readSocket);
    }
    jobDesc.windowBlocks = 4;
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    if (c.firstSelected) jobDesc.programBlocks = std::make_pair(c.firstSelected, c.imageBlocks - 1);
    FactoryBad(jobDesc, c.bad);

    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(cycletest::Codes(r), std::vector<int>(jobDesc.operations.size(), RES_OK));
    std::vector<Report> reports;
    for (u32 s = 0; s < 4; ++s)
        if (c.failed & (1u << s)) reports.push_back(ReadReport(static_cast<u8>(1u << s)));
    EXPECT_EQ(Reports(r), reports);
    for (const std::string& line : c.lines) EXPECT_TRUE(Logged(r, line)) << line;
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(r.SocketPassed(s), !(c.failed & (1u << s))) << "socket " << s;
        ExpectLayout(s, image, c.firstSelected, c.placed[s], c.bad[s]);
    }
    // Read goes through the same translation: it gives back what was programmed.
    if (c.readSocket == kNoRead) return;
    ASSERT_EQ(r.readData.size(), image.size());
    for (u32 k = 0; k < c.placed[c.readSocket].size(); ++k)
        EXPECT_TRUE(ImageBlock(r.readData, c.firstSelected + k) == ImageBlock(image, c.firstSelected + k))
            << "read image block " << c.firstSelected + k;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionSchemeJobTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilyCases), ::testing::Bool()),
                         CaseAndPath<FamilyCase>);

// ---- Schemes that refuse this device ---------------------------------------------------------

struct RefusalCase {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> features;
    u32 code;
    const char* text;
    const char* file;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RegionSchemeRefusalTest : public RegionJobTest, public ::testing::WithParamInterface<RefusalCase> {};

// The scheme is built while the algorithm initialises: its error ends the job there, before
// any device is touched, and the module is still destroyed with nothing left behind.
TEST_P(RegionSchemeRefusalTest, JobEndsInInitializeAndTheModuleIsDestroyedCleanly) {
    const RefusalCase& c = GetParam();
    sim::JobDescription jobDesc = ProgramJob(PatternImage(2), false, c.scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    FactoryBad(jobDesc, {{{}, {3}, {}, {}}});
    const sim::JobResult r = Run(jobDesc);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, c.code);
    EXPECT_EQ(r.error->text, c.text);
    EXPECT_EQ(r.error->file, c.file);
    EXPECT_EQ(r.errorStage, "Initialize");
    EXPECT_TRUE(r.operations.empty());
    EXPECT_TRUE(r.failures.empty());
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(Device(s).ProgrammedBlocks(), s == 1 ? std::vector<u32>{3} : std::vector<u32>{}) << "socket " << s;
        EXPECT_EQ(Device(s).EraseCount(0), 0u) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegionSchemeRefusalTest,
    ::testing::Values(
        // 1024-word pages are not in the boot-area geometry table.
        RefusalCase{"TevNoMap", kTevNoMap, {}, ERR_BLOCK_RANGE, "Device with these parameters is not found in table",
                    "..\\BBMgr_TEV_No_Map"},
        RefusalCase{"TevNoMapConfig",
                    kTevNoMapConfig,
                    {{"# of Allowable Bad Blocks in Boot Area", 8}},
                    ERR_BLOCK_RANGE,
                    "Device with these parameters is not found in table",
                    "..\\BBMgr_TEV_No_Map_Config"},
        // The moved mark needs 2048-word pages.
        RefusalCase{"ZoneV1MovedMark", kZoneV1, {{"Bad Block Marker Offset", 1}}, ERR_ALGO_JOB,
                    "Invalid setting for \"BB Marker Offset\"", "..\\BBMgr_1000_Logical_Block_Skip"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Read-back ---------------------------------------------------------------------------------

class ReadBackPathTest : public RegionJobTest, public ::testing::WithParamInterface<bool> {};

// A master programmed through "Skip Bad Blocks" is read back into the image and the image
// verified against the master and two copies. Blocks bad on any socket (1 and 4 on the master,
// 3 on socket 1) are neither read nor compared: socket 1's differing block 4 goes unnoticed,
// while one word changed in a read block fails socket 3 there.
TEST_P(ReadBackPathTest, ProgrammedMasterReadIntoTheImageVerifiesAgainstItsCopies) {
    const bool accelerated = GetParam();
    const PerSocket bad = {{{}, {3}, {1, 4}, {}}};
    const std::vector<u8> programmed = PatternImage(6);
    sim::JobDescription first = ProgramJob(programmed, accelerated);
    first.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    FactoryBad(first, bad);
    const sim::JobResult p = RunClean(first);
    EXPECT_TRUE(p.failures.empty());
    ExpectLayout(kMaster, programmed, 0, {0, 2, 3, 5, 6, 7}, bad[kMaster]);
    std::map<u32, std::vector<u8>> master;
    for (u32 b : Device(kMaster).ProgrammedBlocks())
        if (!Holds(bad[kMaster], b)) master[b] = Device(kMaster).ReadBlockRaw(b);

    // The host's image before the read matches nothing on the devices.
    sim::JobDescription jobDesc = ProgramJob(PatternImage(8, 9), accelerated, kReadBack);
    jobDesc.operations = {sim::JobOp::Read, sim::JobOp::Verify};
    jobDesc.readIntoImage = true;
    jobDesc.readSocket = kMaster;
    FactoryBad(jobDesc, bad);
    std::vector<u8> changed = master.at(5);
    changed[PageOffset(0, 7) + 20] ^= 0x10;
    jobDesc.prepareBoard = [&](sim::Board& board) {
        for (const auto& m : master)
            for (u32 s = 0; s < 4; ++s) {
                if (Holds(bad[s], m.first)) continue;
                WriteBlockRaw(*board.Device(s), m.first, s == 3 && m.first == 5 ? changed : m.second);
            }
        WriteBlockRaw(*board.Device(1), 4, ChipBlock(4));
    };
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(cycletest::Codes(r), (std::vector<int>{RES_OK, RES_OK}));
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(r.failures[0].mask, 0x8);
    EXPECT_EQ(r.failures[0].address >> 12, 5u);
    for (u32 s = 0; s < 3; ++s) EXPECT_TRUE(r.SocketPassed(s)) << "socket " << s;
    // Neither the read nor the verify wrote anything.
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < 8; ++b)
            for (u32 pg = 0; pg < kPagesPerBlock; ++pg)
                EXPECT_EQ(Device(s).ProgramCount(b, pg), 0u) << "socket " << s << " block " << b << " page " << pg;
}

struct ReadBackCase {
    const char* name;
    std::map<std::string, u32> features;
    std::vector<int> source;         // per image block, the chip block read into it, or kLeftOut
    std::vector<std::string> lines;  // among them the one that announces the chip blocks read
    // What the factory wrote into its bad blocks.
    sim::MarkExtent extent = sim::MarkExtent::Spare;
};
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class ReadBackWindowTest : public RegionJobTest, public ::testing::WithParamInterface<std::tuple<ReadBackCase, bool>> {};

// The master (socket 2) holds its own pattern in chip blocks 0-15 and 8184-8191, except its
// factory bad blocks 1 and 12; chip block 6 carries a mark of another kind, 0x0000 in spare
// word 5 of pages 0 and 1, which the default detection does not look at. A block bad on any
// socket is left out of the read (block 0 bad on socket 3 fails nothing), unless bad blocks are
// to be read; image blocks outside the window stay as the window was (erased).
TEST_P(ReadBackWindowTest, ReadWindowHoldsTheMastersChipBlocks) {
    const ReadBackCase& c = std::get<0>(GetParam());
    const PerSocket bad = {{{3}, {}, {1, 12}, {0, 8190}}};
    const std::vector<u32> chips = Join(Blocks(0, 16), Blocks(8184, 8));
    sim::JobDescription jobDesc = ProgramJob(PatternImage(8, 3), std::get<1>(GetParam()), kReadBack);
    jobDesc.operations = {sim::JobOp::Read};
    jobDesc.readSocket = kMaster;
    jobDesc.windowBlocks = 4;
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    FactoryBad(jobDesc, bad);
    for (sim::SocketSetup& s : jobDesc.socketSetups)
        for (sim::FactoryBadBlock& f : s.faults.badBlocks) f.extent = c.extent;
    jobDesc.prepareBoard = [&](sim::Board& board) {
        sim::NandDevice& master = *board.Device(kMaster);
        for (u32 b : chips)
            if (!Holds(bad[kMaster], b)) WriteBlockRaw(master, b, ChipBlock(b));
        for (u32 page : {0u, 1u}) master.WriteWordRaw(6, page, kMainBytes / 2 + kOtherMarkWord, 0x0000);
    };
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(cycletest::Codes(r), std::vector<int>{RES_OK});
    EXPECT_TRUE(r.failures.empty());
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(r.SocketPassed(s)) << "socket " << s;
    for (const std::string& line : c.lines) EXPECT_TRUE(Logged(r, line)) << line;

    ASSERT_EQ(r.readData.size(), c.source.size() * kBlockBytes);
    for (u32 k = 0; k < c.source.size(); ++k) {
        const int chip = c.source[k];
        std::vector<u8> expect(kBlockBytes, 0xFF);
        if (chip != kLeftOut) {
            expect = Device(kMaster).ReadBlockRaw(static_cast<u32>(chip));
            EXPECT_TRUE(expect != std::vector<u8>(kBlockBytes, 0xFF)) << "chip block " << chip << " holds nothing";
        }
        EXPECT_TRUE(ImageBlock(r.readData, k) == expect) << "image block " << k << " from chip block " << chip;
    }
}

std::string WindowLine(u32 first, u32 last) {
    return "Only blocks #" + std::to_string(first) + "th ~ #" + std::to_string(last) +
           "th of the chip will be read and other location of the image file is meaningless\n";
}

const ReadBackCase kReadBackCases[] = {
    // The module's image spans the device: by default every chip block is in the window, and
    // the host's eight-block window gets the first eight.
    {"NoSettings", {}, {kLeftOut, kLeftOut, 2, kLeftOut, 4, 5, 6, 7}, {WindowLine(0, 8191)}},
    // The master's own bad block 1 is read as it stands, mark included.
    {"ReadBadBlocks", {{"BBM RB: Read Bad Blocks", 1}}, {0, 1, 2, 3, 4, 5, 6, 7}, {WindowLine(0, 8191)}},
    {"MovedWindow",
     {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 4}},
     {10, 11, kLeftOut, 13, kLeftOut, kLeftOut, kLeftOut, kLeftOut},
     {WindowLine(10, 13),
      "#10th ~ #13th blocks of the chip will located from 0th ~ #3th blocks of the image file.\n"}},
    {"WindowInPlace",
     {{"BBM RB: Read Chip Blocks From", 2}, {"BBM RB: Total Read Blocks", 3}},
     {kLeftOut, kLeftOut, 2, kLeftOut, 4, kLeftOut, kLeftOut, kLeftOut},
     {WindowLine(2, 4), "#2th ~ #4th blocks of the chip will located at the same location of the image file.\n"}},
    // Six blocks asked for from block 8188 on: the window ends with the device.
    {"MovedWindowClippedAtTheDeviceEnd",
     {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 8188}, {"BBM RB: Total Read Blocks", 6}},
     {8188, 8189, kLeftOut, 8191, kLeftOut, kLeftOut, kLeftOut, kLeftOut},
     {WindowLine(8188, 8191)}},
    // The descriptor puts the detection on spare word 5 alone: chip block 6 is found bad, while
    // factory marks in word 0 alone (blocks 0, 1 and 3) go unseen and those blocks are read;
    // marks in the whole spare area are seen there too.
    {"MarkDescriptor",
     {{"BBM RB: BB Mark Style", BBMARK_WORD_OR}, {"BBM RB: BB Mark Location", kOtherMarkWord}},
     {0, 1, 2, 3, 4, 5, kLeftOut, 7},
     {WindowLine(0, 8191), "BB mark located at #5th of spare area, style is 0x2\n"},
     sim::MarkExtent::Word},
    {"MarkDescriptorSpareMarks",
     {{"BBM RB: BB Mark Style", BBMARK_WORD_OR}, {"BBM RB: BB Mark Location", kOtherMarkWord}},
     {kLeftOut, kLeftOut, 2, kLeftOut, 4, 5, kLeftOut, 7},
     {WindowLine(0, 8191), "BB mark located at #5th of spare area, style is 0x2\n"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackWindowTest,
                         ::testing::Combine(::testing::ValuesIn(kReadBackCases), ::testing::Bool()),
                         CaseAndPath<ReadBackCase>);

INSTANTIATE_TEST_SUITE_P(Paths, ReadBackPathTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
