// The stand-in's shortcuts (page-register runs, the sequencer's bulk transfers, the register
// fast paths) change nothing that can be seen: a whole job with faults of every kind gives the
// same verdicts, failure reports, event log, violation and warning records, bus-cycle counts,
// modelled time and device contents with them as through the full cycle model, on both FPGA
// kinds and at both kinds of busy time.
#include <gtest/gtest.h>

#include <tuple>

#include "e2e/test_program_support.h"

namespace {

using namespace progtest;

// Everything a job leaves that the shortcuts could change.
struct Outcome {
    sim::JobResult result;
    sim::FpgaStats stats;
    sim::SimClock clock;
    std::array<std::vector<u32>, 4> programmed;
    std::array<std::vector<std::vector<u8>>, 4> contents;
    std::array<std::vector<u32>, 4> erases;
    std::array<u64, 4> overReads{};
};

class FastPathsAgreeTest : public ProgramJobTest,
                           public ::testing::WithParamInterface<std::tuple<bool, const char*>> {
protected:
    sim::JobDescription Job() {
        sim::JobDescription jobDesc = ProgramJob(PatternImage(4), std::get<0>(GetParam()));
        sim::NandTiming::Preset(std::get<1>(GetParam()), jobDesc.device.timing);
        // Five program passes over pages erased once: violations and warnings on every socket.
        jobDesc.operations = {sim::JobOp::Erase,   sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify,
                              sim::JobOp::Read,    sim::JobOp::Program,    sim::JobOp::Program, sim::JobOp::Program,
                              sim::JobOp::Program, sim::JobOp::Verify};
        jobDesc.eraseBlocks = std::make_pair(0u, 9u);
        jobDesc.readSocket = 1;
        jobDesc.features["Error bits allowed in one page"] = 2;
        jobDesc.features["Verify After Programming"] = 1;
        jobDesc.socketSetups[0].faults.badBlocks = {Bad(1)};
        jobDesc.socketSetups[0].faults.programFailures = {ProgFail(3, 10)};
        jobDesc.socketSetups[1].faults.bitFlips = {sim::ReadBitFlip{0, 5, 7, 3, true}, sim::ReadBitFlip{0, 5, 99, 0, true}};
        jobDesc.socketSetups[2].faults.bitFlips = {sim::ReadBitFlip{2, 8, 1, 1, true}, sim::ReadBitFlip{2, 8, 2, 2, true},
                                                   sim::ReadBitFlip{2, 8, 1055, 15, true}};
        jobDesc.socketSetups[3].faults.eraseFailures = {sim::EraseFailure{7, 0}};
        return jobDesc;
    }

    Outcome RunOnce(bool fast) {
        sim::JobDescription jobDesc = Job();
        jobDesc.prepareBoard = [fast](sim::Board& board) { board.UseFastPaths(fast); };
        sim::JobRunner runner;
        Outcome o;
        o.result = runner.Run(jobDesc);
        sim::Board& board = runner.GetBoard();
        o.stats = board.Fpga().Stats();
        o.clock = board.Clock();
        for (u32 s = 0; s < 4; ++s) {
            const sim::NandDevice& dev = *board.Device(s);
            o.programmed[s] = dev.ProgrammedBlocks();
            for (u32 b : o.programmed[s]) o.contents[s].push_back(dev.ReadBlockRaw(b));
            for (u32 b = 0; b < 16; ++b) o.erases[s].push_back(dev.EraseCount(b));
            o.overReads[s] = dev.OverReads();
        }
        return o;
    }
};

TEST_P(FastPathsAgreeTest, AWholeJobWithFaultsIsTheSameWithAndWithoutThem) {
    const Outcome full = RunOnce(false);
    const Outcome fast = RunOnce(true);
    const sim::JobResult& a = full.result;
    const sim::JobResult& b = fast.result;

    // The job did what it is there for: failures, violations and warnings to compare.
    ASSERT_FALSE(a.error) << a.error->text;
    EXPECT_FALSE(a.failures.empty());
    EXPECT_FALSE(a.violations.empty());
    EXPECT_FALSE(a.warnings.empty());

    ASSERT_EQ(a.operations.size(), b.operations.size());
    for (size_t i = 0; i < a.operations.size(); ++i) {
        EXPECT_EQ(a.operations[i].code, b.operations[i].code) << a.operations[i].name;
        EXPECT_EQ(a.operations[i].ns, b.operations[i].ns) << a.operations[i].name;
    }
    EXPECT_EQ(Reports(a), Reports(b));
    EXPECT_EQ(a.inJob, b.inJob);
    EXPECT_EQ(a.failed, b.failed);
    EXPECT_EQ(a.eventLog, b.eventLog);
    EXPECT_EQ(a.violations, b.violations);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_TRUE(a.readData == b.readData);
    EXPECT_EQ(a.powerUpNs, b.powerUpNs);
    EXPECT_EQ(a.powerDownNs, b.powerDownNs);
    EXPECT_EQ(a.jobNs, b.jobNs);

    EXPECT_EQ(full.stats.gangReads, fast.stats.gangReads);
    EXPECT_EQ(full.stats.gangWrites, fast.stats.gangWrites);
    EXPECT_EQ(full.stats.singleReads, fast.stats.singleReads);
    EXPECT_EQ(full.stats.programTransfers, fast.stats.programTransfers);
    EXPECT_EQ(full.stats.compareTransfers, fast.stats.compareTransfers);
    EXPECT_EQ(full.clock.ticks, fast.clock.ticks);
    EXPECT_EQ(full.clock.polls, fast.clock.polls);
    EXPECT_EQ(full.clock.ns, fast.clock.ns);

    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(full.programmed[s], fast.programmed[s]);
        EXPECT_TRUE(full.contents[s] == fast.contents[s]);
        EXPECT_EQ(full.erases[s], fast.erases[s]);
        EXPECT_EQ(full.overReads[s], fast.overReads[s]);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FastPathsAgreeTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("fast", "typical")),
                         [](const auto& info) {
                             return std::string(PathName(std::get<0>(info.param))) + "_" + std::get<1>(info.param);
                         });

}  // namespace
