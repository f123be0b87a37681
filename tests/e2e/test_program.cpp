// Whole program jobs: what the devices hold afterwards, and how failures reach the host.
#include <gtest/gtest.h>

#include <set>

#include "byteorder.h"
#include "e2e/test_program_support.h"
#include "support/TestSchemePerSocket.h"

namespace {

using namespace progtest;

// ---- Both paths, good and bad devices ----------------------------------------------------------

class ProgramPathTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramPathTest, MultiWindowImageLandsByteForByte) {
    const std::vector<u8> image = PatternImage(5);
    sim::JobDescription jobDesc = ProgramJob(image, GetParam());  // windows [0,1] [2,3] [4]
    const sim::JobResult r = RunClean(jobDesc);
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0].code, RES_OK);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.failed, 0);
    ExpectDevicesHold(image);
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_TRUE(Device(s).IsBlockErased(5)) << "socket " << s;
        for (u32 b = 0; b < 5; ++b)
            for (u32 p = 0; p < kPagesPerBlock; ++p)
                EXPECT_EQ(Device(s).ProgramCount(b, p), 1u) << "socket " << s << " block " << b << " page " << p;
    }
}

TEST_P(ProgramPathTest, SkipPutsEachImageBlockAtItsTranslatedBlockPerSocket) {
    const std::vector<u8> image = PatternImage(4);
    sim::JobDescription jobDesc = ProgramJob(image, GetParam());
    jobDesc.socketSetups[0].faults.badBlocks = {Bad(1), Bad(3)};
    jobDesc.socketSetups[2].faults.badBlocks = {Bad(2)};
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_TRUE(r.failures.empty());
    ExpectDevicesHold(image, 0xF, {{0, {0, 2, 4, 5}}, {2, {0, 1, 3, 4}}});
    for (u32 p = 0; p < kPagesPerBlock; ++p) {
        EXPECT_EQ(Device(0).ProgramCount(1, p), 0u);
        EXPECT_EQ(Device(0).ProgramCount(3, p), 0u);
        EXPECT_EQ(Device(2).ProgramCount(2, p), 0u);
    }
}

// "Verify After Programming": the sequencer compares each page as it programs it, against the
// whole word (a single flipped bit fails the socket), reported as the verify failure of that
// page, with the last word compared, as the processor's verify reports it.
TEST_F(ProgramJobTest, SequencerVerifyWhileProgrammingComparesEveryBit) {
    const std::vector<u8> image = PatternImage(2);
    sim::JobDescription jobDesc = ProgramJob(image, true);
    jobDesc.features["Verify After Programming"] = 1;
    jobDesc.socketSetups[3].faults.bitFlips = {sim::ReadBitFlip{0, 2, 100, 3}};
    const sim::JobResult r = RunClean(jobDesc);
    const u16 lastWord = Be16Load(&image[PageOffset(0, 2) + kPageBytes - 2]);
    EXPECT_EQ(Reports(r), (std::vector<Report>{Report{AlgorithmTypes::VERIFY, 0x8, 0u << 12 | 2, lastWord}}));
    EXPECT_EQ(r.failed, 0x8);
    ExpectDevicesHold(image, 0x7);
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramPathTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

// ---- Program failures --------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    bool accelerated;
    u8 failingSockets;
    sim::ProgramFailure failure;  // on each failing socket, physical block
    std::vector<u32> badBlocksSocket1;
    std::vector<Report> reports;
    int result;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProgramFailureTest : public ProgramJobTest, public ::testing::WithParamInterface<FailureCase> {};

// Image of four blocks in windows [0,1] and [2,3]. A failing page is found when the next page is
// about to start, so it is reported under that page's address; at the end of a pass the final
// status check reports address 0, at the end of a sequencer block the page count.
TEST_P(ProgramFailureTest, ReportsAndResult) {
    const FailureCase& c = GetParam();
    const std::vector<u8> image = PatternImage(4);
    sim::JobDescription jobDesc = ProgramJob(image, c.accelerated);
    for (u32 s = 0; s < 4; ++s)
        if (c.failingSockets & (1u << s)) jobDesc.socketSetups[s].faults.programFailures = {c.failure};
    for (u32 b : c.badBlocksSocket1) jobDesc.socketSetups[1].faults.badBlocks.push_back(Bad(b));

    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(Reports(r), c.reports);
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0].code, c.result);
    EXPECT_EQ(r.failed, c.failingSockets);
    ExpectDevicesHold(image, static_cast<u8>(0xF & ~c.failingSockets));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFailureTest,
    ::testing::Values(
        FailureCase{"StdMidBlock", false, 0x2, ProgFail(1, 5), {}, {ProgReport(0x2, 1, 6)}, RES_OK},
        FailureCase{"StdLastPageOfPass", false, 0x2, ProgFail(1, 63), {}, {ProgReport(0x2, 0, 0)}, RES_OK},
        FailureCase{"StdLastPageOfBlockInPass", false, 0x2, ProgFail(2, 63), {}, {ProgReport(0x2, 3, 0)}, RES_OK},
        FailureCase{"StdAllSockets", false, 0xF, ProgFail(2, 0), {}, {ProgReport(0xF, 2, 1)}, RES_PROGRAM_FAIL},
        // Physical block 2 of socket 1 holds image block 1 there: reports name the image block.
        FailureCase{"StdImageBlockUnderSkip", false, 0x2, ProgFail(2, 5), {1}, {ProgReport(0x2, 1, 6)}, RES_OK},
        FailureCase{"SmMidBlock", true, 0x2, ProgFail(1, 5), {}, {ProgReport(0x2, 1, 6)}, RES_OK},
        FailureCase{"SmLastPageOfBlock", true, 0x2, ProgFail(1, 63), {}, {ProgReport(0x2, 1, 64)}, RES_OK},
        FailureCase{"SmAllSockets", true, 0xF, ProgFail(2, 0), {}, {ProgReport(0xF, 2, 1)}, RES_PROGRAM_FAIL},
        FailureCase{"SmImageBlockUnderSkip", true, 0x2, ProgFail(2, 5), {1}, {ProgReport(0x2, 1, 6)}, RES_OK}),
    [](const auto& info) { return std::string(info.param.name); });

// With the device table asking for the status after every page, the failure is reported under
// the failing page itself.
TEST_F(ProgramJobTest, StatusAfterEveryPageReportsTheFailingPage) {
    DeviceTableScope table;
    _parms.busFlags |= BUS_PROG_STATUS_EVERY_PAGE;
    const std::vector<u8> image = PatternImage(2);
    sim::JobDescription jobDesc = ProgramJob(image);
    jobDesc.socketSetups[1].faults.programFailures = {ProgFail(1, 5)};
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(Reports(r), (std::vector<Report>{ProgReport(0x2, 1, 5)}));
    ExpectDevicesHold(image, 0xD);
}

// ---- The image's own bad-block marks ------------------------------------------------------------

struct MarkCase {
    const char* name;
    bool accelerated;
    bool check;  // "Check BB Marker In DataFile"
    u32 scheme;
    std::map<std::string, u32> features;
    std::vector<u32> markedWords;  // spare words of the page set to 0x0000
    std::vector<std::string> logged;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ImageMarkTest : public ProgramJobTest, public ::testing::WithParamInterface<MarkCase> {};

// Page 1 of image block 2 carries a mark where the devices keep theirs: the job stops with the
// last line logged, before the page is programmed.
TEST_P(ImageMarkTest, MarkedImagePage) {
    const MarkCase& c = GetParam();
    std::vector<u8> image = PatternImage(3);
    for (u32 w : c.markedWords) {
        image[PageOffset(2, 1) + kMainBytes + 2 * w] = 0x00;
        image[PageOffset(2, 1) + kMainBytes + 2 * w + 1] = 0x00;
    }
    sim::JobDescription jobDesc = ProgramJob(image, c.accelerated, c.scheme);
    jobDesc.windowBlocks = 3;
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    if (!c.check) jobDesc.features["Check BB Marker In DataFile"] = 0;
    const sim::JobResult r = Run(jobDesc);

    if (!c.check) {
        EXPECT_FALSE(r.error);
        EXPECT_TRUE(r.failures.empty());
        ExpectDevicesHold(image);
        return;
    }
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, ERR_ALGO_JOB);
    EXPECT_EQ(r.error->text, c.logged.back());
    EXPECT_EQ(r.errorStage, "program");
    for (const std::string& line : c.logged) EXPECT_TRUE(Logged(r, line)) << line;
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(Device(s).ProgramCount(2, 0), 1u) << "socket " << s;
        EXPECT_EQ(Device(s).ProgramCount(2, 1), 0u) << "the marked page is never programmed, socket " << s;
    }
}

const std::vector<std::string> kPlainMarkLines = {
    "Datafile has invalid bad block mark: blk=2, page=1\n",
    "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageMarkTest,
    ::testing::Values(MarkCase{"StdCheckOn", false, true, kSchemeSkip, {}, {0}, kPlainMarkLines},
                      MarkCase{"SmCheckOn", true, true, kSchemeSkip, {}, {0}, kPlainMarkLines},
                      MarkCase{"StdCheckOff", false, false, kSchemeSkip, {}, {0}, {}},
                      MarkCase{"SmCheckOff", true, false, kSchemeSkip, {}, {0}, {}},
                      // "Skip with Specail Bad Block Mark": spare words 0, 5 and the offset's are
                      // mark words, the page is good while any of them reads 0xFFFF; the walk ends
                      // undecided at the table's end (index 31).
                      MarkCase{"StdSchemeMarkTable",
                               false,
                               true,
                               0x3C,
                               {{"Bad Block Marker Offset", 3}},
                               {0, 3, 5},
                               {"Datafile has invalid bad block mark: blk=2, page=1 BBmark != NULL i =  31\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Free pages ----------------------------------------------------------------------------------

struct FreePageCase {
    const char* name;
    bool accelerated;
    bool skipFree;
    bool skipLast;
    std::set<u32> skipped;  // pages of block 1 that get no program cycle
};
void PrintTo(const FreePageCase& c, std::ostream* os) { *os << c.name; }

class FreePageTest : public ProgramJobTest, public ::testing::WithParamInterface<FreePageCase> {};

// Block 1 has all-0xFF pages 3 and 10 and a trailing free run 60-63; block 0 has none.
TEST_P(FreePageTest, AllFFPagesGetNoProgramCycle) {
    const FreePageCase& c = GetParam();
    std::vector<u8> image = PatternImage(2);
    for (u32 p : {3u, 10u, 60u, 61u, 62u, 63u}) FillPage(image, 1, p, 0xFF);
    sim::JobDescription jobDesc = ProgramJob(image, c.accelerated);
    if (c.skipFree) jobDesc.features["Skip Free Pages"] = 1;
    if (c.skipLast) jobDesc.features["Skip Last Free Space"] = 1;
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_TRUE(r.failures.empty());
    ExpectDevicesHold(image);
    for (u32 s = 0; s < 4; ++s)
        for (u32 p = 0; p < kPagesPerBlock; ++p) {
            EXPECT_EQ(Device(s).ProgramCount(0, p), 1u) << "socket " << s << " block 0 page " << p;
            EXPECT_EQ(Device(s).ProgramCount(1, p), c.skipped.count(p) ? 0u : 1u)
                << "socket " << s << " block 1 page " << p;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreePageTest,
    ::testing::Values(FreePageCase{"StdNoSkipping", false, false, false, {}},
                      FreePageCase{"StdSkipFreePages", false, true, false, {3, 10, 60, 61, 62, 63}},
                      FreePageCase{"StdSkipLastFreeSpace", false, false, true, {60, 61, 62, 63}},
                      FreePageCase{"StdBothTheBitmapDecides", false, true, true, {3, 10, 60, 61, 62, 63}},
                      FreePageCase{"SmSkipFreePages", true, true, false, {3, 10, 60, 61, 62, 63}},
                      FreePageCase{"SmSkipLastFreeSpace", true, false, true, {60, 61, 62, 63}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Per-socket page data -------------------------------------------------------------------------

struct PerSocketCase {
    const char* name;
    bool accelerated;
    u8 emptySockets;  // no data for pages 4-6 of image block 1
    std::vector<sim::ProgramFailure> failuresSocket2;
    std::vector<Report> reports;
};
void PrintTo(const PerSocketCase& c, std::ostream* os) { *os << c.name; }

class PerSocketTest : public ProgramJobTest, public ::testing::WithParamInterface<PerSocketCase> {
protected:
    testsupport::PerSocketSchemeScope scheme;
};

// A socket whose page pointer is null gets no program cycle for that page; its buffer is never
// read. A failure of the page before is still reported under the address that shows it: the
// next page's on the standard path (read before the sockets are narrowed), the page's own on the
// sequencer path (which programs per-socket pages itself and reads their status at once).
TEST_P(PerSocketTest, NullPageSkipsThatSocket) {
    const PerSocketCase& c = GetParam();
    testsupport::PerSocketScheme() = {c.emptySockets, 4, 6, 1, 1};
    const std::vector<u8> image = PatternImage(3);
    sim::JobDescription jobDesc = ProgramJob(image, c.accelerated, testsupport::kPerSocketSchemeId);
    jobDesc.socketSetups[2].faults.programFailures = c.failuresSocket2;
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(Reports(r), c.reports);

    const u8 failed = c.failuresSocket2.empty() ? 0 : 0x4;
    EXPECT_EQ(r.failed, failed);
    for (u32 s = 0; s < 4; ++s) {
        if (failed & (1u << s)) continue;
        for (u32 b = 0; b < 3; ++b)
            for (u32 p = 0; p < kPagesPerBlock; ++p) {
                const bool empty = b == 1 && p >= 4 && p <= 6 && (c.emptySockets & (1u << s));
                EXPECT_EQ(Device(s).ProgramCount(b, p), empty ? 0u : 1u) << "socket " << s << " " << b << "/" << p;
                EXPECT_TRUE(Device(s).ReadPageRaw(b, p) ==
                            (empty ? std::vector<u8>(kPageBytes, 0xFF) : ImagePage(image, b, p)))
                    << "socket " << s << " block " << b << " page " << p;
            }
    }
}

// A socket with no block for one image block is set aside for that block only: the next blocks
// of the same window are programmed and verified there as on every other socket, although the
// scheme leaves sockets outside ActiveDUTMaskGet out of its translation.
class SetAsideTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {
protected:
    testsupport::PerSocketSchemeScope scheme;
};

TEST_P(SetAsideTest, ASocketSetAsideForOneBlockTakesTheNextOnes) {
    // As a scheme leaves a block out on a socket: no block and no page data there.
    testsupport::PerSocketScheme() = {0x2, 0, 0xFFFFFFFFu, 1, 1, 0xFFFFFFFFu, 0x2, 1};
    const std::vector<u8> image = PatternImage(4);
    sim::JobDescription jobDesc = ProgramJob(image, GetParam(), testsupport::kPerSocketSchemeId);
    jobDesc.windowBlocks = 4;  // one window: nothing puts the sockets back in between
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(r.failed, 0u);
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < 4; ++b) {
            const bool left = s == 1 && b == 1;
            EXPECT_EQ(Device(s).ProgramCount(b, 0), left ? 0u : 1u) << "socket " << s << " block " << b;
            if (!left) {
                EXPECT_TRUE(Device(s).ReadPageRaw(b, 63) == ImagePage(image, b, 63)) << "socket " << s << " block " << b;
            }
        }
}
INSTANTIATE_TEST_SUITE_P(Paths, SetAsideTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

// A host error in the middle of a sequencer pass ends the job; power-down still takes the bus
// back from the sequencer, so its resets and re-scan reach the devices.
TEST_F(PerSocketTest, AnErrorInASequencerPassLeavesTheBusToPowerDown) {
    testsupport::PerSocketScheme().refuseBlock = 1;
    const std::vector<u8> image = PatternImage(3);
    const sim::JobResult r = Run(ProgramJob(image, true, testsupport::kPerSocketSchemeId));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->text, "page data refused");
    EXPECT_EQ(Device(0).ReadPageRaw(0, 0), ImagePage(image, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerSocketTest,
    ::testing::Values(PerSocketCase{"StdOneSocket", false, 0x4, {}, {}},
                      PerSocketCase{"SmOneSocket", true, 0x4, {}, {}},
                      PerSocketCase{"StdNoSocket", false, 0xF, {}, {}},
                      PerSocketCase{"SmNoSocket", true, 0xF, {}, {}},
                      PerSocketCase{"StdFailureBeforeNarrowing", false, 0x4, {ProgFail(1, 3)}, {ProgReport(0x4, 1, 4)}},
                      PerSocketCase{"SmFailureBeforeNarrowing", true, 0x4, {ProgFail(1, 3)}, {ProgReport(0x4, 1, 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Which blocks a window covers ----------------------------------------------------------------

struct RangeCase {
    const char* name;
    bool accelerated;
    std::optional<std::pair<u32, u32>> selected;
    std::optional<u32> maxBad;  // "BB: max allowed": Skip programs the device less this reserve
    std::set<u32> programmed;   // of the image's four blocks
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class ProgramRangeTest : public ProgramJobTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ProgramRangeTest, OnlySelectedBlocksInsideTheSchemeRange) {
    const RangeCase& c = GetParam();
    const std::vector<u8> image = PatternImage(4);
    sim::JobDescription jobDesc = ProgramJob(image, c.accelerated);
    jobDesc.programBlocks = c.selected;
    if (c.maxBad) jobDesc.features["BB: max allowed"] = *c.maxBad;
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.operations.at(0).code, RES_OK);
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < 4; ++b) {
            const bool erased = Device(s).IsBlockErased(b);
            EXPECT_EQ(!erased, c.programmed.count(b) == 1) << "socket " << s << " block " << b;
            if (!erased) {
                EXPECT_TRUE(Device(s).ReadBlockRaw(b) == ImageBlock(image, b)) << "socket " << s << " block " << b;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRangeTest,
    ::testing::Values(RangeCase{"StdHostDeselects", false, std::make_pair(1u, 2u), std::nullopt, {1, 2}},
                      RangeCase{"SmHostDeselects", true, std::make_pair(1u, 2u), std::nullopt, {1, 2}},
                      RangeCase{"StdClippedToSchemeRange", false, std::nullopt, 8190u, {0, 1}},
                      RangeCase{"SmClippedToSchemeRange", true, std::nullopt, 8190u, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
