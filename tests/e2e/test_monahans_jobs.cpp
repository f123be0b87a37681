// Whole jobs through the Monahans relocation-table family (the three ECC forms and Boot Rom):
// erase, blank check, program, verify and read on both FPGA kinds; every socket's device is
// checked block by block: the image blocks where the relocation puts them, the table page of
// block 0 with its codes, the factory bad blocks untouched and nothing else written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/reserved_jobs_support.h"
#include "support/MonahansTable.h"

namespace {

using namespace progtest;
using namespace resjobs;
using montable::Entry;
using montable::Spare;

constexpr u32 kMonahans = 0x6C;
constexpr u32 kAtmel = 0xC9;
constexpr u32 kInternal = 0xE6;
constexpr u32 kInternalV2 = 0xE9;
constexpr u32 kBootRom = 0xE1;
const char kReserved[] = "MON: Number of Reserved blocks";
const char kRbaSize[] = "RBA area: Number of blocks";

struct MonahansCase {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> features;
    u32 reserved;  // N
    u32 imageBlocks;
    Spare spare;
    bool forcedErase;  // pages 40 to 62 of block 0 stay erased
    PerSocket bad;
    // Per socket: image blocks that do not stay where they are (kLeftOut: written nowhere).
    std::array<std::map<u32, u32>, 4> moved;
    std::array<std::vector<Entry>, 4> entries;
    u8 failed;
    std::vector<std::string> lines;
    u32 readSocket;
};
void PrintTo(const MonahansCase& c, std::ostream* os) { *os << c.name; }

// Image blocks 8 .. 11 of a pool moved into the image.
std::map<u32, u32> LeftOut(std::vector<u32> blocks, std::map<u32, u32> moves = {}) {
    for (u32 b : blocks) moves[b] = kLeftOut;
    return moves;
}

const MonahansCase kCases[] = {
    // Socket 1 scattered; socket 2 at the pool's size with one pool block bad; socket 3 over.
    {"Monahans",
     kMonahans,
     {{kReserved, 8}, {"Spare area", 1}},
     8,
     6,
     Spare::SixByte,
     false,
     {{{}, {2, 4}, Join({1, 3, 8190}, Blocks(100, 5)), Blocks(2, 9)}},
     {{{}, {{2, 8191}, {4, 8190}}, {{1, 8191}, {3, 8189}}, {}}},
     {{{},
       {{2, 8191}, {4, 8190}},
       {{1, 8191}, {3, 8189}, {100, 8188}, {101, 8187}, {102, 8186}, {103, 8185}, {104, 8184}, {8190, 0xFFFF}},
       {}}},
     0x8,
     {"Found too many bad blocks: 9, on DUT1, max allowed is 8 \n"},
     2},
    // Block 0 bad fails its socket; the top block bad is stepped over.
    {"MonahansForcedErase",
     kMonahans,
     {{kReserved, 8}, {"MON: Force filling FF to reserved bad block tables", 1}},
     8,
     6,
     Spare::None,
     true,
     {{{0}, {5}, {}, {8191, 1}}},
     {{{}, {{5, 8191}}, {}, {{1, 8190}}}},
     {{{}, {{5, 8191}}, {}, {{1, 8190}, {8191, 0xFFFF}}}},
     0x1,
     {"Block 0 is bad on Skt4"},
     3},
    {"AtmelECC",
     kAtmel,
     {{kReserved, 8}, {"Spare area", 1}},
     8,
     4,
     Spare::AtmelSwapped,
     false,
     {{{}, {2}, {}, {3}}},
     {{{}, {{2, 8191}}, {}, {{3, 8191}}}},
     {{{}, {{2, 8191}}, {}, {{3, 8191}}}},
     0,
     {},
     1},
    {"AtmelECCBytesInOrder",
     kAtmel,
     {{kReserved, 8}, {"Spare area", 1}, {"ECC Byte Swap Enable", 1}},
     8,
     4,
     Spare::AtmelInOrder,
     false,
     {{{}, {2}, {}, {}}},
     {{{}, {{2, 8191}}, {}, {}}},
     {{{}, {{2, 8191}}, {}, {}}},
     0,
     {},
     1},
    {"InternalECC",
     kInternal,
     {{kReserved, 8}, {"Spare area", 1}},
     8,
     4,
     Spare::OnChip,
     false,
     {{{1}, {}, {}, {}}},
     {{{{1, 8191}}, {}, {}, {}}},
     {{{{1, 8191}}, {}, {}, {}}},
     0,
     {},
     0},
    {"InternalECCV2",
     kInternalV2,
     {{kReserved, 8}, {"Spare area", 1}},
     8,
     4,
     Spare::SixByte,
     false,
     {{{}, {}, {1, 2}, {}}},
     {{{}, {}, {{1, 8191}, {2, 8190}}, {}}},
     {{{}, {}, {{1, 8191}, {2, 8190}}, {}}},
     0,
     {},
     2},
    // The pool 8 .. 11 lies inside the image: those image blocks are written nowhere; a bad
    // block above the pool takes a pool block and is listed without one.
    {"MonahansPoolInsideTheImage",
     kMonahans,
     {{kReserved, 4}, {"MON: Next Block of Reserved Area", 12}},
     4,
     14,
     Spare::None,
     false,
     {{{}, {2, 9}, {13}, {}}},
     {{LeftOut(Blocks(8, 4)), LeftOut(Blocks(8, 4), {{2, 11}}), LeftOut(Blocks(8, 4), {{13, 11}}),
       LeftOut(Blocks(8, 4))}},
     {{{}, {{2, 11}, {9, 0xFFFF}}, {{13, 0xFFFF}}, {}}},
     0,
     {},
     1},
    {"BootRom",
     kBootRom,
     {{kRbaSize, 8}},
     8,
     6,
     Spare::BootRomBch,
     false,
     {{{}, {2, 4}, {3, 8190}, {}}},
     {{{}, {{2, 8191}, {4, 8190}}, {{3, 8191}}, {}}},
     {{{}, {{2, 8191}, {4, 8190}}, {{3, 8191}, {8190, 0xFFFF}}, {}}},
     0,
     {},
     1},
    // Upward from block 20: the area holds image blocks 20 .. 23, which are written nowhere.
    {"BootRomUpward",
     kBootRom,
     {{kRbaSize, 4}, {"Reserved block direction", 0}, {"RBA area: Start block", 20}},
     4,
     24,
     Spare::BootRomBch,
     false,
     {{{}, {2, 21}, {5}, Blocks(1, 5)}},
     {{LeftOut(Blocks(20, 4)), LeftOut(Blocks(20, 4), {{2, 20}}), LeftOut(Blocks(20, 4), {{5, 20}}), {}}},
     {{{}, {{2, 20}, {21, 0xFFFF}}, {{5, 20}}, {}}},
     0x8,
     {"Found too many bad blocks: 5, on DUT1, max allowed is 4 \n"},
     1},
};

class MonahansJobTest : public ProgramJobTest, public ::testing::WithParamInterface<std::tuple<MonahansCase, bool>> {};

TEST_P(MonahansJobTest, EverySocketHoldsTheRelocatedImageAndItsTable) {
    const MonahansCase& c = std::get<0>(GetParam());
    const std::vector<u8> image = PatternImage(c.imageBlocks);
    BadBlocksBefore before;
    const sim::JobDescription jobDesc =
        CycleJob(image, std::get<1>(GetParam()), c.scheme, c.features, c.bad, c.readSocket, before);

    const sim::JobResult r = RunClean(jobDesc);
    ExpectVerdicts(r, jobDesc.operations.size(), c.failed, c.lines);

    std::array<std::map<u32, Bytes>, 4> held;
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        if (!((c.failed >> s) & 1u)) {
            for (u32 b = 0; b < c.imageBlocks; ++b) {
                const auto mv = c.moved[s].find(b);
                const u32 phys = mv == c.moved[s].end() ? b : mv->second;
                if (phys == kLeftOut) continue;
                Bytes block = ImageBlock(image, b);
                if (b == 0) {
                    const Bytes table = montable::TablePage(ImagePage(image, 0, 63), kMainBytes, c.reserved,
                                                            c.entries[s], true, c.spare);
                    std::copy(table.begin(), table.end(), block.begin() + PageOffset(0, 63));
                    if (c.forcedErase)
                        std::fill(block.begin() + PageOffset(0, 40), block.begin() + PageOffset(0, 63), 0xFF);
                }
                held[s][phys] = block;
            }
        }
        ExpectDeviceHolds(Device(s), s, held[s], before.Of(s));
    }
    // Read follows the relocation; a block written nowhere reads as erased.
    ASSERT_EQ(r.readData.size(), image.size());
    for (u32 b = 0; b < c.imageBlocks; ++b) {
        const auto mv = c.moved[c.readSocket].find(b);
        const u32 phys = mv == c.moved[c.readSocket].end() ? b : mv->second;
        const Bytes want = phys == kLeftOut ? Bytes(kBlockBytes, 0xFF) : held[c.readSocket].at(phys);
        EXPECT_TRUE(ImageBlock(r.readData, b) == want) << "read image block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MonahansJobTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         CaseAndPath<MonahansCase>);

}  // namespace
