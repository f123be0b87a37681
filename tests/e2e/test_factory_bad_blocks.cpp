// Factory bad blocks as devices ship them meet each scheme's own mark rule: how much of the
// block the factory wrote, and whether the block still erases or programs.
#include <gtest/gtest.h>

#include "e2e/test_program_support.h"
#include "support/FactoryBadBlocks.h"

namespace {

using namespace progtest;

const sim::NandDescription kDevice = sim::NandDescription::ThisDevice();

sim::FactoryBadBlock BadOf(u32 block, sim::MarkExtent extent, bool erases = false, bool programs = false) {
    sim::FactoryBadBlock b = Bad(block);
    b.extent = extent;
    b.erasable = erases;
    b.programmable = programs;
    return b;
}

const char* ExtentName(sim::MarkExtent e) {
    switch (e) {
    case sim::MarkExtent::Word: return "Word";
    case sim::MarkExtent::Spare: return "Spare";
    case sim::MarkExtent::Block: return "Block";
    }
    return "?";
}

// ---- Schemes whose mark table ANDs several spare words ---------------------------------------

struct AndSchemeCase {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> features;
};
void PrintTo(const AndSchemeCase& c, std::ostream* os) { *os << c.name; }

const AndSchemeCase kAndSchemes[] = {
    {"SpecialMark", 0x3C, {{"Bad Block Marker Offset", 3}}},
    {"Okt", 0x92, {}},
};

class AndMarkJobTest
    : public ProgramJobTest,
      public ::testing::WithParamInterface<std::tuple<AndSchemeCase, sim::MarkExtent, bool>> {};

// Socket 0's block 2 and socket 2's blocks 3 and 5 are factory bad. Marked in their mark word
// alone, the scheme's table (words 0, 5 and the offset's; words 0, 1 and 5) sees nothing, and the
// full-device erase fails each socket at its first bad block. Marked in the spare area or the
// whole block, as devices ship, the scan finds them and the image skips them.
TEST_P(AndMarkJobTest, TheSchemeFindsTheFactoryMarksItWasMadeFor) {
    const AndSchemeCase& c = std::get<0>(GetParam());
    const sim::MarkExtent extent = std::get<1>(GetParam());
    const std::vector<u8> image = PatternImage(4, c.scheme);
    sim::JobDescription jobDesc = ProgramJob(image, std::get<2>(GetParam()), c.scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    const std::array<std::vector<u32>, 4> bad = {{{2}, {}, {3, 5}, {}}};
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : bad[s]) jobDesc.socketSetups[s].faults.badBlocks.push_back(BadOf(b, extent));
    const sim::JobResult r = RunClean(jobDesc);
    ASSERT_EQ(r.operations.size(), 4u);
    for (const auto& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;

    if (extent == sim::MarkExtent::Word) {
        for (const char* line : {"Skt4 bad blocks= < 0>", "Skt2 bad blocks= < 0>"}) EXPECT_TRUE(Logged(r, line)) << line;
        EXPECT_EQ(Reports(r), (std::vector<Report>{Report{AlgorithmTypes::ERASE, 0x1, 2u << 12, kStatusExpected},
                                                   Report{AlgorithmTypes::ERASE, 0x4, 3u << 12, kStatusExpected}}));
        EXPECT_EQ(r.failed, 0x5);
        ExpectDevicesHold(image, 0xA);
    } else {
        for (const char* line : {"Skt4 bad blocks= < 1> 2,", "Skt2 bad blocks= < 2> 3, 5,"})
            EXPECT_TRUE(Logged(r, line)) << line;
        EXPECT_TRUE(r.failures.empty());
        EXPECT_EQ(r.failed, 0);
        ExpectDevicesHold(image, 0xF, {{0, {0, 1, 3, 4}}, {2, {0, 1, 2, 4}}});
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : bad[s]) {
                EXPECT_EQ(Device(s).EraseCount(b), 0u) << "socket " << s << " block " << b;
                EXPECT_TRUE(Device(s).ReadBlockRaw(b) == testsupport::FactoryBlock(kDevice, BadOf(b, extent)))
                    << "socket " << s << " block " << b << " keeps what the factory wrote";
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, AndMarkJobTest,
                         ::testing::Combine(::testing::ValuesIn(kAndSchemes),
                                            ::testing::Values(sim::MarkExtent::Word, sim::MarkExtent::Spare,
                                                              sim::MarkExtent::Block),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + ExtentName(std::get<1>(info.param)) +
                                    PathName(std::get<2>(info.param));
                         });

// ---- Bad blocks that still erase or program ----------------------------------------------------

struct DeviceKind {
    const char* name;
    bool erases;
    bool programs;
};
const DeviceKind kKinds[] = {
    {"as shipped by default", false, false},
    {"erases", true, false},
    {"programs", false, true},
    {"erases and programs", true, true},
};

// "Fill00 to Initial BB" zero-fills the mark pages of socket 0's bad block 2 at both scans.
// Where the block takes programs they read 0x0000; where it does not, the block keeps what the
// factory wrote. Either way it stays bad, so power-down finds nothing changed; Skip never erases
// it.
TEST_F(ProgramJobTest, Fill00TakesOnlyWhereTheBadBlockPrograms) {
    for (const DeviceKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const sim::FactoryBadBlock bad = BadOf(2, sim::MarkExtent::Spare, k.erases, k.programs);
        sim::JobDescription jobDesc = ProgramJob(PatternImage(4));
        jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::Program};
        jobDesc.features["Fill00 to Initial BB"] = 1;
        jobDesc.socketSetups[0].faults.badBlocks = {bad};
        const sim::JobResult r = RunClean(jobDesc);
        EXPECT_TRUE(r.failures.empty());
        EXPECT_TRUE(std::none_of(r.eventLog.begin(), r.eventLog.end(),
                                 [](const std::string& l) { return l.rfind("Inconsistent", 0) == 0; }));
        EXPECT_EQ(Device(0).EraseCount(2), 0u);
        for (u32 p = 0; p < kPagesPerBlock; ++p) {
            const bool zeroed = k.programs && p < 2;
            EXPECT_TRUE(Device(0).ReadPageRaw(2, p) ==
                        (zeroed ? std::vector<u8>(kPageBytes, 0x00) : testsupport::FactoryPage(kDevice, bad, p)))
                << "page " << p;
            EXPECT_EQ(Device(0).ProgramCount(2, p), p < 2 ? 2u : 0u) << "page " << p;
        }
    }
}

class NoneSchemeKindTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {};

// The None scheme's full-device erase takes bad blocks too. Where socket 0's bad block 2 refuses
// the erase, or then the program of image block 2, the socket fails there; where it takes both,
// the mark is gone and power-down fails the socket for its changed bad-block state.
TEST_P(NoneSchemeKindTest, ThePowerDownComparisonMeetsWhatTheBadBlockTook) {
    const std::vector<u8> image = PatternImage(4);
    for (const DeviceKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        sim::JobDescription jobDesc = ProgramJob(image, GetParam(), 0x00);
        jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::Program};
        jobDesc.eraseBlocks = std::make_pair(0u, 7u);
        jobDesc.socketSetups[0].faults.badBlocks = {BadOf(2, sim::MarkExtent::Spare, k.erases, k.programs)};
        const sim::JobResult r = RunClean(jobDesc);
        std::vector<Report> reports;
        std::vector<std::string> inconsistent;
        if (!k.erases) {
            reports = {Report{AlgorithmTypes::ERASE, 0x1, 2u << 12, kStatusExpected}};
        } else if (!k.programs) {
            // Reported when the next page is about to start.
            reports = {ProgReport(0x1, 2, 1)};
        } else {
            reports = {Report{AlgorithmTypes::READ, 0x1, 0, 0}};
            inconsistent = {"Inconsistent Bad Block Info: Block 2 was 0x1, now it's 0x0\n"};
        }
        EXPECT_EQ(Reports(r), reports);
        std::vector<std::string> logged;
        for (const std::string& l : r.eventLog)
            if (l.rfind("Inconsistent", 0) == 0) logged.push_back(l);
        EXPECT_EQ(logged, inconsistent);
        EXPECT_EQ(r.failed, 0x1);
        ExpectDevicesHold(image, 0xE);
        if (k.erases && k.programs) {
            EXPECT_TRUE(Device(0).ReadBlockRaw(2) == ImageBlock(image, 2));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NoneSchemeKindTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
