// The whole device cycle of a production job on good devices, on both kinds of FPGA: every
// operation passes, the devices and the read-back equal the image, and the job leaves nothing
// behind (no protocol violation, no host memory, an empty aligned object buffer).
#include "e2e/test_program_support.h"

using namespace progtest;

namespace {

class FullJobTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullJobTest, EveryOperationPassesAndTheDevicesHoldTheImage) {
    const bool accelerated = GetParam();
    const std::vector<u8> image = PatternImage(3);
    sim::JobDescription jobDesc = ProgramJob(image, accelerated);
    jobDesc.operations = {sim::JobOp::IdCheck, sim::JobOp::Erase,  sim::JobOp::BlankCheck,
                       sim::JobOp::Program, sim::JobOp::Verify, sim::JobOp::Read};
    jobDesc.readSocket = 2;
    const sim::JobResult r = RunClean(jobDesc);

    ASSERT_EQ(r.operations.size(), jobDesc.operations.size());
    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    EXPECT_TRUE(r.failures.empty());
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(r.SocketPassed(s)) << "socket " << s;
    EXPECT_TRUE(Logged(r, "Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_TRUE(Logged(r, accelerated ? "Using Nand accelerated FPGA (0xF111; revision 6)\n"
                                      : "Using standard FPGA (0x10)\n"));
    ExpectDevicesHold(image);
    EXPECT_TRUE(r.readData == image);
}

INSTANTIATE_TEST_SUITE_P(Fpgas, FullJobTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return PathName(i.param); });

}  // namespace
