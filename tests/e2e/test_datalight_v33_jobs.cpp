// Whole jobs through FlashFX Pro 3.3 and its BCM5892 form on both FPGA kinds, for a target
// whose image record is ten blocks (so that the header's image block, block 8, is in the job): the
// header in the second highest good block of the area, its next copy's block kept free, bad
// image blocks below them, and on BCM5892 the tag and software ECC in the header page's spare.
// Every socket's device is checked block by block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/reserved_jobs_support.h"
#include "support/DatalightHeader.h"

namespace {

using namespace progtest;
using namespace resjobs;

constexpr u32 kImageBlocks = 10;
constexpr u32 kHeaderImageBlock = 8;
constexpr u32 kReserve = 10;  // "BB: max allowed" 8, plus the two header blocks
constexpr u32 kFlag = 0x10000000u;

const PerSocket kBad = {{{}, {3}, {2, 8191}, Blocks(1, 9)}};
struct SocketWant {
    u32 header, next;
    std::map<u32, u32> moved;  // besides the header's image block
    std::map<u32, u32> table;
};
const SocketWant kWant[3] = {
    {8190, 8191, {}, {{8191, kFlag + 8191}, {8190, kFlag + 8190}}},
    {8190, 8191, {{3, 8189}}, {{8191, kFlag + 8191}, {8190, kFlag + 8190}, {8189, 3}}},
    {8189, 8190, {{2, 8188}}, {{8191, 8191}, {8190, kFlag + 8190}, {8189, kFlag + 8189}, {8188, 2}}},
};

class DatalightJobTest : public ProgramJobTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(DatalightJobTest, HeaderAndReplacementsLandInTheReservedArea) {
    const bool bcm = std::get<0>(GetParam());
    const ImageBlocksRecord record(kImageBlocks);
    const std::vector<u8> image = PatternImage(kImageBlocks, 33);
    sim::JobDescription jobDesc = ProgramJob(image, std::get<1>(GetParam()), bcm ? 0xD0 : 0xCE);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify,
                          sim::JobOp::Read};
    jobDesc.readSocket = 2;
    jobDesc.windowBlocks = 4;
    jobDesc.features["BB: max allowed"] = 8;
    jobDesc.features["Serial Number"] = 0x5892;
    if (bcm) jobDesc.features["Check BB Marker In DataFile"] = 0;
    FactoryBad(jobDesc, kBad);
    BadBlocksBefore before;
    before.Record(jobDesc, kBad);

    const sim::JobResult r = RunClean(jobDesc);
    ExpectVerdicts(r, jobDesc.operations.size(), 0x8,
                   {"WARNNING!!!!Only #10 blocks had been supported by the algo while this chips has #8192 blocks, "
                    "Please note the block#8th within your data file have to be empty, otherwise this BBM CANNOT work "
                    "properly!\n",
                    "Please note the blocks from #8182 to #8191 of data file will be truncated as this is bad block "
                    "reserved area!\n",
                    "To many bad blocks on Skt1, need:10 blocks"});
    std::array<std::map<u32, Bytes>, 4> held;
    for (u32 s = 0; s < 3; ++s) {
        const SocketWant& w = kWant[s];
        for (u32 b = 0; b < kImageBlocks; ++b) {
            Bytes block = ImageBlock(image, b);
            u32 phys = b;
            if (b == kHeaderImageBlock) {
                phys = w.header;
                dlheader::Bytes h = dlheader::Header(8192, kReserve, 64, 11, 0x5892, w.next, w.table);
                dlheader::PairsSwap(h);
                std::fill_n(block.begin(), kMainBytes, 0xFF);
                std::copy(h.begin(), h.end(), block.begin());
                if (bcm) {
                    const Bytes page = dlheader::Bcm5892Page(Slice(block, 0, kPageBytes), kMainBytes, 32, true);
                    std::copy(page.begin(), page.end(), block.begin());
                }
            } else if (w.moved.count(b)) {
                phys = w.moved.at(b);
            }
            held[s][phys] = block;
        }
    }
    for (u32 s = 0; s < 4; ++s) ExpectDeviceHolds(Device(s), s, held[s], before.Of(s));
    // Read takes the header's image block from the header block.
    for (u32 b = 0; b < kImageBlocks; ++b) {
        const u32 phys = b == kHeaderImageBlock ? kWant[2].header : kWant[2].moved.count(b) ? kWant[2].moved.at(b) : b;
        EXPECT_TRUE(ImageBlock(r.readData, b) == held[2].at(phys)) << "read image block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, DatalightJobTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "BCM5892" : "FlashFX33") + "_" +
                                    PathName(std::get<1>(info.param));
                         });

}  // namespace
