// Whole jobs of the MTK file-translation and PJN families on both FPGA kinds: erase, blank check, program
// and verify through the scheme on four devices with bad blocks of their own. Afterwards every
// device is read block by block: each image block the job programs on the block the layout
// gives it, every page the target reads its layout from as the format lays it out, the factory
// bad blocks untouched, and nothing written anywhere else; a socket that cannot take the layout
// is failed at power-up and left as it was.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "e2e/reserved_jobs_support.h"
#include "support/MtkLayouts.h"

namespace {

using namespace progtest;
using mtklayout::Layout;

using Case = std::tuple<Layout (*)(), bool>;  // the layout, accelerated FPGA

class MtkJobTest : public ProgramJobTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MtkJobTest, DevicesHoldTheLayoutTheTargetReads) {
    const Layout l = std::get<0>(GetParam())();
    sim::JobDescription j = ProgramJob(*l.image, std::get<1>(GetParam()), l.scheme);
    j.imageFirstBlock = l.imageFirst;
    j.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    j.windowBlocks = 4;
    for (const auto& f : l.features) j.features[f.first] = f.second;
    resjobs::PerSocket bad;
    for (u32 i = 0; i < 4; ++i) bad[i] = l.sockets[i].bad;
    resjobs::FactoryBad(j, bad);
    resjobs::BadBlocksBefore before;
    before.Record(j, bad);

    const sim::JobResult r = RunClean(j);
    resjobs::ExpectVerdicts(r, j.operations.size(), l.FailedMask(), l.logged);
    for (u32 i = 0; i < 4; ++i) {
        std::map<u32, resjobs::Bytes> expected;
        for (const auto& p : l.sockets[i].placed) expected[p.second] = l.DeviceBlock(i, p.first);
        resjobs::ExpectDeviceHolds(Device(i), i, expected, before.Of(i));
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::get<0>(info.param)().name + "_" + PathName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MtkJobTest,
                         ::testing::Combine(::testing::Values(&mtklayout::FileTrans, &mtklayout::Fdm45, &mtklayout::Qel,
                                                              &mtklayout::MtdMp, &mtklayout::Mtk6516,
                                                              &mtklayout::PjnFormat3Fmd4, &mtklayout::PjnFormat2Fmd5,
                                                              &mtklayout::PjnFormat1Fmd5, &mtklayout::PjnV306),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
