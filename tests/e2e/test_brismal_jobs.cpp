// Whole jobs through "Brismal RBA style" on both FPGA kinds: a first job lays the image around
// the factory bad blocks and writes header and list into block 0; a second job on the same
// devices takes its bad blocks from those lists (the devices no longer carry any mark) and
// writes the same again; a list whose check bytes were damaged is not used, and nothing is
// programmed on a guess. Every socket's device is checked block by block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/codes/BrismalEcc.h"
#include "bbm/schemes/reserved/BBMgr_Brismal_RBA.h"
#include "e2e/reserved_jobs_support.h"

namespace {

using namespace progtest;
using namespace resjobs;

constexpr u32 kBrismal = 0xDE;
constexpr u32 kReserved = 8;
constexpr u32 kImageBlocks = 18;
constexpr u32 kListAt = 1024;
constexpr u32 kBlockWords = 1024 * 64;

// Socket 1 with a bad block of the area on top of a bad image block; socket 2 three in a row;
// socket 3 at the area's size, the area's top block among them.
const PerSocket kBad = {{{}, {2, 8191}, {3, 4, 5}, Join(Blocks(10, 7), {8191})}};
// Where each socket's image blocks go: a replacement that is bad itself leads to its own.
const std::array<std::map<u32, u32>, 4> kMoved = {
    {{},
     {{2, 8190}},
     {{3, 8191}, {4, 8190}, {5, 8189}},
     {{10, 8184}, {11, 8190}, {12, 8189}, {13, 8188}, {14, 8187}, {15, 8186}, {16, 8185}}}};

std::vector<u8> BrismalImage() {
    // The target keeps the list's sector of page 63 free in its image.
    std::vector<u8> image = PatternImage(kImageBlocks, 26);
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(PageOffset(0, 63) + kListAt), 512, 0xFF);
    return image;
}

// What socket s holds in block 0: the header in page 0, the list in page 63, each sector with
// its check bytes.
Bytes BlockZero(const std::vector<u8>& image, u32 s) {
    Bytes block = ImageBlock(image, 0);
    u8* head = &block[PageOffset(0, 0)];
    const std::pair<u32, u32> fields[] = {
        {0x44, 0xEC + 256 * 0xDA}, {0x48, kBlockWords}, {0x4C, 8192 * kBlockWords}, {0x68, 160},
        {0x6C, 0x1FC00},           {0x84, kMainBytes}};
    for (const auto& f : fields) BBMgrBrismalRBA::FieldStore(head + f.first, f.second, 2);
    BrismalSpareGroupMake(head, head + kMainBytes);
    u8* list = &block[PageOffset(0, 63)];
    for (u32 j = 0; j < kBad[s].size(); ++j)
        BBMgrBrismalRBA::FieldStore(list + kListAt + 4 * j, kBad[s][j] << 16 | (8192 - 1 - j), 2);
    BrismalSpareGroupMake(list + kListAt, list + kMainBytes + 32);
    return block;
}

std::map<u32, Bytes> Expected(const std::vector<u8>& image, u32 s) {
    std::map<u32, Bytes> out;
    for (u32 b = 0; b < kImageBlocks; ++b) {
        const auto mv = kMoved[s].find(b);
        out[mv == kMoved[s].end() ? b : mv->second] = b == 0 ? BlockZero(image, s) : ImageBlock(image, b);
    }
    return out;
}

class BrismalJobTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {
protected:
    sim::JobDescription Job(const std::vector<u8>& image) {
        sim::JobDescription jobDesc = ProgramJob(image, GetParam(), kBrismal);
        jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
        jobDesc.windowBlocks = 4;
        jobDesc.features["Bri: Manufactory ID"] = 0xEC;
        jobDesc.features["Bri: Device ID"] = 0xDA;
        jobDesc.features["Bri: Number of Reserved blocks"] = kReserved;
        jobDesc.features["Check BB Marker In DataFile"] = 0;
        return jobDesc;
    }
    // Every block the first job wrote on each socket, factory bad blocks aside.
    std::array<std::map<u32, Bytes>, 4> FirstJob(const std::vector<u8>& image) {
        sim::JobDescription jobDesc = Job(image);
        jobDesc.operations.push_back(sim::JobOp::Read);
        jobDesc.readSocket = 3;
        FactoryBad(jobDesc, kBad);
        BadBlocksBefore before;
        before.Record(jobDesc, kBad);
        const sim::JobResult r = RunClean(jobDesc);
        ExpectVerdicts(r, jobDesc.operations.size(), 0, {});
        std::array<std::map<u32, Bytes>, 4> written;
        for (u32 s = 0; s < 4; ++s) {
            ExpectDeviceHolds(Device(s), s, Expected(image, s), before.Of(s));
            for (u32 b : Device(s).ProgrammedBlocks())
                if (!before.Of(s).count(b)) written[s][b] = Device(s).ReadBlockRaw(b);
        }
        // Read follows the chain through the area, the tables included.
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const auto mv = kMoved[3].find(b);
            EXPECT_TRUE(ImageBlock(r.readData, b) == written[3].at(mv == kMoved[3].end() ? b : mv->second)) << b;
        }
        return written;
    }
    static void Restore(sim::JobDescription& jobDesc, const std::array<std::map<u32, Bytes>, 4>& blocks) {
        for (u32 s = 0; s < 4; ++s)
            for (const auto& b : blocks[s]) jobDesc.socketSetups[s].contents.emplace_back(b.first, b.second);
    }
};

TEST_P(BrismalJobTest, ASecondJobTakesItsBadBlocksFromTheListsTheFirstWrote) {
    const std::vector<u8> image = BrismalImage();
    const auto written = FirstJob(image);

    // The same devices, their bad blocks known only from the lists.
    sim::JobDescription again = Job(image);
    again.features["bad block detection"] = 2;
    Restore(again, written);
    const sim::JobResult r = RunClean(again);
    ExpectVerdicts(r, again.operations.size(), 0,
                   {"BBM Use BBMARK_TABLE BB mark style\n", "Skt4 bad blocks= < 0>", "Skt3 bad blocks= < 2> 2, 8191,",
                    "Skt2 bad blocks= < 3> 3, 4, 5,", "Skt1 bad blocks= < 8> 10, 11, 12, 13, 14, 15, 16, 8191,"});
    EXPECT_FALSE(Logged(r, "Use BBMARK_DEFAULT BB mark style As error met\n"));
    for (u32 s = 0; s < 4; ++s) ExpectDeviceHolds(Device(s), s, Expected(image, s), {});
}

TEST_P(BrismalJobTest, ADamagedListIsNotUsed) {
    const std::vector<u8> image = BrismalImage();
    auto written = FirstJob(image);
    written[1].at(0)[PageOffset(0, 63) + kListAt + 2] ^= 0x04;  // socket 1's entry: block 2 now reads 6

    // From level 2 on, the scan falls back to the marks; there block 0 reads as bad, its header's
    // check bytes standing where the mark is read, so no socket is programmed with a guess.
    sim::JobDescription fallBack = Job(image);
    fallBack.features["bad block detection"] = 2;
    FactoryBad(fallBack, kBad);
    Restore(fallBack, written);
    BadBlocksBefore before;
    before.Record(fallBack, kBad);
    const sim::JobResult r = Run(fallBack);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->text, "unexpected number or position of bad blocks see eventlog");
    EXPECT_EQ(Reports(r), (std::vector<Report>{ReadReport(0x1), ReadReport(0x2), ReadReport(0x4), ReadReport(0x8)}));
    for (const char* line : {"Bad block table of DUT3 not used: its check bytes do not match\n",
                             "Use BBMARK_DEFAULT BB mark style As error met\n", "Block 0 is bad on Skt3"})
        EXPECT_TRUE(Logged(r, line)) << line;
    for (u32 s = 0; s < 4; ++s) ExpectDeviceHolds(Device(s), s, written[s], before.Of(s));

    // At level 1 the job stops there: every socket fails its bad-block check.
    sim::JobDescription strict = Job(image);
    strict.features["bad block detection"] = 1;
    FactoryBad(strict, kBad);
    Restore(strict, written);
    const sim::JobResult s1 = Run(strict);
    EXPECT_TRUE(Logged(s1, "BB mark style As error met\n"));
    ASSERT_FALSE(s1.failures.empty());
    EXPECT_EQ(s1.failures[0].op, AlgorithmTypes::BAD_BLOCK_CHECK);
    EXPECT_EQ(s1.failures[0].mask, 0xF);
    for (u32 s = 0; s < 4; ++s) EXPECT_FALSE(s1.SocketPassed(s));
}

INSTANTIATE_TEST_SUITE_P(Paths, BrismalJobTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
