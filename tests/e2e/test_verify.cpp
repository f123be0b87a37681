// Verify against the bit-error allowance on both paths, the verify level of the sequencer path,
// pages with one buffer per socket, and "Verify After Programming" in a program-and-verify job:
// whole jobs, with the failure reports and event-log lines the host receives.
#include <string>
#include <vector>

#include "byteorder.h"
#include "e2e/test_program_support.h"
#include "support/TestSchemePerSocket.h"
#include "support/TestSchemePreProg.h"

using namespace progtest;

namespace {

constexpr u32 kMainWords = 1024;
constexpr u32 kPageWords = 1056;

sim::ReadBitFlip Flip(u32 block, u32 page, u32 word, u8 bit) { return sim::ReadBitFlip{block, page, word, bit}; }

// The word the comparator was last given for a page: its last compared word.
u16 LastWord(const std::vector<u8>& image, u32 block, u32 page, u32 words = kPageWords) {
    return Be16Load(&image[PageOffset(block, page) + 2 * (words - 1)]);
}

Report VerifyReport(u8 mask, u32 addr, u16 data) { return Report{AlgorithmTypes::VERIFY, mask, addr, data}; }

std::vector<std::string> LinesStartingWith(const sim::JobResult& r, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : r.eventLog)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

// The lines that name bit errors: "Dut#..." (standard path) and "Verify blk ..." (sequencer).
std::vector<std::string> BitErrorLines(const sim::JobResult& r) {
    std::vector<std::string> out = LinesStartingWith(r, "Dut#");
    for (const std::string& l : LinesStartingWith(r, "Verify blk ")) out.push_back(l);
    return out;
}

// A program-and-verify job of a two-block image through "Skip Bad Blocks".
sim::JobDescription VerifyJob(const std::vector<u8>& image, bool accelerated) {
    sim::JobDescription jobDesc = ProgramJob(image, accelerated);
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    return jobDesc;
}

// ---- Bit errors against the allowance -------------------------------------------------------

struct BitErrorCase {
    const char* name;
    u32 allowance;                      // "Error bits allowed in one page"; 0 = not given
    bool hardwareEcc;                   // "Hardware ECC" = 1
    std::vector<sim::ReadBitFlip> flips;  // on socket 1, or on every socket with allSockets
    bool allSockets;
    int page;  // the page reported on both paths (-1: none)
    // The lines that name bit errors: "Dut#..." of the standard path, and of the sequencer path
    // where it compares a page again; "Verify blk ..." of the sequencer's counts.
    std::vector<std::string> stdLines;
    std::vector<std::string> smLines;
};

// Every case flips bits in image block 1 of three, whose pages sit at physical block 1 on every
// socket; block 2 follows it in the same window.
const BitErrorCase kBitErrorCases[] = {
    {"AtTheAllowance", 2, false, {Flip(1, 5, 100, 0), Flip(1, 5, 200, 3)}, false, -1, {}, {}},
    {"AboveTheAllowance", 2, false, {Flip(1, 5, 100, 0), Flip(1, 5, 200, 3), Flip(1, 5, 300, 7)}, false, 5,
     {"Dut#1 found ErrorBits#3 till byte#300 (in one page), block=#1, page=#5\n"},
     {"Verify blk 1 page 5 - fail Skt3 (3 bit-errors)"}},
    {"ZeroAllowance", 0, false, {Flip(1, 5, 100, 0)}, false, 5, {}, {"Verify blk 1 page 5 - fail Skt3 (1 bit-errors)"}},
    {"TwoPagesCountApart", 2, false,
     {Flip(1, 5, 100, 0), Flip(1, 5, 200, 3), Flip(1, 6, 100, 0), Flip(1, 6, 200, 3)}, false, -1, {}, {}},
    {"SpareOnlyUnderHardwareEcc", 0, true, {Flip(1, 5, 1030, 2), Flip(1, 5, 1055, 15)}, false, -1, {}, {}},
    {"SpareWithoutHardwareEcc", 0, false, {Flip(1, 5, 1030, 2)}, false, 5, {},
     {"Verify blk 1 page 5 - fail Skt3 (1 bit-errors)"}},
    // The sequencer's count stops at 15: against an allowance of 16 the page is compared again.
    {"SixteenAllowedAgainstSeventeen", 16, false,
     {Flip(1, 5, 10, 0),  Flip(1, 5, 11, 0), Flip(1, 5, 12, 0), Flip(1, 5, 13, 0), Flip(1, 5, 14, 0), Flip(1, 5, 15, 0),
      Flip(1, 5, 16, 0),  Flip(1, 5, 17, 0), Flip(1, 5, 18, 0), Flip(1, 5, 19, 0), Flip(1, 5, 20, 0), Flip(1, 5, 21, 0),
      Flip(1, 5, 22, 0),  Flip(1, 5, 23, 0), Flip(1, 5, 24, 0), Flip(1, 5, 25, 0), Flip(1, 5, 26, 0)},
     false, 5, {"Dut#1 found ErrorBits#17 till byte#26 (in one page), block=#1, page=#5\n"},
     {"Dut#1 found ErrorBits#17 till byte#26 (in one page), block=#1, page=#5\n"}},
    // The last page's compare is collected after the block and reported under that page.
    {"LastPageOfTheBlock", 0, false, {Flip(1, 63, 7, 1)}, false, 63, {},
     {"Verify blk 1 page 63 - fail Skt3 (1 bit-errors)"}},
    {"EverySocket", 0, false, {Flip(1, 5, 100, 0)}, true, 5, {},
     {"Verify blk 1 page 5 - fail Skt4 (1 bit-errors)", "Verify blk 1 page 5 - fail Skt3 (1 bit-errors)",
      "Verify blk 1 page 5 - fail Skt2 (1 bit-errors)", "Verify blk 1 page 5 - fail Skt1 (1 bit-errors)"}},
};

class BitErrorTest : public ProgramJobTest,
                     public ::testing::WithParamInterface<std::tuple<BitErrorCase, bool>> {};

TEST_P(BitErrorTest, ReportsLinesAndResult) {
    const BitErrorCase& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    const std::vector<u8> image = PatternImage(3);
    sim::JobDescription jobDesc = VerifyJob(image, accelerated);
    jobDesc.windowBlocks = 3;
    if (c.allowance) jobDesc.features["Error bits allowed in one page"] = c.allowance;
    if (c.hardwareEcc) jobDesc.features["Hardware ECC"] = 1;
    const u8 flipped = c.allSockets ? 0xF : 0x2;
    for (u32 s = 0; s < 4; ++s)
        if (flipped & (1u << s)) jobDesc.socketSetups[s].faults.bitFlips = c.flips;
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_EQ(r.operations.size(), 2u);
    EXPECT_EQ(r.operations[0].code, RES_OK);
    EXPECT_EQ(r.operations[1].code, c.page >= 0 && c.allSockets ? RES_VERIFY_FAIL : RES_OK);
    std::vector<Report> expected;
    if (c.page >= 0)
        expected.push_back(VerifyReport(flipped, 1u << 12 | static_cast<u32>(c.page), LastWord(image, 1, c.page)));
    EXPECT_EQ(Reports(r), expected);
    EXPECT_EQ(r.failed, c.page >= 0 ? flipped : 0);
    EXPECT_EQ(BitErrorLines(r), accelerated ? c.smLines : c.stdLines);
    if (c.allowance) {
        EXPECT_TRUE(Logged(r, "Error bits allowed in one page=" + std::to_string(c.allowance)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BitErrorTest,
                         ::testing::Combine(::testing::ValuesIn(kBitErrorCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BitErrorCase, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) + PathName(std::get<1>(i.param));
                         });

class MainOnlyEccTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {
protected:
    testsupport::PreProgSchemeScope scheme;
};

// Pages without a spare area under on-chip ECC: the whole main area is still compared.
TEST_P(MainOnlyEccTest, TheWholeMainAreaIsCompared) {
    const bool accelerated = GetParam();
    const std::vector<u8> image = PatternImage(2);
    sim::JobDescription jobDesc = VerifyJob(image, accelerated);
    jobDesc.features["Bad block handling type"] = testsupport::kPreProgSchemeId;
    jobDesc.features["Hardware ECC"] = 1;
    testsupport::PreProgScheme().progWords = kMainWords;
    jobDesc.socketSetups[0].faults.bitFlips = {Flip(1, 5, kMainWords - 1, 6)};
    const sim::JobResult r = RunClean(jobDesc);

    EXPECT_EQ(Reports(r), (std::vector<Report>{VerifyReport(0x1, 1u << 12 | 5, LastWord(image, 1, 5, kMainWords))}));
    EXPECT_EQ(r.failed, 0x1);
}

INSTANTIATE_TEST_SUITE_P(Paths, MainOnlyEccTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return PathName(i.param); });

// ---- The verify level -------------------------------------------------------------------------

struct LevelCase {
    u32 level;       // "Verify Level"
    u32 page;        // page of block 1 with a flipped bit on socket 0
    bool accelerated;
    bool fails;
};

class VerifyLevelTest : public ProgramJobTest, public ::testing::WithParamInterface<LevelCase> {};

// The sequencer path verifies the first part of each block; the standard path every page.
TEST_P(VerifyLevelTest, OnlyTheFirstPartOfEachBlockOnTheSequencerPath) {
    const LevelCase& c = GetParam();
    const std::vector<u8> image = PatternImage(2);
    sim::JobDescription jobDesc = VerifyJob(image, c.accelerated);
    jobDesc.features["Verify Level"] = c.level;
    jobDesc.socketSetups[0].faults.bitFlips = {Flip(1, c.page, 500, 4)};
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(r.failed, c.fails ? 0x1 : 0x0);
    if (c.fails) {
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(r.failures[0].address, 1u << 12 | c.page);
    } else {
        EXPECT_TRUE(r.failures.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, VerifyLevelTest,
                         ::testing::Values(LevelCase{25, 15, true, true}, LevelCase{25, 16, true, false},
                                           LevelCase{50, 31, true, true}, LevelCase{50, 32, true, false},
                                           LevelCase{25, 16, false, true}, LevelCase{100, 63, true, true}),
                         [](const ::testing::TestParamInfo<LevelCase>& i) {
                             return std::string(PathName(i.param.accelerated)) + "Level" +
                                    std::to_string(i.param.level) + "Page" + std::to_string(i.param.page);
                         });

// ---- Pages with one buffer per socket -------------------------------------------------------

class PerSocketVerifyTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {
protected:
    testsupport::PerSocketSchemeScope scheme;
};

// Sockets without data for a page are not compared; a socket over the allowance is reported
// once, at the word where it went over, whatever other sockets still show afterwards.
TEST_P(PerSocketVerifyTest, EachSocketAgainstItsOwnDataAndReportedOnce) {
    const bool accelerated = GetParam();
    const std::vector<u8> image = PatternImage(2);
    sim::JobDescription jobDesc = VerifyJob(image, accelerated);
    jobDesc.features["Bad block handling type"] = testsupport::kPerSocketSchemeId;
    jobDesc.features["Error bits allowed in one page"] = 2;
    testsupport::PerSocketScheme().emptySockets = 0x4;
    testsupport::PerSocketScheme().firstBlock = 0;
    testsupport::PerSocketScheme().lastBlock = 0;
    jobDesc.socketSetups[1].faults.bitFlips = {Flip(1, 5, 100, 0), Flip(1, 5, 200, 3), Flip(1, 5, 300, 7),
                                            Flip(1, 5, 400, 1)};
    jobDesc.socketSetups[0].faults.bitFlips = {Flip(1, 5, 500, 0)};
    const sim::JobResult r = RunClean(jobDesc);

    EXPECT_EQ(Reports(r), (std::vector<Report>{VerifyReport(0x2, (1u << 12 | 5) + 300, 0)}));
    EXPECT_EQ(LinesStartingWith(r, "Dut#"),
              (std::vector<std::string>{"Dut#1 found ErrorBits#3 till byte#300 (in one page), block=#1, page =#5\n"}));
    EXPECT_EQ(r.failed, 0x2);
    // Block 0 was never written on socket 2 and is not compared there.
    EXPECT_TRUE(Device(2).IsBlockErased(0));
    ExpectDevicesHold(image, 0x1);
}

INSTANTIATE_TEST_SUITE_P(Paths, PerSocketVerifyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return PathName(i.param); });

// ---- "Verify After Programming" in a program-and-verify job ---------------------------------

struct AfterProgCase {
    const char* name;
    bool perSocketPages;
    bool mismatch;  // a flipped bit on socket 3, block 0, page 2, word 100
};

class VerifyAfterProgTest : public ProgramJobTest, public ::testing::WithParamInterface<AfterProgCase> {
protected:
    testsupport::PerSocketSchemeScope scheme;
};

// The sequencer compares what it programs, so the separate verify leaves those pages out; a
// mismatch is still reported: by the interleaved verify for the pages the sequencer wrote, by the
// verify for the pages the processor wrote.
TEST_P(VerifyAfterProgTest, AMismatchNeverPassesSilently) {
    const AfterProgCase& c = GetParam();
    const std::vector<u8> image = PatternImage(2);
    sim::JobDescription jobDesc = VerifyJob(image, true);
    jobDesc.features["Verify After Programming"] = 1;
    if (c.perSocketPages) jobDesc.features["Bad block handling type"] = testsupport::kPerSocketSchemeId;
    if (c.mismatch) jobDesc.socketSetups[3].faults.bitFlips = {Flip(0, 2, 100, 3)};
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_EQ(r.operations.size(), 2u);
    EXPECT_EQ(r.operations[0].code, RES_OK);
    EXPECT_EQ(r.operations[1].code, RES_OK);
    std::vector<Report> expected;
    if (c.mismatch)
        expected.push_back(c.perSocketPages ? VerifyReport(0x8, (0u << 12 | 2) + 100, 0)
                                            : VerifyReport(0x8, 0u << 12 | 2, LastWord(image, 0, 2)));
    EXPECT_EQ(Reports(r), expected);
    EXPECT_EQ(r.failed, c.mismatch ? 0x8 : 0x0);
    ExpectDevicesHold(image, c.mismatch ? 0x7 : 0xF);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyAfterProgTest,
                         ::testing::Values(AfterProgCase{"SequencerPages", false, false},
                                           AfterProgCase{"SequencerPagesMismatch", false, true},
                                           AfterProgCase{"ProcessorPages", true, false},
                                           AfterProgCase{"ProcessorPagesMismatch", true, true}),
                         [](const ::testing::TestParamInfo<AfterProgCase>& i) { return i.param.name; });

}  // namespace
