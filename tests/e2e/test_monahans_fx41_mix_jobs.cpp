// Whole jobs through "Monahans_FX41_MIX" on both FPGA kinds, for a target whose image record
// ends right after the FlashFX area's map pages: the Monahans area (blocks 0 to 5) relocated
// into the pool at the device's end with its table in block 0, the FlashFX area laid by the
// nested 4.1 scheme with its replacements and map pages, the marker in page 0 of the map
// pages, and the rest of those blocks from the image. Every socket's device is checked block
// by block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/reserved_jobs_support.h"
#include "support/FlashFXMapPage.h"
#include "support/MonahansTable.h"

namespace {

using namespace progtest;
using namespace resjobs;
using ffxpage::kMapPage;
using montable::Entry;

// M = 6, R = 5: the FlashFX scheme's device is blocks 6 .. 8186 (8181 blocks, a reserve of 191)
// and its image 195 blocks, so its map pages are image blocks 10 and 11 and lie in its top
// two blocks, 8185 and 8186, when they are good.
constexpr u32 kRecordBlocks = 206;
constexpr u32 kImageBlocks = 12;
constexpr u32 kMonahans = 6;
constexpr u32 kReserved = 5;
const u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

const PerSocket kBad = {{{}, {2, 8}, {8191, 8186}, {1, 3, 7, 9, 20, 30}}};
struct SocketWant {
    std::map<u32, u32> moved;
    std::vector<Entry> table;
    u32 pairLow;                      // of the map pages, on the device
    std::map<u32, u32> flashfxMap;    // the FlashFX map, in its own block numbers
};
const SocketWant kWant[3] = {
    {{}, {}, 8185, {{8180, kMapPage}, {8179, kMapPage}}},
    {{{2, 8191}, {8, 8184}}, {{2, 8191}, {8, 8190}}, 8185, {{8180, kMapPage}, {8179, kMapPage}, {8178, ffxpage::Replaces(2)}}},
    {{}, {{8186, 8190}, {8191, 0xFFFF}}, 8184, {{8180, ffxpage::kBad}, {8179, kMapPage}, {8178, kMapPage}}},
};

class MonahansFx41MixJobTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MonahansFx41MixJobTest, OneDeviceHoldsBothSchemesAreas) {
    const ImageBlocksRecord record(kRecordBlocks);
    const std::vector<u8> image = PatternImage(kImageBlocks, 0xEC);
    BadBlocksBefore before;
    const sim::JobDescription jobDesc = CycleJob(
        image, GetParam(), 0xEC, {{"MON: Number of Reserved blocks", kReserved}, {"Spare area", 1}}, kBad, 1, before);

    const sim::JobResult r = RunClean(jobDesc);
    ExpectVerdicts(r, jobDesc.operations.size(), 0x8,
                   {"Bad blocking scheme = Monahans_FX41_MIX", "Bad blocking scheme = Monahans BBM",
                    "Bad blocking scheme = Datalight FlashFX Pro 4.1",
                    "Found too many bad blocks: 6, on DUT1, max allowed is 5 \n"});

    const ffxpage::Geometry fx = {8181, kMainBytes, kPageBytes - kMainBytes, true};
    std::array<std::map<u32, Bytes>, 4> held;
    for (u32 s = 0; s < 3; ++s) {
        const SocketWant& w = kWant[s];
        for (u32 b = 0; b < kImageBlocks; ++b) {
            Bytes block = ImageBlock(image, b);
            u32 phys = w.moved.count(b) ? w.moved.at(b) : b;
            if (b == 0) {
                const Bytes table = montable::TablePage(ImagePage(image, 0, 63), kMainBytes, kReserved, w.table, true,
                                                        montable::Spare::SixByte);
                std::copy(table.begin(), table.end(), block.begin() + PageOffset(0, 63));
            }
            if (b >= 10) {
                Bytes page = ffxpage::Stream(fx, ffxpage::Pro30Header(8181, 191, kMainBytes * kPagesPerBlock), b - 10,
                                             w.flashfxMap);
                ffxpage::V41Spare(page, fx, 12, 8, 7);
                page = ffxpage::ToBus(page, true);
                std::copy(kMarker, kMarker + 8, page.begin() + kMainBytes);
                std::copy(page.begin(), page.end(), block.begin());
                phys = w.pairLow + (b - 10);
            }
            held[s][phys] = block;
        }
    }
    for (u32 s = 0; s < 4; ++s) ExpectDeviceHolds(Device(s), s, held[s], before.Of(s));
    // Read follows both schemes, the map pages' blocks included.
    for (u32 b = 0; b < kImageBlocks; ++b) {
        const SocketWant& w = kWant[1];
        const u32 phys = b >= 10 ? w.pairLow + (b - 10) : w.moved.count(b) ? w.moved.at(b) : b;
        EXPECT_TRUE(ImageBlock(r.readData, b) == held[1].at(phys)) << "read image block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, MonahansFx41MixJobTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
