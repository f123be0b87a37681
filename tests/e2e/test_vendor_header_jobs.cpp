// Whole jobs of the vendor header and file-system layouts on both FPGA kinds: "Samsung Windows
// CE style" (0x10), "Samsung PocketMory Filesystem" (0x6F) and "BBM ICERA" (0x98). Erase, blank
// check, program and verify with factory bad blocks that differ per socket; afterwards every
// socket's device is compared block by block with what the layout puts where, worked out from
// the formats' definitions; ICERA's devices then go through a second job that reads the
// bad-block bitmaps back instead of scanning the marks.
#include <map>
#include <string>
#include <vector>

#include "byteorder.h"
#include "e2e/vendor_job_support.h"
#include "support/VendorOracles.h"

namespace {

using namespace vendorjob;

const oracle::Geometry& kG = oracle::kThisDevice;

class VendorHeaderJobTest : public VendorJobTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Accelerated() const { return GetParam(); }
    // Every socket passes these jobs.
    sim::JobResult RunPassing(const sim::JobDescription& jobDesc) {
        const sim::JobResult r = RunAll(jobDesc);
        EXPECT_EQ(r.failed, 0);
        return r;
    }
};

// A pattern image whose spare bytes are all 0xFF, so that no page carries a mark in any word.
std::vector<u8> CleanSpareImage(u32 blocks, u32 seed) {
    std::vector<u8> image = PatternImage(blocks, seed);
    for (size_t page = 0; page < image.size() / kPageBytes; ++page)
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(page * kPageBytes + kMainBytes), kPageBytes - kMainBytes,
                    0xFF);
    return image;
}

// ---- Samsung Windows CE style --------------------------------------------------------------------

DeviceLayout Layout(const std::map<u32, std::vector<u8>>& blocks, const char* what) {
    DeviceLayout l;
    for (const auto& b : blocks) l[b.first] = Held{b.second, what};
    return l;
}

TEST_P(VendorHeaderJobTest, WindowsCeMovesTheImageDownByOnePage) {
    // An image record of six blocks: the table block (logical 8031) is never reached.
    ImageBlocksRecord record(6);
    const std::vector<u8> image = CleanSpareImage(6, 0x10);
    const BadBlocks bad{{{}, {2}, {8191, 3}, {0x0FFF}}};
    RunPassing(Job(image, Accelerated(), 0x10, bad));
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, Layout(oracle::WinCeDevice(kG, image, 0, bad[s]), "a shifted block"));
}

TEST_P(VendorHeaderJobTest, WindowsCeWritesEachSocketsRemapTable) {
    // The host holds the last three blocks of a whole-device image: the table block 8031 and
    // the two before it. Without the image's page 0 the table block's first page stays erased.
    const u32 first = 8029;
    const std::vector<u8> image = CleanSpareImage(3, 0x11);
    const BadBlocks bad{{{8191}, {8030, 5}, {}, {8191, 8190, 8100, 1022}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0x10, bad);
    jobDesc.imageFirstBlock = first;
    RunPassing(jobDesc);
    for (u32 s = 0; s < 4; ++s) {
        const std::map<u32, std::vector<u8>> want = oracle::WinCeDevice(kG, image, first, bad[s]);
        ASSERT_EQ(want.size(), 3u) << "two shifted blocks and the table";
        ExpectSocket(s, Layout(want, "a shifted block or the table"));
    }
}

// ---- Samsung PocketMory Filesystem ---------------------------------------------------------------

TEST_P(VendorHeaderJobTest, PocketMoryMapsItsPartitionsAndWritesTheContextPage) {
    const std::vector<u8> image = CleanSpareImage(100, 0x6F);
    // Socket 0: the TOC's first block, a block of the pairs, blocks of partitions 4 and 7, the
    // first context candidate. Socket 2: a VFS reserved block, a partition 4 block.
    const BadBlocks bad{{{4, 11, 22, 85, 41}, {}, {50, 23}, {5000}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0x6F, bad);
    for (const auto& f : oracle::PocketMoryFeatures(oracle::kPocketMoryExample)) jobDesc.features[f.first] = f.second;
    RunPassing(jobDesc);
    for (u32 s = 0; s < 4; ++s)
        ExpectSocket(s, Layout(oracle::PocketMoryDevice(kG, oracle::kPocketMoryExample, image, bad[s]), "a PocketMory block"));
}

// ---- BBM ICERA -----------------------------------------------------------------------------------

TEST_P(VendorHeaderJobTest, IceraWritesHeadersAndBitmapsAndReadsThemBack) {
    const std::vector<u8> image = CleanSpareImage(24, 0x98);
    // Socket 1: a block of boot copy 2; socket 2: a partition block; socket 3: header block 2,
    // allowed by "ICERA: Max BB in Header Area".
    BadBlocks bad{{{}, {5}, {20}, {2, 18}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0x98, bad);
    jobDesc.features["ICERA: Max BB in Header Area"] = 1;
    RunPassing(jobDesc);
    std::array<std::map<u32, std::vector<u8>>, 4> held;
    for (u32 s = 0; s < 4; ++s) {
        ExpectSocket(s, Layout(oracle::IceraDevice(kG, image, bad[s]), "an ICERA block"));
        for (u32 b : Device(s).ProgrammedBlocks()) held[s][b] = Device(s).ReadBlockRaw(b);
    }

    // The same devices in a second job, the bad blocks read back from the bitmaps: socket 2's
    // block 20 no longer carries its factory mark, yet it stays bad.
    sim::JobDescription again = Job(image, Accelerated(), 0x98, {{{}, {5}, {}, {2, 18}}});
    again.features = jobDesc.features;
    again.features["bad block detection"] = 1;
    held[2].erase(20);
    auto restore = again.prepareBoard;
    again.prepareBoard = [held, restore](sim::Board& board) {
        for (u32 s = 0; s < 4; ++s)
            for (const auto& b : held[s])
                for (u32 p = 0; p < kPagesPerBlock; ++p)
                    board.Device(s)->WritePageRaw(b.first, p, b.second.data() + p * kPageBytes, kPageBytes);
        restore(board);
    };
    const sim::JobResult r = RunPassing(again);
    EXPECT_TRUE(Logged(r, "BBM Use BBMARK_TABLE BB mark style\n"));
    EXPECT_FALSE(Logged(r, "BB mark style As error met\n"));
    EXPECT_TRUE(Logged(r, "Skt2 bad blocks= < 1> 20,")) << "socket 2's bad block comes from its bitmap";
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, Layout(oracle::IceraDevice(kG, image, bad[s]), "an ICERA block"));
}

INSTANTIATE_TEST_SUITE_P(Paths, VendorHeaderJobTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
