// Power-up and power-down through whole jobs: the default mark scan over all 8192 blocks of every
// socket, what the scheme is told and in which order, the socket failures of the scheme's limits,
// the safety ID check, busy time-outs, the scheme's own scan styles with their fallback levels,
// and the power-down re-scan.
#include <map>

#include "test_powerup_fixture.h"

using namespace cycletest;
using testsupport::kScanSchemeId;
using testsupport::ScanRecord;
using testsupport::ScanScheme;

namespace {

using Faults = std::array<std::vector<sim::FactoryBadBlock>, 4>;

// Index i in the socket array is bit 1 << i in the reported masks, but the logs number the sockets
// differently: the listing's "Skt" counts down and the trace's "DUT" counts up. Index 2 is
// therefore mask 0x4, Skt2 and DUT3, while index 0 is mask 0x1, Skt4 and DUT1.
sim::JobDescription WithBadBlocks(u32 scheme, const Faults& bad) {
    sim::JobDescription jobDesc = PowerUpJob(scheme);
    // Replaces the whole bad-block list of each socket, so a test that adds other faults must
    // leave this list alone or assign it afterwards.
    for (u32 i = 0; i < 4; ++i) jobDesc.socketSetups[i].faults.badBlocks = bad[i];
    return jobDesc;
}

// The nonzero bytes of a bad-block info array.
std::map<u32, u8> BadEntries(const std::vector<u8>& info) {
    // Turns the array into block-to-mask pairs, so a case lists a few entries and a mismatch
    // prints briefly. An empty array and one of zeros both give an empty map.
    std::map<u32, u8> out;
    for (u32 b = 0; b < info.size(); ++b)
        if (info[b]) out[b] = info[b];
    return out;
}

// GoogleTest builds a new fixture for each test, and with it a new runner and scheme scope. The
// cases inside one test share them, which is why the table loops that read the scan record or the
// traces call NextCase before each run.
class PowerUpTest : public CycleTest {};

// ---- The default scan --------------------------------------------------------------------------

struct MarkCase {
    const char* name;
    // By socket index; an empty list means a device without factory marks.
    Faults bad;
    // One call is expected per bad block, with the masks of its sockets combined, and not one per
    // socket.
    std::vector<std::string> reports;          // ReportBadBlock calls, in order
    std::map<u32, u8> info;                    // the bad-block info array
    // The number in angle brackets is the count of bad blocks on that socket, followed by the
    // blocks themselves. A socket with none still gets its line.
    std::array<std::string, 4> listing;        // "Skt%d bad blocks= ..." for socket 4..1
    std::vector<std::string> traces;           // debug-channel lines that must appear
    std::vector<std::string> absentTraces;     // and must not
};

// Block 100 is bad on indexes 1 and 3, so its mask is 0x2 | 0x8 = 0xA and it is reported once. It
// comes before block 8191 although index 0 is the socket with block 8191: the order is by block,
// not by socket.
TEST_F(PowerUpTest, FactoryMarksReachTheSchemeInBlockOrderWithTheirSocketMasks) {
    const MarkCase cases[] = {
        {"differ per socket, page 0 or page 1, different values",
         {{{Bad(2), Bad(4)}, {}, {Bad(7, 0x00FF, {1})}, {}}},
         {"ReportBadBlock(0x1,2)", "ReportBadBlock(0x1,4)", "ReportBadBlock(0x4,7)"},
         {{2, 0x1}, {4, 0x1}, {7, 0x4}},
         {"Skt4 bad blocks= < 2> 2, 4,", "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 1> 7,", "Skt1 bad blocks= < 0>"},
         {"StdNand::BadBlockMemUpdate(): read 0xFF on blk 7, page 1 on DUT3\n"},
         // A mark word of 0 shows on the comparator only: nothing to trace.
         {"on blk 2,", "on blk 4,"}},
        {"one block on several sockets, the device's last block",
         {{{Bad(8191, 0x7FFF, {1})}, {Bad(100, 0x0000, {0})}, {}, {Bad(100, 0xFF00, {0})}}},
         {"ReportBadBlock(0xA,100)", "ReportBadBlock(0x1,8191)"},
         {{100, 0xA}, {8191, 0x1}},
         {"Skt4 bad blocks= < 1> 8191,", "Skt3 bad blocks= < 1> 100,", "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 1> 100,"},
         {"read 0xFF00 on blk 100, page 0 on DUT4\n", "read 0x7FFF on blk 8191, page 1 on DUT1\n"},
         {"on blk 100, page 0 on DUT2", "on blk 100, page 1"}},
        {"no bad blocks", {}, {}, {},
         {"Skt4 bad blocks= < 0>", "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 0>"},
         {},
         {"StdNand::BadBlockMemUpdate(): read"}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The record and the debug channel would otherwise still hold the previous case, and both
        // the exact call list and the absent traces would be judged against old entries.
        NextCase();
        const sim::JobResult r = Run(WithBadBlocks(kScanSchemeId, c.bad));
        // An ASSERT returns from the test body, so a job that ends in an error also ends the
        // remaining cases. The streamed text is evaluated on failure alone, when there is an error
        // to dereference.
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_TRUE(r.failures.empty()) << Failures(r).front();

        // The full sequence is two opening calls, the reports, then the four closing calls.
        // Because the lists must be equal, a second round of reports from the power-down scan
        // would fail here as well.
        std::vector<std::string> expected = {"GetBlocksToMarkBad", "NewDevicesNotify"};
        expected.insert(expected.end(), c.reports.begin(), c.reports.end());
        for (const char* call : {"ReportBackBadBlock", "PostBadBlockInfo", "BadBlocksReadNotify",
                                 "CleanUpGetBlocksToMarkBad"})
            expected.push_back(call);
        EXPECT_EQ(SchemeCalls(), expected);
        EXPECT_EQ(BadEntries(ScanRecord().reportedInfo), c.info);
        EXPECT_EQ(LogLines(r, "Skt"), std::vector<std::string>(c.listing.begin(), c.listing.end()));
        for (const auto& t : c.traces) EXPECT_TRUE(sim::DebugChannel::Contains(t)) << t;
        for (const auto& t : c.absentTraces) EXPECT_FALSE(sim::DebugChannel::Contains(t)) << t;
        // Relies on the mark check being left on in this job: power-down then scans again and has
        // something to compare with the power-up result.
        EXPECT_EQ(LogLines(r, "Inconsistent").size(), 0u) << "the marks did not change";
    }
}

TEST_F(PowerUpTest, ThePowerStatesAndBothScansAreToldToTheHostInOrder) {
    struct Case {
        const char* name;
        std::map<std::string, u32> features;
        // 0 leaves the job unaborted; 1 aborts at the first such call.
        u32 abortAt;
        std::vector<std::string> notifications;
    };
    // Each scan contributes one pair of BBScan notifications. The second pair lies before the
    // closing PowerState, so the re-scan happens while the devices are still powered.
    const std::vector<std::string> full = {"PowerState 1", "BBScan 0", "BBScan 1", "BBScan 0", "BBScan 1", "PowerState 0"};
    const std::vector<std::string> noRescan = {"PowerState 1", "BBScan 0", "BBScan 1", "PowerState 0"};
    const Case cases[] = {
        {"re-scan at power-down", {}, 0, full},
        {"check switched off", {{"Check BB Marker In DataFile", 0}}, 0, noRescan},
        // The only abort question of this job is power-down's own.
        {"aborted job", {}, 1, noRescan},
    };
    // No NextCase is needed here: the checks read the job result and the host's own records, not
    // the scan record or the debug channel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::JobDescription jobDesc = PowerUpJob(kSkip);
        for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
        jobDesc.abortAtSysEventCall = c.abortAt;
        const sim::JobResult r = Run(jobDesc);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(runner.Host().Notifications(), c.notifications);
        // Pin 12 low before the supplies come on, high after, low again at power-down; the
        // supplies end switched off.
        std::vector<u32> pin12;
        // Keeps the level changes of pin 12 in their order and drops other pins and event kinds.
        // Since the whole list is compared, an additional level call on this pin would fail the
        // case too.
        for (const auto& e : runner.Host().PinEvents())
            if (e.kind == sim::PinEvent::LEVEL && e.pin == 12) pin12.push_back(e.a);
        EXPECT_EQ(pin12, (std::vector<u32>{PIN_LOW, PIN_HIGH, PIN_LOW}));
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(runner.Host().SupplyLevel(n), 0);
    }
}

// ---- What the scheme's limits and the devices make of the sockets -------------------------------

TEST_F(PowerUpTest, BadBlocksTheSchemeCannotTakeFailTheirSocketOrEndThePowerUp) {
    struct Case {
        const char* name;
        Faults bad;
        // In the case with limit 3, index 0 has four bad blocks and fails, while index 1 with its
        // single bad block passes. That shows the limit is applied per socket.
        u32 maxAllowed;  // "BB: max allowed"; 0 = the device's
        std::vector<std::string> logLines;
        std::vector<std::string> failures;
        u8 failed;
        // Set just for the case where all four sockets fail; as long as one socket is left,
        // power-up goes on without an error.
        bool powerUpError;
    };
    const Case cases[] = {
        {"block 0 bad on one socket",
         {{{}, {Bad(0), Bad(9)}, {}, {}}}, 0,
         {"Block 0 is bad on Skt3"},
         {Failure(AlgorithmTypes::READ, 0x2, 0, 1)}, 0x2, false},
        {"more bad blocks than allowed",
         {{{Bad(10), Bad(11), Bad(12), Bad(13)}, {Bad(10)}, {}, {}}}, 3,
         {"To many bad blocks on Skt4, need:5 blocks"},
         {Failure(AlgorithmTypes::READ, 0x1, 0, 1)}, 0x1, false},
        {"every socket failing",
         {{{Bad(0)}, {Bad(0)}, {Bad(0)}, {Bad(0)}}}, 0,
         {"Block 0 is bad on Skt4", "Block 0 is bad on Skt3", "Block 0 is bad on Skt2", "Block 0 is bad on Skt1"},
         {Failure(AlgorithmTypes::READ, 0x1, 0, 1), Failure(AlgorithmTypes::READ, 0x2, 0, 1),
          Failure(AlgorithmTypes::READ, 0x4, 0, 1), Failure(AlgorithmTypes::READ, 0x8, 0, 1)},
         0xF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        sim::JobDescription jobDesc = WithBadBlocks(kScanSchemeId, c.bad);
        // A 0 must not be written to the feature, since it stands for "not set" in this table and
        // not for a limit of zero blocks.
        if (c.maxAllowed) jobDesc.features["BB: max allowed"] = c.maxAllowed;
        const sim::JobResult r = Run(jobDesc);
        for (const auto& l : c.logLines) EXPECT_TRUE(Logged(r, l)) << l;
        // Block 0 bad on all four sockets gives four failures with one mask bit each, in index
        // order, and not a single failure with mask 0xF.
        EXPECT_EQ(Failures(r), c.failures);
        EXPECT_EQ(r.failed, c.failed);
        const std::vector<std::string> calls = SchemeCalls();
        if (c.powerUpError) {
            // Stops here when there is no error, because the lines below dereference it.
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.errorStage, "PowerUp");
            EXPECT_EQ(r.error->code, ERR_ALGO_JOB);
            EXPECT_EQ(r.error->file, "..\\StdNand");
            // The job error carries this general text for a bad block 0; the socket and the reason
            // are in the event log lines checked above.
            EXPECT_EQ(r.error->text, "unexpected number or position of bad blocks see eventlog");
            // The scheme has had the whole array and posted its listing by then.
            ASSERT_GE(calls.size(), 3u);
            // In a successful power-up, CleanUpGetBlocksToMarkBad follows these three calls. Here
            // BadBlocksReadNotify is the last one, so the error ends the sequence before the
            // clean-up call. The size check above keeps end() - 3 inside the vector.
            EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                      (std::vector<std::string>{"ReportBackBadBlock", "PostBadBlockInfo", "BadBlocksReadNotify"}));
        } else {
            EXPECT_FALSE(r.error) << r.error->text;
            // The failed socket is out of the power-down comparison: no inconsistency is seen.
            EXPECT_TRUE(LogLines(r, "Inconsistent").empty());
        }
    }
}

TEST_F(PowerUpTest, AnIdMismatchFailsItsSocketOnceAndTheOthersAreScanned) {
    struct Case {
        const char* name;
        std::array<sim::NandFaults, 4> faults;
        // The data of an ID failure is the expected byte, not the one read: a device answering
        // 0xB1 is reported with 0xB3. The first differing byte decides, so a wrong maker and an
        // empty socket both show 0xAD.
        std::string failure;
        std::string logLine;
        u8 failed;
    };
    sim::NandFaults wrongDevice;
    // The maker byte is right and the device byte differs, so the comparison gets as far as the
    // second byte.
    wrongDevice.idBytes = std::vector<u8>{0xAD, 0xB1};
    sim::NandFaults wrongMaker;
    wrongMaker.idBytes = std::vector<u8>{0x2C, 0xB3};
    sim::NandFaults empty;
    empty.absent = true;
    const Case cases[] = {
        {"wrong device ID", {{wrongDevice, {}, {}, {}}}, Failure(AlgorithmTypes::ID_CHECK, 0x1, 0, 0xB3),
         "StdNand::IDCheckLoop(): failed on socket(s): 4, ", 0x1},
        {"empty socket", {{{}, {}, {}, empty}}, Failure(AlgorithmTypes::ID_CHECK, 0x8, 0, 0xAD),
         "StdNand::IDCheckLoop(): failed on socket(s): 1, ", 0x8},
        {"wrong maker on two sockets", {{{}, wrongMaker, wrongMaker, {}}}, Failure(AlgorithmTypes::ID_CHECK, 0x6, 0, 0xAD),
         "StdNand::IDCheckLoop(): failed on socket(s): 2, 3, ", 0x6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        sim::JobDescription jobDesc = PowerUpJob(kScanSchemeId);
        // Leaves out the re-scan at power-down, so the scan results looked at below come from
        // power-up.
        jobDesc.features["Check BB Marker In DataFile"] = 0;
        // This assigns the whole fault structure, including its bad-block list, so it has to come
        // before the loop that sets the bad blocks; in the other order the marks would be lost.
        for (u32 i = 0; i < 4; ++i) jobDesc.socketSetups[i].faults = c.faults[i];
        // A bad block on every socket shows which sockets the scan still read.
        for (u32 i = 0; i < 4; ++i) jobDesc.socketSetups[i].faults.badBlocks = {Bad(20 + i)};
        const sim::JobResult r = Run(jobDesc);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(Failures(r), std::vector<std::string>{c.failure}) << "one report, not one per ID read";
        // The loop announces a count of 256, yet a failing socket gives one summary line and one
        // failure. The summary lists sockets by their log number, ascending: mask 0x6 is indexes 1
        // and 2, printed as "2, 3, ".
        EXPECT_EQ(LogLines(r, "StdNand::IDCheckLoop"),
                  (std::vector<std::string>{"StdNand::IDCheckLoop: count = 256", c.logLine}));
        EXPECT_EQ(r.failed, c.failed);
        // With failed = 0x6 the list is ReportBadBlock(0x1,20) and ReportBadBlock(0x8,23). The
        // masks are printed in decimal behind "0x", which matches hexadecimal here because 1, 2, 4
        // and 8 are the same in both.
        std::vector<std::string> expected;
        for (u32 i = 0; i < 4; ++i)
            if (!(c.failed & (1u << i)))
                expected.push_back("ReportBadBlock(0x" + std::to_string(1u << i) + "," + std::to_string(20 + i) + ")");
        EXPECT_EQ(Reports(), expected);
    }
}

// Runs one job description three times, each time with more in it: a wrong ID with no operation,
// then the host's ID check, then all sockets empty.
TEST_F(PowerUpTest, WithTheSafetyIdCheckClosedOnlyTheHostsIdCheckReadsTheId) {
    sim::JobDescription jobDesc = PowerUpJob(kSkip);
    jobDesc.features["forcely close safety ID check"] = 1;
    jobDesc.features["Check BB Marker In DataFile"] = 0;
    // The wrong device byte acts as a probe: an ID read during power-up would report socket 0, so
    // an empty failure list means that none was compared.
    jobDesc.socketSetups[0].faults.idBytes = std::vector<u8>{0xAD, 0xB1};
    sim::JobResult r = Run(jobDesc);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_TRUE(r.failures.empty()) << "no ID read at power-up, neither the loop nor before each block";
    EXPECT_TRUE(LogLines(r, "StdNand::IDCheckLoop").empty());
    EXPECT_TRUE(Logged(r, "safety ID check(what is designed to make sure the chip is properly working while detect "
                          "BB) had been forcely closed, NOT recommend!\n"));

    // The description keeps the closed safety check, so the failure expected next comes from this
    // operation and not from power-up.
    jobDesc.operations = {sim::JobOp::IdCheck};
    r = Run(jobDesc);
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0].code, RES_OK) << "sockets are left";
    EXPECT_EQ(Failures(r), std::vector<std::string>{Failure(AlgorithmTypes::ID_CHECK, 0x1, 0, 0xB3)});

    // Socket 0 keeps its wrong ID bytes, but being empty takes precedence: it is reported together
    // with the others under 0xF with the maker byte 0xAD, not separately with 0xB3.
    for (auto& s : jobDesc.socketSetups) s.faults.absent = true;
    r = Run(jobDesc);
    // Guards the index below. It also shows that power-up got through with four empty sockets, as
    // the operation was reached.
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_NE(r.operations[0].code, RES_OK) << "the host's ID check fails when no socket is left";
    EXPECT_EQ(Failures(r), std::vector<std::string>{Failure(AlgorithmTypes::ID_CHECK, 0xF, 0, 0xAD)});
}

TEST_F(PowerUpTest, BusyTimeOutsFailTheLateSocketsUnlessNoneIsLeft) {
    struct Case {
        const char* name;
        // By socket index; 0 is a device that becomes ready normally.
        std::array<u32, 4> stuck;
        // Time-outs carry data 0, unlike the bad-block failures of the limits test, which carry 1.
        // The address is block << 12 | page plus the word column, so the stuck mark read gives 0 +
        // 1024; a time-out from power-on gives 0.
        std::vector<std::string> failures;
        const char* powerUpError;  // null: none
    };
    const Case cases[] = {
        // The first mark read: block 0, page 0, at the mark column 1024.
        {"stuck on the first mark read", {0, sim::kStuckOnRead, 0, 0},
         {Failure(AlgorithmTypes::READ, 0x2, (0u << 12 | 0) + 1024, 0)}, nullptr},
        {"one socket stuck from power-on", {0, 0, sim::kStuckAtPowerOn, 0},
         {Failure(AlgorithmTypes::READ, 0x4, 0, 0)}, nullptr},
        {"every socket stuck from power-on",
         {sim::kStuckAtPowerOn, sim::kStuckAtPowerOn, sim::kStuckAtPowerOn, sim::kStuckAtPowerOn},
         {Failure(AlgorithmTypes::READ, 0xF, 0, 0)}, "Unknown error calling ResetDie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::JobDescription jobDesc = PowerUpJob(kSkip);
        jobDesc.features["Check BB Marker In DataFile"] = 0;
        for (u32 i = 0; i < 4; ++i) jobDesc.socketSetups[i].faults.stuckBusy = c.stuck[i];
        const sim::JobResult r = Run(jobDesc);
        EXPECT_EQ(Failures(r), c.failures);
        // Sockets that time out together share one failure: all four stuck give a single entry
        // with mask 0xF, and with no socket left the reset ends power-up in an error.
        if (c.powerUpError) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.errorStage, "PowerUp");
            EXPECT_EQ(r.error->code, ERR_ALGO_JOB);
            EXPECT_EQ(r.error->text, c.powerUpError);
        } else {
            EXPECT_FALSE(r.error) << r.error->text;
            // The listing has a line for each of the four sockets, the timed-out one included.
            EXPECT_EQ(LogLines(r, "Skt").size(), 4u) << "the others were scanned and listed";
        }
    }
}

// ---- Mark tables of the scheme -------------------------------------------------------------------

TEST_F(PowerUpTest, TheSchemesMarkTableDecidesWhichSpareWordsMakeABlockBad) {
    // Short names for the table entries. Position k of a table describes spare word k, and END
    // closes it, so {OR, NONE, NONE, NONE, NONE, OR, END} looks at spare words 0 and 5.
    constexpr u16 OR = BBMARK_WORD_OR, AND = BBMARK_WORD_AND, LOW_OR = BBMARK_LOW_OR, NONE = BBMARK_NONE,
                  END = BBMARK_END;
    struct Word {
        // spareWord counts 16-bit words from the start of the spare area, so it uses the same
        // numbering as the positions in the table.
        u32 socket, block, page, spareWord;
        u16 value;
    };
    struct Case {
        const char* name;
        std::vector<u16> table;
        std::map<std::string, u32> features;
        // Mask of the sockets that take part; 0x7 leaves out index 3.
        u8 sockets;
        // Written besides the mark on block 2, partly as counterexamples. With two AND words,
        // block 30 has both words at 0 and is bad, while block 31 has word 1 alone and stays good.
        // For the low byte, 0x00FF reads as unmarked and 0xFF00 as marked.
        std::vector<Word> words;
        // Under the flag value 0x1234 block 2 is missing on purpose: its word reads 0x0000, which
        // is not equal to the flag, and block 30 is the one reported.
        std::vector<std::string> reports;
        const char* powerUpError;  // null: none
    };
    // Spare word 0 alone carries the factory mark of block 2 on socket 0 in every case.
    const Case cases[] = {
        {"OR words: any one marked", {OR, NONE, NONE, NONE, NONE, OR, END}, {}, 0xF,
         {{1, 30, 0, 5, 0x0000}, {2, 31, 1, 3, 0x0000}},
         {"ReportBadBlock(0x1,2)", "ReportBadBlock(0x2,30)"}, nullptr},
        {"AND words: every one marked", {AND, AND, END}, {}, 0xF,
         {{1, 30, 0, 0, 0x0000}, {1, 30, 0, 1, 0x0000}, {2, 31, 1, 1, 0x0000}},
         {"ReportBadBlock(0x2,30)"}, nullptr},
        {"low byte only", {LOW_OR, END}, {}, 0xF,
         {{1, 30, 0, 0, 0x00FF}, {2, 31, 0, 0, 0xFF00}},
         {"ReportBadBlock(0x1,2)", "ReportBadBlock(0x4,31)"}, nullptr},
        {"no mark word in the table", {NONE, NONE, END}, {}, 0xF, {{1, 30, 0, 0, 0x0000}}, {}, nullptr},
        // With a flag value a word counts when it equals the flag; socket 3 is out of the job and
        // must not count on every block although its flags stay clear.
        {"special flag value", {OR, END}, {{"Bad Block Flag Type", 1}, {"Special BB flag", 0x1234}}, 0x7,
         {{1, 30, 1, 0, 0x1234}},
         {"ReportBadBlock(0x2,30)"}, nullptr},
        {"flag type without a flag value", {OR, END}, {{"Bad Block Flag Type", 1}}, 0xF, {}, {},
         "Cannot find Special BB mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        // NextCase clears the record but not the scheme's configuration, so each case has to set
        // its own table.
        ScanScheme().markTable = c.table;
        sim::FactoryBadBlock markWordOnly = Bad(2);
        // Limits the factory mark to one spare word. The AND case depends on it: were word 1
        // marked too, block 2 would count as bad there.
        markWordOnly.extent = sim::MarkExtent::Word;
        sim::JobDescription jobDesc = WithBadBlocks(kScanSchemeId, {{{markWordOnly}, {}, {}, {}}});
        for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
        jobDesc.features["Check BB Marker In DataFile"] = 0;
        jobDesc.sockets = c.sockets;
        // The lambda takes its own copy of the words, so the job description does not depend on
        // the case's lifetime.
        const std::vector<Word> words = c.words;
        jobDesc.prepareBoard = [words](sim::Board& board) {
            // The column is in 16-bit words: the 2048 main bytes are 1024 words, so spare word 5
            // is column 1029.
            for (const Word& w : words) board.Device(w.socket)->WriteWordRaw(w.block, w.page, 1024 + w.spareWord, w.value);
        };
        const sim::JobResult r = Run(jobDesc);
        if (c.powerUpError) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.errorStage, "PowerUp");
            // A missing flag value is reported as an internal error, unlike the ERR_ALGO_JOB that
            // failing sockets lead to.
            EXPECT_EQ(r.error->code, ERR_ALGO_INTERNAL);
            EXPECT_EQ(r.error->text, c.powerUpError);
            continue;
        }
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_TRUE(r.failures.empty());
        EXPECT_EQ(Reports(), c.reports);
    }
}

// ---- The scheme's scan styles --------------------------------------------------------------------

// Per socket, the bad blocks a table page names: word 0 = n, words 1..n = the blocks.
void TablePageWrite(sim::NandDevice& dev, u32 block, u32 page, const std::vector<u16>& blocks) {
    // An empty list still writes a count of 0. Without it the word would stay erased and read
    // 0xFFFF instead of "no bad blocks".
    dev.WriteWordRaw(block, page, 0, static_cast<u16>(blocks.size()));
    // For {50, 51} words 0 to 2 become 2, 50, 51. They lie in the main area, so the table block
    // gets no bad-block mark from this.
    for (u32 k = 0; k < blocks.size(); ++k) dev.WriteWordRaw(block, page, k + 1, blocks[k]);
}

TEST_F(PowerUpTest, TheSchemesScanStyleAndItsFallbackLevels) {
    struct Case {
        const char* name;
        // Level 0 scans by the default marks, level 1 uses the scheme's style and fails power-up
        // if it gives no result, and level 2 falls back to the default scan in that situation.
        u32 level;  // "bad block detection"
        int style;
        // False makes the scheme end its scan without a result, which is what separates levels 1
        // and 2.
        bool infoOk;
        std::vector<std::string> reports;
        std::vector<std::string> logLines;
        std::vector<std::string> failures;
        bool powerUpError;
        // 32 is a power-up scan and a power-down scan of 16 blocks each. The failing level 1 case
        // stops at 16, because power-up ends before there is anything to re-scan.
        size_t markQueries;  // page-check queries, 16 a scan
        int tablePages;      // table pages read, one a scan
    };
    // What the default scan finds, in block order over all sockets. The page check sees blocks 3
    // and 9 alone, and the table names 33, 50 and 51, which carry no factory mark, so the reports
    // tell which source was used.
    const std::vector<std::string> byMarks = {"ReportBadBlock(0x1,3)", "ReportBadBlock(0x4,9)", "ReportBadBlock(0x2,40)",
                                              "ReportBadBlock(0x1,60)"};
    const Case cases[] = {
        {"page check", 1, BBMARK_PAGECHECK, true, {"ReportBadBlock(0x1,3)", "ReportBadBlock(0x4,9)"},
         {"BBM Use BBMARK_PAGECHECK BB mark style\n"}, {}, false, 32, 0},
        {"table", 1, BBMARK_TABLE, true, {"ReportBadBlock(0x2,33)", "ReportBadBlock(0x8,50)", "ReportBadBlock(0x8,51)"},
         {"BBM Use BBMARK_TABLE BB mark style\n"}, {}, false, 0, 2},
        {"level 1, scheme without a result", 1, BBMARK_PAGECHECK, false, {}, {"BB mark style As error met\n"},
         {Failure(AlgorithmTypes::BAD_BLOCK_CHECK, 0xF, 0, 0)}, true, 16, 0},
        {"level 2, scheme without a result: the default scan", 2, BBMARK_TABLE, false, byMarks,
         {"Use BBMARK_DEFAULT BB mark style As error met\n"}, {}, false, 0, 2},
        {"level 0 ignores the scheme's style", 0, BBMARK_PAGECHECK, true, byMarks, {}, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        // The four settings outlive a case, so they are set each time, including those the case's
        // style does not use.
        ScanScheme().style = c.style;
        ScanScheme().badBlockInfoOk = c.infoOk;
        ScanScheme().pageCheckBlocks = 16;
        // Block 10, page 0: the same place that prepareBoard fills below, and the two must be
        // changed together.
        ScanScheme().tablePages = {{10, 0}};
        // Factory marks: blocks 3 and 9 inside the page-checked range, 40 and 60 outside it.
        sim::JobDescription jobDesc = WithBadBlocks(kScanSchemeId, {{{Bad(3), Bad(60)}, {Bad(40)}, {Bad(9)}, {}}});
        // Level 0 is tested by leaving the feature unset.
        if (c.level) jobDesc.features["bad block detection"] = c.level;
        jobDesc.prepareBoard = [](sim::Board& board) {
            TablePageWrite(*board.Device(0), 10, 0, {});
            TablePageWrite(*board.Device(1), 10, 0, {33});
            TablePageWrite(*board.Device(2), 10, 0, {});
            TablePageWrite(*board.Device(3), 10, 0, {50, 51});
        };
        const sim::JobResult r = Run(jobDesc);
        for (const auto& l : c.logLines) EXPECT_TRUE(Logged(r, l)) << l;
        EXPECT_EQ(Failures(r), c.failures);
        if (c.powerUpError) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.errorStage, "PowerUp");
            EXPECT_EQ(r.error->text, "Unknown error calling BadBlockMemUpdate");
        } else {
            ASSERT_FALSE(r.error) << r.error->text;
            EXPECT_EQ(Reports(), c.reports);
            EXPECT_TRUE(LogLines(r, "Inconsistent").empty()) << "power-down scans the same way";
        }
        const std::vector<int>& queries = ScanRecord().markQueries;
        ASSERT_EQ(queries.size(), c.markQueries);
        // The modulo checks that the second scan starts over at block 0: query 16 is for block 0
        // again, not block 16.
        for (size_t k = 0; k < queries.size(); ++k) EXPECT_EQ(queries[k], static_cast<int>(k % 16));
        EXPECT_EQ(ScanRecord().tablePagesAnalyzed, c.tablePages);
    }
}

TEST_F(PowerUpTest, APageCheckStopsWhereTheSchemeSaysSo) {
    ScanScheme().style = BBMARK_PAGECHECK;
    ScanScheme().pageCheckBlocks = 16;
    // The stop block itself is still queried, which gives the six queries 0 to 5. Block 3 lies
    // before it, and block 9 lies behind it though inside the 16-block range.
    ScanScheme().stopAtBlock = 5;
    sim::JobDescription jobDesc = WithBadBlocks(kScanSchemeId, {{{Bad(3)}, {}, {Bad(9)}, {}}});
    jobDesc.features["bad block detection"] = 1;
    // A re-scan at power-down would query the blocks a second time and append to the same list.
    jobDesc.features["Check BB Marker In DataFile"] = 0;
    const sim::JobResult r = Run(jobDesc);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_EQ(ScanRecord().markQueries, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Reports(), std::vector<std::string>{"ReportBadBlock(0x1,3)"}) << "block 9 was never read";
}

}  // namespace
