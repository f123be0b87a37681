// The one-time-programmable area on the test-only description with two dies and four OTP pages a
// die (entry A5h 5Ah, confirms 30h and 10h), driven by device records that name three OTP
// entries: programmed, verified, read and blank-checked at the end of each job operation.
#include <functional>
#include <string>
#include <vector>

#include "algorithm/stdnand/StdNand.h"
#include "byteorder.h"
#include "e2e/test_program_support.h"
#include "support/TestSchemePreProg.h"

using namespace progtest;

namespace {

constexpr u32 kPageWords = 1056;

// Device records of the two-die OTP description.
struct OtpDeviceRecords {
    OtpDeviceRecords() {
        parms.algFlags = (1u << ALG_DIES_MINUS1_SHIFT) | SUBTRACT_STARTBLK;
        otp.numEntries = 3;
        otp.cmdPrefixLen = 2;
        otp.cmdPrefix[0] = 0xA5;
        otp.cmdPrefix[1] = 0x5A;
        otp.cmdFlags = OTP_SEND_READ_CONFIRM | OTP_SEND_PROG_CONFIRM;
        otp.readConfirmCmd = 0x30;
        otp.progConfirmCmd = 0x10;
        otp.entries_p = entries;
    }
    KSAlgorithm* Create() {
        return StdNand::CreateObj(&parms, _pins, _sects, &params, &otp, dies, 0, 0, 0, 0, 0, false);
    }

    DEVPARMS parms = _parms;
    StdNandParamsPins params = alg_params;
    NandDieInfo dies[2] = {{0xB3, static_cast<PIN_NAME_E>(8), 0, 4095, {}},
                           {0xB4, static_cast<PIN_NAME_E>(15), 4096, 8191, {}}};
    // Sector (image block), block, page, column: die 0 page 0; die 1 page 1; die 0 page 2 from
    // column 16 on.
    NAND_OTP_Entry entries[3] = {{1, 0, 0, 0}, {2, 4096, 1, 0}, {3, 0, 2, 16}};
    NAND_OTP_Info otp{};
};

std::vector<u8> Erased() { return std::vector<u8>(kPageBytes, 0xFF); }

// An OTP page that is erased but for one word.
std::vector<u8> OtpPageWith(u32 word, u16 value) {
    std::vector<u8> page = Erased();
    Be16Store(&page[2 * word], value);
    return page;
}

class OtpTest : public ProgramJobTest {
protected:
    sim::JobDescription OtpJob(std::vector<sim::JobOp> ops, bool accelerated = false) {
        sim::JobDescription jobDesc = ProgramJob(image, accelerated);
        jobDesc.device = sim::NandDescription::TestTwoDieOtp();
        jobDesc.operations = std::move(ops);
        jobDesc.algorithm = [this] { return records.Create(); };
        return jobDesc;
    }

    OtpDeviceRecords records;
    const std::vector<u8> image = PatternImage(4);
};

class OtpCycleTest : public OtpTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OtpCycleTest, EveryOperationEndsWithItsOtpCounterpart) {
    sim::JobDescription jobDesc = OtpJob({sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify,
                                 sim::JobOp::Read},
                                GetParam());
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_EQ(r.operations.size(), 5u);
    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    EXPECT_TRUE(r.failures.empty());
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_TRUE(Device(s).ReadOtpPageRaw(0, 0) == ImagePage(image, 1, 0)) << "socket " << s;
        EXPECT_TRUE(Device(s).ReadOtpPageRaw(1, 1) == ImagePage(image, 2, 0)) << "socket " << s;
        // From its column on, the entry's page takes what fits of its sector.
        const std::vector<u8> page2 = Device(s).ReadOtpPageRaw(0, 2);
        EXPECT_TRUE(Slice(page2, 0, 32) == Slice(Erased(), 0, 32));
        EXPECT_TRUE(Slice(page2, 32, kPageBytes - 32) == Slice(image, PageOffset(3, 0), kPageBytes - 32));
        // Nothing else of the OTP areas was written.
        EXPECT_TRUE(Device(s).ReadOtpPageRaw(1, 0) == Erased());
        EXPECT_TRUE(Device(s).ReadOtpPageRaw(0, 3) == Erased());
    }
    ExpectDevicesHold(image);
    EXPECT_TRUE(r.readData == image);
    // Only the read of entry 0 waits the long delay.
    EXPECT_EQ(runner.Host().DelayLongTotal(), 50000u);
}

INSTANTIATE_TEST_SUITE_P(Fpgas, OtpCycleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return PathName(i.param); });

// ---- Failures ---------------------------------------------------------------------------------

struct OtpFailureCase {
    const char* name;
    std::vector<sim::JobOp> ops;
    u8 socket;         // index of the socket whose OTP page is preloaded
    u32 die, page;     // the preloaded OTP page
    u32 word;          // its one word that is not erased
    u16 value;
    bool onlyBlocks01;  // the host selects image blocks 0 and 1 only (entries 1 and 2 not taken)
    bool force;         // "Force OTP Blank Check"
    bool reported;
    int op;             // AlgorithmTypes::DEV_OP_E of the report
    u32 addr;           // (die-local block << 12 | page) + column + word
};

const OtpFailureCase kOtpFailureCases[] = {
    {"VerifyMismatch", {sim::JobOp::Program, sim::JobOp::Verify}, 2, 0, 0, 20, 0x0000, false, false, true,
     AlgorithmTypes::VERIFY, 20},
    {"BlankCheckDirtyWord", {sim::JobOp::BlankCheck}, 0, 1, 1, 7, 0x1234, false, false, true,
     AlgorithmTypes::BLANK_CHECK, (0 << 12 | 1) + 7},
    {"BlankCheckLeavesAnUnselectedEntry", {sim::JobOp::BlankCheck}, 0, 1, 1, 7, 0x1234, true, false, false, 0, 0},
    {"ForcedBlankCheckTakesItToo", {sim::JobOp::BlankCheck}, 0, 1, 1, 7, 0x1234, true, true, true,
     AlgorithmTypes::BLANK_CHECK, (0 << 12 | 1) + 7},
    {"BlankCheckStartsAtTheColumn", {sim::JobOp::BlankCheck}, 3, 0, 2, 10, 0x0001, false, false, false, 0, 0},
    {"BlankCheckFromTheColumnOn", {sim::JobOp::BlankCheck}, 3, 0, 2, 16, 0x0001, false, false, true,
     AlgorithmTypes::BLANK_CHECK, (0 << 12 | 2) + 16},
};

class OtpFailureTest : public OtpTest, public ::testing::WithParamInterface<OtpFailureCase> {};

TEST_P(OtpFailureTest, ReportsTheWord) {
    const OtpFailureCase& c = GetParam();
    sim::JobDescription jobDesc = OtpJob(c.ops);
    const std::vector<u8> preload = OtpPageWith(c.word, c.value);
    jobDesc.prepareBoard = [&c, &preload](sim::Board& board) {
        board.Device(c.socket)->WriteOtpPageRaw(c.die, c.page, preload.data(), preload.size());
    };
    if (c.onlyBlocks01) jobDesc.programBlocks = std::make_pair(0u, 1u);
    if (c.force) jobDesc.features["Force OTP Blank Check"] = 1;
    const sim::JobResult r = RunClean(jobDesc);

    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    std::vector<Report> expected;
    if (c.reported) {
        // A verify names the word it expected (what was programmed there), a blank check 0xFFFF.
        const u16 data = c.op == AlgorithmTypes::VERIFY ? Be16Load(&image[PageOffset(1, 0) + 2 * c.word]) : 0xFFFF;
        expected.push_back(Report{c.op, static_cast<u8>(1u << c.socket), c.addr, data});
    }
    EXPECT_EQ(Reports(r), expected);
    EXPECT_EQ(r.failed, c.reported ? 1u << c.socket : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtpFailureTest, ::testing::ValuesIn(kOtpFailureCases),
                         [](const ::testing::TestParamInfo<OtpFailureCase>& i) { return i.param.name; });

// ---- Read and program -------------------------------------------------------------------------

// The OTP read puts the OTP page, not the array, where its sector's data lie in the window.
TEST_F(OtpTest, ReadDeliversTheOtpPageIntoItsSector) {
    const std::vector<u8> otpPage = ImagePage(PatternImage(1, 9), 0, 0);
    sim::JobDescription jobDesc = OtpJob({sim::JobOp::Read});
    jobDesc.readSocket = 1;
    jobDesc.prepareBoard = [&otpPage](sim::Board& board) {
        board.Device(1)->WriteOtpPageRaw(0, 0, otpPage.data(), otpPage.size());
    };
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0].code, RES_OK);
    std::vector<u8> expected(image.size(), 0xFF);
    std::copy(otpPage.begin(), otpPage.end(), expected.begin() + static_cast<std::ptrdiff_t>(PageOffset(1, 0)));
    EXPECT_TRUE(r.readData == expected);
}

// An OTP page that does not take its data (here: a write-protected device) fails its socket. The
// scheme's program range ends before the OTP sector, so the sequencer pass of that window does
// not touch the devices and only the OTP program meets the protection.
TEST_F(OtpTest, AnOtpProgramThatFailsIsReported) {
    testsupport::PreProgSchemeScope scheme;
    testsupport::PreProgScheme().progBlocks = 3;
    sim::JobDescription jobDesc = OtpJob({sim::JobOp::Program}, true);
    jobDesc.features["Bad block handling type"] = testsupport::kPreProgSchemeId;
    jobDesc.windowBlocks = 1;
    jobDesc.progress = [this](const std::string& stage) {
        if (stage == "program: blocks 3-3 of 4") runner.GetBoard().Device(2)->SetWriteProtect(true);
    };
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0].code, RES_OK);
    EXPECT_EQ(Reports(r), (std::vector<Report>{ProgReport(0x4, 0, 2 + 16)}));
    EXPECT_EQ(r.failed, 0x4);
    EXPECT_TRUE(Device(2).ReadOtpPageRaw(0, 2) == Erased());
    EXPECT_TRUE(Slice(Device(1).ReadOtpPageRaw(0, 2), 32, kPageBytes - 32) ==
                Slice(image, PageOffset(3, 0), kPageBytes - 32));
}

}  // namespace
