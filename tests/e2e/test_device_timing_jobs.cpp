// Whole jobs on devices that take the datasheet's longest busy times ("max"), on both FPGA
// kinds: every wait of the module covers the operation it waits for, no result is left unread,
// no reset cuts a program off (the fixture fails any job that records a violation), and the
// modelled time shows the busy times taken.
#include <gtest/gtest.h>

#include "e2e/test_program_support.h"
#include "support/FactoryBadBlocks.h"
#include "support/TestSchemePreProg.h"
#include "support/TestSchemeScan.h"

namespace {

using namespace progtest;

const sim::NandTiming kMax = sim::NandTiming::Max();

sim::FactoryBadBlock TakesPrograms(u32 block) {
    sim::FactoryBadBlock b = Bad(block);
    b.programmable = true;
    return b;
}

class MaxTimingJobTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {
protected:
    sim::JobDescription MaxJob(std::vector<u8> image, u32 scheme) {
        sim::JobDescription jobDesc = ProgramJob(std::move(image), GetParam(), scheme);
        jobDesc.device.timing = kMax;
        return jobDesc;
    }
    const sim::OperationResult& Op(const sim::JobResult& r, const char* name) {
        for (const auto& op : r.operations)
            if (op.name == name) return op;
        ADD_FAILURE() << "no operation " << name;
        static const sim::OperationResult none;
        return none;
    }
};

TEST_P(MaxTimingJobTest, EraseBlankCheckProgramAndVerify) {
    const std::vector<u8> image = PatternImage(3);
    sim::JobDescription jobDesc = MaxJob(image, kSchemeSkip);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    jobDesc.eraseBlocks = std::make_pair(0u, 7u);
    jobDesc.socketSetups[1].faults.badBlocks = {Bad(1)};
    const sim::JobResult r = RunClean(jobDesc);
    ASSERT_EQ(r.operations.size(), 4u);
    for (const auto& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    EXPECT_TRUE(r.failures.empty());
    ExpectDevicesHold(image, 0xF, {{1, {0, 2, 3}}});
    EXPECT_EQ(r.timing, "max");
    // Eight selected blocks and the scheme's reserve of 160 are erased; 192 pages programmed.
    EXPECT_GE(Op(r, "erase").ns, (8 + 160) * kMax.erase);
    EXPECT_GE(Op(r, "program").ns, 3 * kPagesPerBlock * kMax.program);
    EXPECT_GE(Op(r, "verify").ns, 3 * kPagesPerBlock * kMax.read);
}

// Programmed and verified before the pass, the verify waiting for the block's last page with
// the program budget.
TEST_P(MaxTimingJobTest, PreProgrammedBlocks) {
    testsupport::PreProgSchemeScope scheme;
    const std::vector<u8> image = PatternImage(3);
    const std::vector<u8> ownPage = ImagePage(PatternImage(1, 7), 0, 0);
    testsupport::PreProgScheme().preProgBlocks = {1, testsupport::kOwnPreProgBlock};
    testsupport::PreProgScheme().ownPage = ownPage;
    sim::JobDescription jobDesc = MaxJob(image, testsupport::kPreProgSchemeId);
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    const sim::JobResult r = RunClean(jobDesc);
    ASSERT_EQ(r.operations.size(), 2u);
    EXPECT_EQ(r.operations[0].code, RES_OK);
    EXPECT_EQ(r.operations[1].code, RES_OK);
    EXPECT_TRUE(r.failures.empty());
    ExpectDevicesHold(image);
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(Device(s).ReadPageRaw(8191, 0) == ownPage) << "socket " << s;
}

// The zero fill of the first Program call, the scheme asking for an erase first: the erase is
// waited for with the erase budget; and "Fill00 to Initial BB" at both scans.
TEST_P(MaxTimingJobTest, ZeroFills) {
    for (const bool scanFill : {false, true}) {
        SCOPED_TRACE(scanFill ? "Fill00 to Initial BB" : "the scheme's fill, erased first");
        testsupport::ScanSchemeScope scheme;
        testsupport::ScanScheme().fillWithZeros = !scanFill;
        testsupport::ScanScheme().eraseBeforeFill = !scanFill;
        sim::JobDescription jobDesc = MaxJob(PatternImage(1), testsupport::kScanSchemeId);
        if (scanFill) jobDesc.features["Fill00 to Initial BB"] = 1;
        jobDesc.socketSetups[0].faults.badBlocks = {TakesPrograms(2)};
        jobDesc.socketSetups[3].faults.badBlocks = {TakesPrograms(5), Bad(2)};  // block 2 takes no program there
        const sim::JobResult r = RunClean(jobDesc);
        EXPECT_EQ(r.operations.at(0).code, RES_OK);
        EXPECT_TRUE(r.failures.empty());
        for (u32 p : {0u, 1u}) {
            EXPECT_EQ(Device(0).ReadPageRaw(2, p), std::vector<u8>(kPageBytes, 0x00)) << "page " << p;
            EXPECT_EQ(Device(3).ReadPageRaw(5, p), std::vector<u8>(kPageBytes, 0x00)) << "page " << p;
            EXPECT_EQ(Device(3).ReadPageRaw(2, p), testsupport::FactoryPage(Device(3).Description(), Bad(2), p));
        }
        EXPECT_EQ(Device(1).EraseCount(2), scanFill ? 0u : 1u) << "the erase reaches the sockets where the block is good";
    }
}

// A socket the scheme leaves out of the next block still has its last page's status read: a
// program failure there fails it on either FPGA kind, under the address after that page.
TEST_P(MaxTimingJobTest, TheLastPageBeforeASocketIsLeftOutHasItsResultRead) {
    testsupport::ScanSchemeScope scheme;
    testsupport::ScanScheme().unmappedFrom = 1;
    testsupport::ScanScheme().unmappedMask = 0x2;
    const std::vector<u8> image = PatternImage(3);
    sim::JobDescription jobDesc = MaxJob(image, testsupport::kScanSchemeId);
    jobDesc.socketSetups[1].faults.programFailures = {ProgFail(0, 63)};
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(Reports(r), std::vector<Report>{ProgReport(0x2, 0, 64)});
    EXPECT_EQ(r.failed, 0x2);
    ExpectDevicesHold(image, 0xD);
}

INSTANTIATE_TEST_SUITE_P(Paths, MaxTimingJobTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
