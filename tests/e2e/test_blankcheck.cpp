// Blank check of the blocks selected for programming, on both paths: a word that is not erased,
// in the main or the spare area, fails its socket with the word's address; only selected blocks
// are read; the sequencer path checks the first part of each block under "Verify Level"; and a
// scheme's disturbed check leaves out the sockets it has no data for.
#include <string>
#include <vector>

#include "e2e/test_program_support.h"
#include "support/TestSchemePreProg.h"

using namespace progtest;

namespace {

constexpr u16 kDirt = 0x5A5A;

// A word that is not erased: socket mask, physical (= image) block, page, word.
struct Dirt {
    u8 sockets;
    u32 block;
    u32 page;
    u32 word;
};

// A blank-check job over the three blocks of the image, on devices that hold the dirt.
sim::JobDescription BlankCheckJob(bool accelerated, const std::vector<Dirt>& dirt) {
    sim::JobDescription jobDesc = ProgramJob(PatternImage(3), accelerated);
    jobDesc.operations = {sim::JobOp::BlankCheck};
    jobDesc.prepareBoard = [dirt](sim::Board& board) {
        for (const Dirt& d : dirt)
            for (u32 s = 0; s < 4; ++s)
                if (d.sockets & (1u << s)) board.Device(s)->WriteWordRaw(d.block, d.page, d.word, kDirt);
    };
    return jobDesc;
}

Report BlankReport(u8 mask, u32 addr) { return Report{AlgorithmTypes::BLANK_CHECK, mask, addr, 0xFFFF}; }

struct BlankCase {
    const char* name;
    Dirt dirt;
    u32 verifyLevel;  // 0: not given
    bool reported;
    int result;
};

const BlankCase kBlankCases[] = {
    {"MainWordOneSocket", {0x8, 1, 7, 5}, 0, true, RES_OK},
    {"SpareWordOneSocket", {0x8, 1, 7, 1040}, 0, true, RES_OK},
    {"LastWordOfTheBlock", {0x2, 2, 63, 1055}, 0, true, RES_OK},
    {"EverySocket", {0xF, 0, 3, 17}, 0, true, RES_BLANK_FAIL},
    {"UnselectedBlockIsNotRead", {0x8, 5, 7, 5}, 0, false, RES_OK},
    // The sequencer path checks pages 0-31 only; the standard path checks every page.
    {"SecondHalfUnderLevel50", {0x8, 1, 40, 5}, 50, false, RES_OK},
};

class BlankCheckTest : public ProgramJobTest,
                       public ::testing::WithParamInterface<std::tuple<BlankCase, bool>> {};

TEST_P(BlankCheckTest, NonBlankWordFailsItsSockets) {
    const BlankCase& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    sim::JobDescription jobDesc = BlankCheckJob(accelerated, {c.dirt});
    if (c.verifyLevel) jobDesc.features["Verify Level"] = c.verifyLevel;
    const sim::JobResult r = RunClean(jobDesc);

    // Under the verify level only the sequencer path leaves the page out.
    const bool reported = c.reported || (c.verifyLevel && !accelerated);
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0].code, reported ? c.result : RES_OK);
    std::vector<Report> expected;
    if (reported) {
        // The standard path names the word, the sequencer path the page.
        const u32 page = c.dirt.block << 12 | c.dirt.page;
        expected.push_back(BlankReport(c.dirt.sockets, accelerated ? page : page + c.dirt.word));
    }
    EXPECT_EQ(Reports(r), expected);
    EXPECT_EQ(r.failed, reported ? c.dirt.sockets : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankCheckTest, ::testing::Combine(::testing::ValuesIn(kBlankCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BlankCase, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) + PathName(std::get<1>(i.param));
                         });

// ---- The disturbed blank check ----------------------------------------------------------------

class DisturbedBlankCheckTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {
protected:
    testsupport::PreProgSchemeScope scheme;
};

// Page 0 of each block decides which sockets are checked: image block 1 has no data for
// socket 0, block 2 none for any socket; dirt there goes unseen, dirt on a checked socket not.
TEST_P(DisturbedBlankCheckTest, OnlySocketsWithDataAreChecked) {
    const bool accelerated = GetParam();
    testsupport::PreProgSchemeConfig& cfg = testsupport::PreProgScheme();
    cfg.disturbedBlankCheck = true;
    sim::JobDescription jobDesc = BlankCheckJob(accelerated, {{0x1, 1, 3, 9}, {0x2, 1, 4, 10}, {0x4, 2, 5, 11}});
    jobDesc.features["Bad block handling type"] = testsupport::kPreProgSchemeId;
    cfg.emptyPageZero = {{1, 0x1}, {2, 0xF}};
    const sim::JobResult r = RunClean(jobDesc);
    const u32 page = 1u << 12 | 4;
    EXPECT_EQ(Reports(r), (std::vector<Report>{BlankReport(0x2, accelerated ? page : page + 10)}));
    EXPECT_EQ(r.failed, 0x2);
}

INSTANTIATE_TEST_SUITE_P(Paths, DisturbedBlankCheckTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return PathName(i.param); });

}  // namespace
