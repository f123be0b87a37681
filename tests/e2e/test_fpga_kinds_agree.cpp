// The same job on the standard and on the accelerated FPGA: the verdicts, the failure reports
// and what every socket's device holds must not depend on the kind. The cases are those where
// the two paths judge a page in different ways: the sequencer's verify while programming and
// its compare, with their 4-bit bit-error counts, against the processor's compare with its own
// count; the spare area that on-chip ECC owns; and pages left unprogrammed as free.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/test_program_support.h"

using namespace progtest;

namespace {

constexpr u32 kImageBlocks = 3;
constexpr u32 kSchemeNone = 0x00;
constexpr u32 kFlippedSocket = 1;  // socket index of every injected fault (host socket 3)

// n flipped bits of one page: bit 0 of consecutive main-area words from word 10.
std::vector<sim::ReadBitFlip> MainFlips(u32 block, u32 page, u32 n) {
    std::vector<sim::ReadBitFlip> v;
    for (u32 k = 0; k < n; ++k) v.push_back(sim::ReadBitFlip{block, page, 10 + k, 0});
    return v;
}

// n flipped bits in the spare area of one page.
std::vector<sim::ReadBitFlip> SpareFlips(u32 block, u32 page, u32 n) {
    std::vector<sim::ReadBitFlip> v;
    for (u32 k = 0; k < n; ++k) v.push_back(sim::ReadBitFlip{block, page, 1030 + k, 3});
    return v;
}

std::vector<sim::ReadBitFlip> Joined(std::vector<sim::ReadBitFlip> a, const std::vector<sim::ReadBitFlip>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct KindsCase {
    const char* name = "";
    std::map<std::string, u32> features;  // "Verify After Programming" is on unless given 0
    std::vector<sim::ReadBitFlip> flips;
    bool fails = false;  // the flipped socket fails (on both kinds)
    u32 scheme = kSchemeSkip;
    std::vector<u32> badBlocks;                   // factory bad blocks of the flipped socket
    std::vector<std::pair<u32, u32>> freePages;   // image (block, page) made all 0xFF
    std::vector<u32> freeBlocks;                  // image blocks made all 0xFF
};

const char* const kAllowance = "Error bits allowed in one page";
const char* const kEcc = "Hardware ECC";
const char* const kSkipFree = "Skip Free Pages";
const char* const kAfterProg = "Verify After Programming";

KindsCase Flipped(const char* name, std::map<std::string, u32> features, std::vector<sim::ReadBitFlip> flips,
                  bool fails) {
    KindsCase c;
    c.name = name;
    c.features = std::move(features);
    c.flips = std::move(flips);
    c.fails = fails;
    return c;
}

std::vector<KindsCase> Cases() {
    std::vector<KindsCase> v = {
        Flipped("BelowTheAllowance", {{kAllowance, 2}}, MainFlips(1, 5, 1), false),
        Flipped("AtTheAllowance", {{kAllowance, 2}}, MainFlips(1, 5, 2), false),
        Flipped("AboveTheAllowance", {{kAllowance, 2}}, MainFlips(1, 5, 3), true),
        Flipped("NoAllowance", {}, MainFlips(1, 5, 1), true),
        // The sequencer's count stops at 15: it decides against a smaller allowance only.
        Flipped("FifteenAgainstFourteen", {{kAllowance, 14}}, MainFlips(1, 5, 15), true),
        Flipped("FifteenAtFifteen", {{kAllowance, 15}}, MainFlips(1, 5, 15), false),
        Flipped("SixteenAgainstFifteen", {{kAllowance, 15}}, MainFlips(1, 5, 16), true),
        Flipped("SixteenAtSixteen", {{kAllowance, 16}}, MainFlips(1, 5, 16), false),
        Flipped("SeventeenAgainstSixteen", {{kAllowance, 16}}, MainFlips(1, 5, 17), true),
        // Under on-chip ECC the spare area is not compared, though the sequencer programs it.
        Flipped("SpareOnlyUnderEcc", {{kEcc, 1}}, SpareFlips(1, 5, 2), false),
        Flipped("MainAtAllowanceWithSpareUnderEcc", {{kEcc, 1}, {kAllowance, 2}},
                Joined(MainFlips(1, 5, 2), SpareFlips(1, 5, 3)), false),
        Flipped("MainAboveAllowanceUnderEcc", {{kEcc, 1}, {kAllowance, 1}},
                Joined(MainFlips(1, 5, 2), SpareFlips(1, 5, 1)), true),
        Flipped("SpareWithoutEcc", {}, SpareFlips(1, 5, 1), true),
        // Without the verify while programming: the processor's verify against the sequencer's.
        Flipped("VerifyAboveTheAllowance", {{kAfterProg, 0}, {kAllowance, 2}}, MainFlips(1, 5, 3), true),
        Flipped("VerifyFifteenAtFifteen", {{kAfterProg, 0}, {kAllowance, 15}}, MainFlips(1, 5, 15), false),
        Flipped("VerifySixteenAgainstFifteen", {{kAfterProg, 0}, {kAllowance, 15}}, MainFlips(1, 5, 16), true),
    };
    // Pages left out as free are compared too: a bad block left with its marks under "None",
    // and a free page that reads back other data.
    KindsCase bad = Flipped("FreeBlockOnABadBlock", {{kSkipFree, 1}}, {}, true);
    bad.scheme = kSchemeNone;
    bad.badBlocks = {2};
    bad.freeBlocks = {2};
    v.push_back(bad);
    KindsCase page = Flipped("FreePageReadsOtherData", {{kSkipFree, 1}}, MainFlips(1, 5, 1), true);
    page.freePages = {{1, 5}};
    v.push_back(page);
    KindsCase pass = Flipped("FreePagesPass", {{kSkipFree, 1}}, {}, false);
    pass.freePages = {{0, 7}, {1, 0}, {1, 63}};
    v.push_back(pass);
    return v;
}

struct KindsParam {
    KindsCase c;
    u32 hostJob;  // the job record's operation
};
void PrintTo(const KindsParam& p, std::ostream* os) { *os << p.c.name; }

const char* HostJobName(u32 op) {
    return op == JOB_OP_PROGRAM ? "Program" : op == JOB_OP_VERIFY_READ ? "Verify" : "ProgramVerify";
}

std::vector<KindsParam> Params() {
    std::vector<KindsParam> v;
    // Every case in a program-and-verify job, where the sequencer's separate verify is left out;
    // those that tell the other host jobs apart in those too.
    const std::vector<std::string> allJobs = {"AboveTheAllowance", "FifteenAtFifteen", "MainAtAllowanceWithSpareUnderEcc",
                                              "FreeBlockOnABadBlock"};
    for (const KindsCase& c : Cases()) {
        v.push_back({c, JOB_OP_PROGRAM_VERIFY});
        if (std::find(allJobs.begin(), allJobs.end(), c.name) == allJobs.end()) continue;
        v.push_back({c, JOB_OP_PROGRAM});
        v.push_back({c, JOB_OP_VERIFY_READ});
    }
    return v;
}

class FpgaKindsTest : public ::testing::TestWithParam<KindsParam> {
protected:
    struct Outcome {
        sim::JobResult result;
        std::vector<std::vector<u8>> blocks[4];  // every block the job can touch, per socket
        std::vector<u32> programmed[4];
    };

    Outcome RunOn(bool accelerated, const std::vector<u8>& image) {
        const KindsParam& p = GetParam();
        sim::JobDescription jobDesc = ProgramJob(image, accelerated, p.c.scheme);
        jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Verify};
        jobDesc.jobOperation = p.hostJob;
        jobDesc.features[kAfterProg] = 1;
        for (const auto& f : p.c.features) jobDesc.features[f.first] = f.second;
        sim::NandFaults& faults = jobDesc.socketSetups[kFlippedSocket].faults;
        faults.bitFlips = p.c.flips;
        for (u32 b : p.c.badBlocks) faults.badBlocks.push_back(Bad(b));

        sim::JobRunner runner;
        Outcome o;
        o.result = runner.Run(jobDesc);
        const sim::JobResult& r = o.result;
        EXPECT_FALSE(r.error) << PathName(accelerated) << ": " << r.error->code << " \"" << r.error->text << "\"";
        EXPECT_TRUE(r.destroyed);
        for (const std::string& v : r.violations) ADD_FAILURE() << PathName(accelerated) << ": " << v;
        for (const std::string& m : r.memoryProblems) ADD_FAILURE() << PathName(accelerated) << ": " << m;
        for (u32 s = 0; s < 4; ++s) {
            const sim::NandDevice& dev = *runner.GetBoard().Device(s);
            o.programmed[s] = dev.ProgrammedBlocks();
            for (u32 b = 0; b < kImageBlocks + 1; ++b) o.blocks[s].push_back(dev.ReadBlockRaw(b));
        }
        return o;
    }
};

// A socket that fails while the sequencer programs is left at once, where the standard path
// programs it to the end before its verify fails it: a failed socket's device is compared up
// to the page reported, a passing socket's device wholly.
TEST_P(FpgaKindsTest, SameVerdictsReportsAndDevices) {
    const KindsCase& c = GetParam().c;
    std::vector<u8> image = PatternImage(kImageBlocks);
    for (const auto& fp : c.freePages) FillPage(image, fp.first, fp.second, 0xFF);
    for (u32 b : c.freeBlocks)
        for (u32 p = 0; p < kPagesPerBlock; ++p) FillPage(image, b, p, 0xFF);

    const Outcome std_ = RunOn(false, image);
    const Outcome sm = RunOn(true, image);
    const sim::JobResult& a = std_.result;
    const sim::JobResult& b = sm.result;

    ASSERT_EQ(a.operations.size(), b.operations.size());
    for (size_t k = 0; k < a.operations.size(); ++k)
        EXPECT_EQ(a.operations[k].code, b.operations[k].code) << a.operations[k].name;
    EXPECT_EQ(a.inJob, b.inJob);
    EXPECT_EQ(a.failed, b.failed);
    EXPECT_EQ(a.failed, c.fails ? 1u << kFlippedSocket : 0u);
    EXPECT_EQ(Reports(a), Reports(b));
    ASSERT_EQ(a.failures.size(), c.fails ? 1u : 0u);
    for (const sim::FailureRecord& f : a.failures) EXPECT_EQ(f.op, AlgorithmTypes::VERIFY);

    for (u32 s = 0; s < 4; ++s) {
        if (!(a.failed & (1u << s))) {
            EXPECT_EQ(std_.programmed[s], sm.programmed[s]) << "socket " << s;
            for (u32 blk = 0; blk < std_.blocks[s].size(); ++blk)
                EXPECT_TRUE(std_.blocks[s][blk] == sm.blocks[s][blk]) << "socket " << s << " block " << blk;
            continue;
        }
        const u32 failBlock = a.failures[0].address >> 12;
        const u32 failPage = a.failures[0].address & 0xFFF;
        for (u32 blk = 0; blk <= failBlock; ++blk) {
            const u32 pages = blk < failBlock ? kPagesPerBlock : failPage + 1;
            const size_t bytes = static_cast<size_t>(pages) * kPageBytes;
            EXPECT_TRUE(std::equal(std_.blocks[s][blk].begin(), std_.blocks[s][blk].begin() + static_cast<std::ptrdiff_t>(bytes),
                                   sm.blocks[s][blk].begin()))
                << "failed socket " << s << " block " << blk;
        }
    }
    // The passing sockets hold the image, free pages erased.
    for (u32 s = 0; s < 4; ++s) {
        if (a.failed & (1u << s)) continue;
        for (u32 blk = 0; blk < kImageBlocks; ++blk)
            EXPECT_TRUE(std_.blocks[s][blk] == ImageBlock(image, blk)) << "socket " << s << " block " << blk;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FpgaKindsTest, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<KindsParam>& i) {
                             return std::string(i.param.c.name) + HostJobName(i.param.hostJob) + "Job";
                         });

}  // namespace
