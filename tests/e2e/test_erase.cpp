// The host's erase through whole jobs: the full-device erase with bad blocks kept out per socket
// (and the "None" scheme that erases them too, which power-down then notices), erase failures on
// one socket and on all, the erase through the scheme's mapping, and an inactive socket that sees
// nothing of the whole job.
#include "test_powerup_fixture.h"

using namespace cycletest;
using testsupport::kScanSchemeId;
using testsupport::ScanRecord;
using testsupport::ScanScheme;

namespace {

class EraseTest : public CycleTest {
protected:
    // Erase counts of a socket's blocks [first, last].
    std::vector<u32> Erases(u32 socket, u32 first, u32 last) {
        std::vector<u32> out;
        for (u32 b = first; b <= last; ++b) out.push_back(Device(socket).EraseCount(b));
        return out;
    }
    u32 ErasedBlocks(u32 socket, u32 first, u32 last) {
        u32 n = 0;
        for (u32 b = first; b <= last; ++b) n += Device(socket).EraseCount(b) ? 1 : 0;
        return n;
    }
};

sim::JobDescription EraseJob(u32 scheme, std::pair<u32, u32> selected) {
    sim::JobDescription jobDesc = PowerUpJob(scheme);
    jobDesc.operations = {sim::JobOp::Erase};
    jobDesc.eraseBlocks = selected;
    return jobDesc;
}

TEST_F(EraseTest, TheFullEraseLeavesBadBlocksOutWhereTheyAreBadAndAlwaysErasesTheReserve) {
    sim::JobDescription jobDesc = EraseJob(kSkip, {0, 9});
    jobDesc.socketSetups[0].faults.badBlocks = {Bad(2), Bad(4)};
    const sim::JobResult r = Run(jobDesc);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_EQ(Codes(r), std::vector<int>{RES_OK});
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(Erases(0, 0, 9), (std::vector<u32>{1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Erases(1, 0, 9), std::vector<u32>(10, 1)) << "a block bad elsewhere is erased here";
    EXPECT_EQ(Device(0).ReadWordRaw(2, 0, 1024), 0x0000) << "the mark stays";
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(ErasedBlocks(s, 10, 8031), 0u) << "not selected";
        // Skip keeps the last 160 blocks as its reserve, past NumBlocksProgGet.
        EXPECT_EQ(ErasedBlocks(s, 8032, 8191), 160u) << "the reserve is erased whether selected or not";
    }
    EXPECT_TRUE(sim::DebugChannel::Contains("StdNand::EraseFullDevice()\n"));
}

TEST_F(EraseTest, TheNoneSchemesEraseTakesBadBlocksTooAndPowerDownNoticesLostMarks) {
    struct Case {
        const char* name;
        bool erasable;
        u32 abortAt;  // 0: no abort
        bool failsLater;  // the socket's erase of block 8 fails
        std::vector<std::string> failures;
        std::vector<std::string> inconsistent;
        int code;
    };
    const Case cases[] = {
        {"erasable bad block", true, 0, false, {Failure(AlgorithmTypes::READ, 0x4, 0, 0)},
         {"Inconsistent Bad Block Info: Block 7 was 0x4, now it's 0x0\n"}, RES_OK},
        {"bad block that cannot be erased", false, 0, false, {Failure(AlgorithmTypes::ERASE, 0x4, 7u << 12, 0xC0)},
         {}, RES_OK},
        // Blocks 0..7 erased (abort questions 1..8); the ninth question, at block 8, aborts and
        // power-down skips its re-scan.
        {"aborted after the bad block was erased", true, 9, false, {}, {}, RES_ABORT},
        // A socket that has left the job by power-down is not compared.
        {"erasable bad block on a socket that fails later", true, 0, true,
         {Failure(AlgorithmTypes::ERASE, 0x4, 8u << 12, 0xC0)}, {}, RES_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        sim::JobDescription jobDesc = EraseJob(kNone, {0, 15});
        sim::FactoryBadBlock bad = Bad(7, 0x00FF);
        bad.erasable = c.erasable;
        jobDesc.socketSetups[2].faults.badBlocks = {bad};
        if (c.failsLater) jobDesc.socketSetups[2].faults.eraseFailures = {sim::EraseFailure{8, 0}};
        jobDesc.abortAtSysEventCall = c.abortAt;
        const sim::JobResult r = Run(jobDesc);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(Codes(r), std::vector<int>{c.code});
        EXPECT_EQ(Device(2).EraseCount(7), 1u) << "the None scheme erases bad blocks";
        EXPECT_EQ(Failures(r), c.failures);
        EXPECT_EQ(LogLines(r, "Inconsistent"), c.inconsistent);
        if (c.abortAt) {
            EXPECT_EQ(Erases(0, 7, 9), (std::vector<u32>{1, 0, 0})) << "nothing after the abort";
            EXPECT_EQ(CountOf(runner.Host().Notifications(), "BBScan 0"), 1u) << "no re-scan after an abort";
        }
    }
}

TEST_F(EraseTest, AnEraseFailureFailsItsSocketsAndEndsTheEraseOnlyWhenNoneIsLeft) {
    struct Case {
        const char* name;
        u8 failing;    // sockets whose erase of block 5 fails
        u8 badOn;      // sockets where block 5 is a factory bad block
        u8 stuck;      // sockets whose device sticks busy in its first erase
        int code;
        std::vector<std::string> failures;
        std::array<u32, 4> block6;  // erases of block 6 afterwards
        u32 failedBlock;
    };
    const std::string kFailTrace =
        "StdNand::EraseBlock(): Erase fail on logblock = #%u, die blocks num: DUT1=#%u, DUT2=#%u, DUT3=#%u, DUT4=#%u\n";
    const Case cases[] = {
        {"one socket", 0x2, 0, 0, RES_OK, {Failure(AlgorithmTypes::ERASE, 0x2, 5u << 12, 0xC0)}, {1, 0, 1, 1}, 5},
        {"every socket", 0xF, 0, 0, RES_ERASE_FAIL, {Failure(AlgorithmTypes::ERASE, 0xF, 5u << 12, 0xC0)}, {0, 0, 0, 0}, 5},
        // The socket set aside for its bad block is still in the job.
        {"every socket but the one where the block is bad", 0xB, 0x4, 0, RES_OK,
         {Failure(AlgorithmTypes::ERASE, 0xB, 5u << 12, 0xC0)}, {0, 0, 1, 0}, 5},
        // Power-down then raises nothing.
        {"every socket stuck busy in its first erase", 0, 0, 0xF, RES_ERASE_FAIL,
         {Failure(AlgorithmTypes::ERASE, 0xF, 0, 0xC0)}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        sim::JobDescription jobDesc = EraseJob(kSkip, {0, 9});
        for (u32 i = 0; i < 4; ++i) {
            if (c.failing & (1u << i)) jobDesc.socketSetups[i].faults.eraseFailures = {sim::EraseFailure{5, 0}};
            if (c.badOn & (1u << i)) jobDesc.socketSetups[i].faults.badBlocks = {Bad(5)};
            if (c.stuck & (1u << i)) jobDesc.socketSetups[i].faults.stuckBusy = sim::kStuckOnErase;
        }
        const sim::JobResult r = Run(jobDesc);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(Codes(r), std::vector<int>{c.code});
        EXPECT_EQ(Failures(r), c.failures);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Device(i).EraseCount(6), c.block6[i]) << "socket " << i;
        if (c.badOn) {
            EXPECT_EQ(Device(2).EraseCount(5), 0u);
        }
        char trace[160];
        const u32 b = c.failedBlock;
        std::snprintf(trace, sizeof trace, kFailTrace.c_str(), b, b, b, b, b);
        EXPECT_TRUE(sim::DebugChannel::Contains(trace)) << trace;
    }
}

TEST_F(EraseTest, TheEraseThroughTheSchemeErasesTheMappedBlocksOnly) {
    DeviceTableScope table;
    _parms.algFlags |= ALG_ERASE_THROUGH_SCHEME;
    // Image blocks 3 and up have no block on socket 1.
    ScanScheme().unmappedFrom = 3;
    ScanScheme().unmappedMask = 0x2;
    sim::JobDescription jobDesc = EraseJob(kScanSchemeId, {0, 5});
    jobDesc.socketSetups[0].faults.badBlocks = {Bad(2), Bad(4)};
    const sim::JobResult r = Run(jobDesc);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_EQ(Codes(r), std::vector<int>{RES_OK});
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(Erases(0, 0, 8), (std::vector<u32>{1, 1, 0, 1, 0, 1, 1, 1, 0})) << "image blocks 0-5 skip 2 and 4";
    EXPECT_EQ(Erases(1, 0, 8), (std::vector<u32>{1, 1, 1, 0, 0, 0, 0, 0, 0})) << "unmapped blocks are left out";
    EXPECT_EQ(Erases(2, 0, 8), (std::vector<u32>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(ErasedBlocks(s, 8032, 8191), 0u) << "the reserve is never touched";
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(sim::DebugChannel::Contains("StdNand::EraseUsingBBM()\n"));
}

TEST_F(EraseTest, AnInactiveSocketSeesNoCycleOfTheWholeJob) {
    sim::JobDescription jobDesc = EraseJob(kScanSchemeId, {0, 9});
    jobDesc.operations = {sim::JobOp::IdCheck, sim::JobOp::Erase};
    jobDesc.sockets = 0xB;  // socket index 2 (host socket 2) is not in the job
    // Its device would fail the ID check and carries a bad block and a mark that power-down would
    // see erased, if anything reached it.
    sim::FactoryBadBlock bad = Bad(7);
    bad.erasable = true;
    jobDesc.socketSetups[2].faults.badBlocks = {bad};
    jobDesc.socketSetups[2].faults.idBytes = std::vector<u8>{0xAD, 0xB1};
    jobDesc.socketSetups[0].faults.badBlocks = {Bad(3)};
    const sim::JobResult r = Run(jobDesc);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_EQ(Codes(r), (std::vector<int>{RES_OK, RES_OK}));
    EXPECT_TRUE(r.failures.empty()) << Failures(r).front();
    EXPECT_TRUE(Logged(r, "Skt2 bad blocks= <disabled> "));
    EXPECT_EQ(Reports(), std::vector<std::string>{"ReportBadBlock(0x1,3)"});
    EXPECT_EQ(ErasedBlocks(2, 0, 8191), 0u);
    EXPECT_EQ(Device(2).ReadWordRaw(7, 0, 1024), 0x0000);
    EXPECT_EQ(ErasedBlocks(1, 0, 9), 10u) << "the others were erased";
    EXPECT_TRUE(LogLines(r, "Inconsistent").empty());
}

}  // namespace
