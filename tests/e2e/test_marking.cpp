// What ends up in the bad blocks themselves: the zero fill of the scan ("Fill00 to Initial BB"),
// the zero fill and the marks of the first Program call of a cycle, each on the sockets where the
// block is bad and nowhere else, as the devices then hold them.
#include "support/FactoryBadBlocks.h"
#include "test_powerup_fixture.h"

using namespace cycletest;
using testsupport::kScanSchemeId;
using testsupport::ScanRecord;
using testsupport::ScanScheme;

namespace {

const std::vector<u8> kZeroPage(kPageBytes, 0x00);
const std::vector<u8> kErasedPage(kPageBytes, 0xFF);

// An erased page whose first spare word holds a mark (the scheme's mark page).
std::vector<u8> MarkedPage(u16 mark) {
    std::vector<u8> p = kErasedPage;
    p[kMainBytes] = static_cast<u8>(mark >> 8);
    p[kMainBytes + 1] = static_cast<u8>(mark);
    return p;
}

// A factory bad block's page as the factory left it.
std::vector<u8> FactoryPage(const sim::FactoryBadBlock& bb, u32 page) {
    return testsupport::FactoryPage(sim::NandDescription::ThisDevice(), bb, page);
}

sim::FactoryBadBlock Programmable(sim::FactoryBadBlock b) {
    b.programmable = true;
    return b;
}

// One image block to program: main bytes 0xA5, spare erased (no mark in the image).
std::vector<u8> OneBlockImage() {
    std::vector<u8> image(kPageBytes * 64, 0xFF);
    for (u32 p = 0; p < 64; ++p)
        std::fill(image.begin() + p * kPageBytes, image.begin() + p * kPageBytes + kMainBytes, 0xA5);
    return image;
}

class MarkingTest : public CycleTest {
protected:
    std::vector<u8> Page(u32 socket, u32 block, u32 page) { return Device(socket).ReadPageRaw(block, page); }
};

TEST_F(MarkingTest, Fill00ToInitialBBZeroesTheMarkPagesOfBadBlocksOnTheirSocketsOnly) {
    sim::JobDescription jobDesc = PowerUpJob(kSkip);
    jobDesc.jobType = JOB_TYPE_PROGRAM;
    jobDesc.features["Fill00 to Initial BB"] = 1;
    jobDesc.socketSetups[0].faults.badBlocks = {Programmable(Bad(2))};
    jobDesc.socketSetups[2].faults.badBlocks = {Programmable(Bad(7, 0x00FF, {1}))};
    jobDesc.socketSetups[3].faults.badBlocks = {Bad(9)};  // takes no program
    const sim::JobResult r = Run(jobDesc);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_TRUE(r.failures.empty()) << "a fill that does not take is not reported";
    for (u32 p : {0u, 1u}) {
        EXPECT_EQ(Page(0, 2, p), kZeroPage) << "page " << p;
        EXPECT_EQ(Page(2, 7, p), kZeroPage) << "both mark pages, also where only one carried the mark";
        EXPECT_EQ(Page(3, 9, p), FactoryPage(Bad(9), p)) << "a bad block that takes no program keeps what it had";
        EXPECT_EQ(Page(1, 2, p), kErasedPage) << "good on this socket";
    }
    EXPECT_EQ(Page(0, 2, 2), kErasedPage) << "only the mark pages";
    EXPECT_EQ(Device(1).ProgramCount(2, 0), 0u);
    // Power-down scans again, finds the block still bad and fills it once more.
    EXPECT_EQ(Device(0).ProgramCount(2, 0), 2u);
    EXPECT_TRUE(LogLines(r, "Inconsistent").empty());
}

TEST_F(MarkingTest, TheFirstProgramCallFillsInitiallyBadBlocksWithZeros) {
    struct Case {
        const char* name;
        bool byFeature;  // "Fill bad block with zero" = 1, else the scheme asks for it
        bool eraseFirst;
    };
    const Case cases[] = {
        {"by the special feature", true, false},
        {"by the scheme", false, false},
        {"by the scheme, erased first", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        ScanScheme().fillWithZeros = !c.byFeature;
        ScanScheme().eraseBeforeFill = c.eraseFirst;
        sim::JobDescription jobDesc = PowerUpJob(kScanSchemeId);
        jobDesc.operations = {sim::JobOp::Program};
        jobDesc.image = OneBlockImage();
        if (c.byFeature) jobDesc.features["Fill bad block with zero"] = 1;
        jobDesc.socketSetups[0].faults.badBlocks = {Programmable(Bad(2))};
        jobDesc.socketSetups[1].faults.badBlocks = {Bad(2)};  // takes no program
        jobDesc.socketSetups[3].faults.badBlocks = {Programmable(Bad(5, 0x00FF, {1})), Programmable(Bad(2))};
        const sim::JobResult r = Run(jobDesc);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(Codes(r), std::vector<int>{RES_OK});
        EXPECT_TRUE(r.failures.empty());
        for (u32 p : {0u, 1u}) {
            EXPECT_EQ(Page(0, 2, p), kZeroPage) << "page " << p;
            EXPECT_EQ(Page(3, 2, p), kZeroPage);
            EXPECT_EQ(Page(3, 5, p), kZeroPage);
            EXPECT_EQ(Page(1, 2, p), FactoryPage(Bad(2), p)) << "a bad block that takes no program keeps what it had";
            EXPECT_EQ(Page(2, 2, p), kErasedPage) << "good on this socket";
        }
        EXPECT_EQ(Page(0, 2, 2), kErasedPage) << "pages 0 and 1 only";
        // Each bad socket got its own program of each page, the others disabled meanwhile.
        EXPECT_EQ(Device(0).ProgramCount(2, 0), 1u);
        EXPECT_EQ(Device(3).ProgramCount(2, 1), 1u);
        EXPECT_EQ(Device(2).ProgramCount(2, 0), 0u);
        // The erase goes to every socket, where the block is good too.
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Device(s).EraseCount(2), c.eraseFirst ? 1u : 0u) << "socket " << s;
        EXPECT_EQ(Device(3).EraseCount(5), c.eraseFirst ? 1u : 0u);
        EXPECT_TRUE(LogLines(r, "Inconsistent").empty()) << "the filled blocks still read bad";
    }
}

TEST_F(MarkingTest, BlocksTheSchemeDeclaresBadAreMarkedAtTheFirstProgramCall) {
    struct Case {
        const char* name;
        int markResult;
        bool written;
    };
    const Case cases[] = {
        {"marks to write at program time", 0, true},
        {"marks the scheme leaves unwritten", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        ScanScheme().markResult = c.markResult;
        ScanScheme().markPages = 1;
        ScanScheme().markWord = 0x0000;
        ScanScheme().blocksToMark = {{{5}, {20, 21}, {}, {30}}};
        sim::JobDescription jobDesc = PowerUpJob(kScanSchemeId);
        jobDesc.operations = {sim::JobOp::Program};
        jobDesc.image = OneBlockImage();
        jobDesc.sockets = 0x7;  // socket index 3 is out of the job: its list counts for nothing
        jobDesc.socketSetups[0].faults.badBlocks = {Bad(5)};  // bad already on that socket
        const sim::JobResult r = Run(jobDesc);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(Codes(r), std::vector<int>{RES_OK});
        EXPECT_TRUE(r.failures.empty());

        EXPECT_EQ(Reports(), (std::vector<std::string>{"ReportBadBlock(0x1,5)", "ReportBadBlock(0x2,20)",
                                                     "ReportBadBlock(0x2,21)"}))
            << "the scheme's blocks join the scan's";
        for (u32 b : {20u, 21u}) {
            EXPECT_EQ(Page(1, b, 0), c.written ? MarkedPage(0x0000) : kErasedPage) << "block " << b;
            EXPECT_EQ(Page(1, b, 1), kErasedPage) << "one mark page";
            EXPECT_EQ(Page(0, b, 0), kErasedPage) << "only the socket whose list names it";
        }
        EXPECT_EQ(Device(0).ProgramCount(5, 0), 0u) << "a block bad already is not marked again";
        EXPECT_EQ(Device(3).ProgramCount(30, 0), 0u);
        EXPECT_TRUE(LogLines(r, "Inconsistent").empty()) << "power-down finds what power-up announced";
        EXPECT_EQ(CountOf(ScanRecord().calls, "CleanUpGetBlocksToMarkBad"), 1u) << "power-down gives the lists back";
    }
}

}  // namespace
