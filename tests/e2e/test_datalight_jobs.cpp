// Whole jobs through the FlashFX block-map schemes (Pro 3.0, 4.1, 4.1 with OMAP, 3.0 with
// MarvelECC, TI X-Loader and FFX3.0) on both FPGA kinds, for a target whose image record is
// just long enough that the map pages' image blocks are in the job: erase, blank check,
// program, verify and read. Every socket's device is checked block by block: the image blocks
// where the scheme placed them, both map-page copies in page 0 of their blocks (the rest of the
// block erased), the factory bad blocks untouched and nothing else written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/reserved_jobs_support.h"
#include "support/FlashFXMapPage.h"

namespace {

using namespace progtest;
using namespace resjobs;
using Entries = std::map<u32, u32>;
using ffxpage::kBad;
using ffxpage::kMapPage;
using ffxpage::Replaces;

constexpr u32 kDevice = 8192;
constexpr u32 kReserve = 192;  // 8192 x 24 / 1024
constexpr u32 kTiReserve = 160;  // the device record's limit
const ffxpage::Geometry kGeometry = {kDevice, kMainBytes, kPageBytes - kMainBytes, true};

enum class Form { Pro30, V41, Omap, Mvecc, Ti };

struct DatalightCase {
    const char* name;
    u32 scheme;
    Form form;
    std::map<std::string, u32> features;
    u32 recordBlocks;  // the image record's blocks: the map pages are its last reserve + 2
    u32 imageBlocks;   // the image the host holds: up to the second map page
    PerSocket bad;
    std::array<std::map<u32, u32>, 4> moved;  // image block -> physical block (kLeftOut: nowhere)
    std::array<u32, 4> pairLow;
    std::array<Entries, 4> entries;
    u8 failed;
    std::vector<std::string> lines;
};
void PrintTo(const DatalightCase& c, std::ostream* os) { *os << c.name; }

const Entries kTop = {{8191, kMapPage}, {8190, kMapPage}};

const DatalightCase kCases[] = {
    {"Pro30",
     0x4C,
     Form::Pro30,
     {},
     kReserve + 6,
     8,
     {{{}, {2, 8191}, {3, 8100}, Blocks(8001, 191)}},
     {{{}, {{2, 8188}}, {{3, 8189}}, {}}},
     {8190, 8189, 8190, 0},
     {{kTop, {{8191, kBad}, {8190, kMapPage}, {8189, kMapPage}, {8188, Replaces(2)}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(3)}, {8100, kBad}}, {}}},
     0x8,
     {"Max user data size = 811008 bytes", "RBA area bad blocks - Skt:1 Index:0", "RBA area bad blocks - Skt:2 Index:5B",
      "Reserved block array too small, need:191 blocks on DUT4 \n"}},
    {"V41",
     0xD2,
     Form::V41,
     {},
     kReserve + 6,
     8,
     {{{}, {5}, {}, {0}}},
     {{{}, {{5, 8189}}, {}, {}}},
     {8190, 8190, 8190, 0},
     {{kTop, {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(5)}}, kTop, {}}},
     0x8,
     {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based.\n", "Block 0 is bad on Skt1"}},
    {"Omap",
     0xD4,
     Form::Omap,
     {{"OMAP ECC Block Cnt", 2}},
     kReserve + 6,
     8,
     {{{1}, {}, {8190}, {}}},
     {{{{1, 8189}}, {}, {}, {}}},
     {8190, 8190, 8188, 8190},
     {{{{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(1)}}, kTop,
       {{8190, kBad}, {8189, kMapPage}, {8188, kMapPage}}, kTop}},
     0,
     {"OMAP ECC result store from #2 byte of spare area, 0 based.\n", "RBA area bad blocks - Skt:2 Index:1"}},
    {"MarvelEcc",
     0x8E,
     Form::Mvecc,
     {},
     kReserve + 6,
     8,
     {{{}, {5, 8188}, {8190}, {4, 5}}},
     {{{}, {{5, 8189}}, {}, {{4, 8189}, {5, 8188}}}},
     {8190, 8190, 8188, 8190},
     {{kTop, {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(5)}},
       {{8191, kBad}, {8190, kBad}, {8189, kMapPage}, {8188, kMapPage}},
       {{8191, kMapPage}, {8190, kMapPage}, {8189, Replaces(4)}, {8188, Replaces(5)}}}},
     0,
     {}},
    // Image 1 in block 0 (padding 1), image 2 in 2 .. 3 (padding 4), the file system 5 .. 8,
    // the map pages 9 and 10.
    {"TiXLoader",
     0x8D,
     Form::Ti,
     {{"TI Parition: 1st Image Start Block", 0},
      {"TI Partition: 2nd Image Start Block", 2},
      {"TI Partition: FS Image Start Block", 5},
      {"TI Partition: 1st Image Code Size (blocks)", 1},
      {"TI Partition: 2nd Image Code Size (blocks)", 2}},
     kTiReserve + 9,
     11,
     {{{}, {1}, {1, 3, 4}, {2, 6, 8191}}},
     {{{}, {}, {}, {{2, 3}, {3, 4}, {6, 8188}}}},
     {8190, 8190, 0, 8189},
     {{kTop, kTop, {}, {{8191, kBad}, {8190, kMapPage}, {8189, kMapPage}, {8188, ffxpage::Odd32(6 - 5)}}}},
     0x4,
     {"There are too many bad blocks in Image 2 on the device need:1 blocks of padding on DUT2 \n"}},
};

// Copy `copy` of the map page a socket with these entries holds, as the device receives it.
Bytes MapPage(const DatalightCase& c, u32 copy, const Entries& entries) {
    const ffxpage::Geometry& g = kGeometry;
    ffxpage::Header h = ffxpage::Pro30Header(kDevice, kReserve, kMainBytes * kPagesPerBlock);
    if (c.form == Form::Ti) {
        const u32 f = c.features.at("TI Partition: FS Image Start Block");
        const u32 area = kDevice - f, reserve = area * 3 / 128;
        h = {ffxpage::Odd32(area - reserve), ffxpage::Odd16(static_cast<u16>(1024 * kPagesPerBlock)),
             ffxpage::Odd16(static_cast<u16>(reserve))};
    }
    Bytes stream = ffxpage::Stream(g, h, copy, entries);
    if (c.form == Form::V41) ffxpage::V41Spare(stream, g, 12, 8, 7);
    if (c.form == Form::Omap) stream[kMainBytes + 3] = 0x00;
    Bytes bus = ffxpage::ToBus(stream, true);
    if (c.form == Form::Mvecc) ffxpage::MarvellSpare(bus, g);
    return bus;
}

class FlashFxMapJobTest : public ProgramJobTest, public ::testing::WithParamInterface<std::tuple<DatalightCase, bool>> {};

TEST_P(FlashFxMapJobTest, EverySocketHoldsItsImageReplacementsAndMapPages) {
    const DatalightCase& c = std::get<0>(GetParam());
    const ImageBlocksRecord record(c.recordBlocks);
    const std::vector<u8> image = PatternImage(c.imageBlocks, c.scheme);
    BadBlocksBefore before;
    const sim::JobDescription jobDesc = CycleJob(image, std::get<1>(GetParam()), c.scheme, c.features, c.bad, 1, before);

    const sim::JobResult r = RunClean(jobDesc);
    ExpectVerdicts(r, jobDesc.operations.size(), c.failed, c.lines);

    const u32 mapBlock = c.imageBlocks - 2;
    std::array<std::map<u32, Bytes>, 4> held;
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        if (!((c.failed >> s) & 1u)) {
            for (u32 b = 0; b < mapBlock; ++b) {
                const auto mv = c.moved[s].find(b);
                const u32 phys = mv == c.moved[s].end() ? b : mv->second;
                // The TI padding blocks are not programmed.
                const bool padding = c.form == Form::Ti && (b == 1 || b == 4);
                if (phys != kLeftOut && !padding) held[s][phys] = ImageBlock(image, b);
            }
            for (u32 copy = 0; copy < 2; ++copy) {
                Bytes block(kBlockBytes, 0xFF);
                const Bytes page = MapPage(c, copy, c.entries[s]);
                std::copy(page.begin(), page.end(), block.begin());
                held[s][c.pairLow[s] + copy] = block;
            }
        }
        ExpectDeviceHolds(Device(s), s, held[s], before.Of(s));
    }
    // Read takes the image blocks from where they were placed; the map pages' image blocks are
    // not read.
    ASSERT_EQ(r.readData.size(), image.size());
    for (u32 b = 0; b < c.imageBlocks; ++b) {
        const auto mv = c.moved[jobDesc.readSocket].find(b);
        const u32 phys = mv == c.moved[jobDesc.readSocket].end() ? b : mv->second;
        const auto h = held[jobDesc.readSocket].find(phys);
        const Bytes want = b < mapBlock && h != held[jobDesc.readSocket].end() ? h->second : Bytes(kBlockBytes, 0xFF);
        EXPECT_TRUE(ImageBlock(r.readData, b) == want) << "read image block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashFxMapJobTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         CaseAndPath<DatalightCase>);

}  // namespace
