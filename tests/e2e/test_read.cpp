// Whole read jobs: the read DUT's contents in the window, the scheme's range and its new-image
// notification, and what a new image does to the free-page information of a later program.
#include <gtest/gtest.h>

#include "e2e/test_program_support.h"
#include "support/TestSchemePerSocket.h"
#include "support/TestSchemeScan.h"

namespace {

using namespace progtest;

class ReadPathTest : public ProgramJobTest, public ::testing::WithParamInterface<bool> {};

// Every socket holds other data; socket 2 (the read DUT) has block 1 bad, so its image blocks
// 1-3 sit at physical blocks 2-4.
TEST_P(ReadPathTest, WindowGetsWhatTheReadDutHolds) {
    const std::vector<u32> placement = {0, 2, 3, 4};
    sim::JobDescription jobDesc = ProgramJob(PatternImage(4), GetParam());
    jobDesc.operations = {sim::JobOp::Read};
    jobDesc.readSocket = 2;
    jobDesc.socketSetups[2].faults.badBlocks = {Bad(1)};
    std::vector<std::vector<u8>> held(4);
    for (u32 s = 0; s < 4; ++s) held[s] = PatternImage(4, s + 1);
    jobDesc.prepareBoard = [&](sim::Board& board) {
        for (u32 s = 0; s < 4; ++s)
            for (u32 b = 0; b < 4; ++b)
                for (u32 p = 0; p < kPagesPerBlock; ++p)
                    board.Device(s)->WritePageRaw(s == 2 ? placement[b] : b, p, &held[s][PageOffset(b, p)],
                                                  kPageBytes);
    };
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(r.operations.at(0).code, RES_OK);
    EXPECT_TRUE(r.failures.empty());
    ASSERT_EQ(r.readData.size(), held[2].size());
    for (u32 b = 0; b < 4; ++b)
        EXPECT_TRUE(ImageBlock(r.readData, b) == ImageBlock(held[2], b)) << "image block " << b;
}

// A socket the scheme gives no physical block (socket 1 from image block 1 on) is never
// addressed: not programmed there, and not read back from block 0 in their place.
TEST_P(ReadPathTest, BlockWithoutPhysicalBlockIsLeftOut) {
    testsupport::ScanSchemeScope scheme;
    testsupport::ScanScheme().unmappedFrom = 1;
    testsupport::ScanScheme().unmappedMask = 0x2;
    const std::vector<u8> image = PatternImage(3);
    sim::JobDescription jobDesc = ProgramJob(image, GetParam(), testsupport::kScanSchemeId);
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Read};
    jobDesc.readSocket = 1;
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_TRUE(r.failures.empty());
    ExpectDevicesHold(image, 0xD);
    EXPECT_TRUE(Device(1).ReadBlockRaw(0) == ImageBlock(image, 0));
    for (u32 p = 0; p < kPagesPerBlock; ++p) EXPECT_EQ(Device(1).ProgramCount(0, p), 1u) << "page " << p;
    EXPECT_TRUE(Device(1).IsBlockErased(1));
    EXPECT_TRUE(Device(1).IsBlockErased(2));
    ASSERT_EQ(r.readData.size(), image.size());
    EXPECT_TRUE(ImageBlock(r.readData, 0) == ImageBlock(image, 0));
    EXPECT_TRUE(Slice(r.readData, kBlockBytes, 2 * kBlockBytes) == std::vector<u8>(2 * kBlockBytes, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadPathTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

class ReadNotifyTest : public ProgramJobTest {
protected:
    testsupport::PerSocketSchemeScope scheme;
};

// "BB: max allowed" 8190 leaves the scheme two blocks to read: the window [2,3] is empty, yet
// the device is reset and the scheme hears of the new image after every Read that succeeds.
TEST_F(ReadNotifyTest, ClippedRangeAndNewImageNotification) {
    sim::JobDescription jobDesc = ProgramJob(PatternImage(4), false, testsupport::kPerSocketSchemeId);
    jobDesc.operations = {sim::JobOp::Read};
    jobDesc.features["BB: max allowed"] = 8190;
    const std::vector<u8> held = PatternImage(4, 7);
    jobDesc.prepareBoard = [&](sim::Board& board) {
        for (u32 b = 0; b < 4; ++b)
            for (u32 p = 0; p < kPagesPerBlock; ++p) board.Device(0)->WritePageRaw(b, p, &held[PageOffset(b, p)], kPageBytes);
    };
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(r.operations.at(0).code, RES_OK);
    EXPECT_TRUE(Slice(r.readData, 0, 2 * kBlockBytes) == Slice(held, 0, 2 * kBlockBytes));
    EXPECT_TRUE(Slice(r.readData, 2 * kBlockBytes, 2 * kBlockBytes) == std::vector<u8>(2 * kBlockBytes, 0xFF));
    EXPECT_EQ(testsupport::PerSocketRecord().newImageNotifications, 1u + 2u);  // Initialize, two windows
}

TEST_F(ReadNotifyTest, AbortedReadIsNoNewImage) {
    sim::JobDescription jobDesc = ProgramJob(PatternImage(4), false, testsupport::kPerSocketSchemeId);
    jobDesc.operations = {sim::JobOp::Read};
    jobDesc.progress = [this](const std::string& what) {
        if (what.rfind("read: blocks 2-3", 0) == 0) runner.Host().AbortAtCall(runner.Host().SysEventCalls() + 1);
    };
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_EQ(r.operations.at(0).code, RES_ABORT);
    EXPECT_EQ(testsupport::PerSocketRecord().newImageNotifications, 1u + 1u);  // Initialize, first window
}

// A Read brings a new image: what the first program learnt about free pages no longer holds.
// The image's page 5 of block 0 is free, so the first program skips it; the read DUT (socket 0)
// holds data there, which the Read puts into the image, and the program after the erase writes
// it to every socket.
TEST_F(ProgramJobTest, ReadImageIsScannedForFreePagesAnew) {
    std::vector<u8> image = PatternImage(2);
    FillPage(image, 0, 5, 0xFF);
    const std::vector<u8> masterPage = ImagePage(PatternImage(1, 9), 0, 5);
    sim::JobDescription jobDesc = ProgramJob(image);
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Read, sim::JobOp::Erase, sim::JobOp::Program};
    jobDesc.features["Skip Free Pages"] = 1;
    jobDesc.readIntoImage = true;
    jobDesc.eraseBlocks = std::make_pair(0u, 1u);
    jobDesc.prepareBoard = [&](sim::Board& board) { board.Device(0)->WritePageRaw(0, 5, masterPage.data(), kPageBytes); };
    const sim::JobResult r = RunClean(jobDesc);
    ASSERT_EQ(r.operations.size(), 4u);
    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    EXPECT_TRUE(r.failures.empty());
    std::copy(masterPage.begin(), masterPage.end(), image.begin() + static_cast<std::ptrdiff_t>(PageOffset(0, 5)));
    ExpectDevicesHold(image);
}

}  // namespace
