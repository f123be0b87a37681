// A scheme's pre-programmed blocks through the test-only scheme: an image block and a block of
// the scheme's own at the end of the device are programmed and verified by the first Program
// call, before the pass; the image block is taken out of the host's selection for the pass and
// put back at the next power-up.
#include <string>
#include <vector>

#include "byteorder.h"
#include "e2e/test_program_support.h"
#include "support/TestSchemePreProg.h"

using namespace progtest;

namespace {

constexpr u32 kPreProgImageBlock = 1;
constexpr u32 kOwnBlock = 8191;

struct PreProgCase {
    const char* name;
    u8 flipped;  // sockets whose block 1, page 9 reads with a flipped bit
    int result;  // of Program
};

class PreProgTest : public ProgramJobTest, public ::testing::WithParamInterface<std::tuple<PreProgCase, bool>> {
protected:
    testsupport::PreProgSchemeScope scheme;
};

TEST_P(PreProgTest, ProgrammedAndVerifiedBeforeThePass) {
    const PreProgCase& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    const std::vector<u8> image = PatternImage(3);
    const std::vector<u8> ownPage = ImagePage(PatternImage(1, 7), 0, 0);
    testsupport::PreProgScheme().preProgBlocks = {kPreProgImageBlock, testsupport::kOwnPreProgBlock};
    testsupport::PreProgScheme().ownPage = ownPage;

    sim::JobDescription jobDesc = ProgramJob(image, accelerated, testsupport::kPreProgSchemeId);
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Verify, sim::JobOp::PowerCycle};
    for (u32 s = 0; s < 4; ++s)
        if (c.flipped & (1u << s))
            jobDesc.socketSetups[s].faults.bitFlips = {sim::ReadBitFlip{kPreProgImageBlock, 9, 33, 5}};
    std::vector<bool> selectedAtVerify;
    jobDesc.progress = [&](const std::string& stage) {
        if (stage == "verify")
            selectedAtVerify.push_back(runner.Host().BlockSelected(BLK_FLAG_PROGRAM, kPreProgImageBlock));
    };
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_FALSE(r.operations.empty());
    EXPECT_EQ(r.operations[0].code, c.result);
    std::vector<Report> expected;
    if (c.flipped) {
        const u16 lastWord = Be16Load(&image[PageOffset(kPreProgImageBlock, 9) + 2 * 1055]);
        expected.push_back(Report{AlgorithmTypes::VERIFY, c.flipped, kPreProgImageBlock << 12 | 9, lastWord});
    }
    EXPECT_EQ(Reports(r), expected);

    for (u32 s = 0; s < 4; ++s) {
        if (c.flipped & (1u << s)) {
            // Failed before the pass: nothing of the pass reached the socket.
            EXPECT_TRUE(Device(s).IsBlockErased(0)) << "socket " << s;
            continue;
        }
        ExpectDevicesHold(image, static_cast<u8>(1u << s));
        for (u32 p = 0; p < kPagesPerBlock; ++p)
            EXPECT_EQ(Device(s).ProgramCount(kPreProgImageBlock, p), 1u) << "socket " << s << " page " << p;
        EXPECT_TRUE(Device(s).ReadPageRaw(kOwnBlock, 0) == ownPage) << "socket " << s;
        EXPECT_EQ(Device(s).ProgramCount(kOwnBlock, 1), 0u);
    }
    if (c.result == RES_OK) {
        // Out of the selection for the pass and the verify, back after the power cycle.
        EXPECT_EQ(selectedAtVerify, std::vector<bool>{false});
        EXPECT_TRUE(runner.Host().BlockSelected(BLK_FLAG_PROGRAM, kPreProgImageBlock));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreProgTest,
                         ::testing::Combine(::testing::Values(PreProgCase{"GoodDevices", 0, RES_OK},
                                                              PreProgCase{"MismatchOnOneSocket", 0x4, RES_OK},
                                                              PreProgCase{"MismatchOnEverySocket", 0xF,
                                                                          RES_VERIFY_FAIL}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PreProgCase, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) + PathName(std::get<1>(i.param));
                         });

}  // namespace
