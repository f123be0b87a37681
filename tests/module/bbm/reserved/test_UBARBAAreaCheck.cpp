/*
 * Tests the rules that a layout of user area (UBA) and reserve (RBA) must meet on a device, and
 * two figures derived from it: the bad-block limit and the number of image blocks placed. A layout
 * that breaks a rule ends in a host error, which carries the text of the rule and the line and
 * file the caller passed. The limit cases lie right at the boundaries, and sums that wrap round 32
 * bits are included, as a plain comparison would accept them.
 */
#include <gtest/gtest.h>

#include <string>

#include "bbm/schemes/reserved/UBARBAAreaCheck.h"
#include "support/ModuleTest.h"

using testsupport::ExpectHostError;

namespace {

const char kFile[] = "..\\BBMgr_Caller";

class ReservedAreaTest : public testsupport::ModuleTest {};

// Per layout and check set: the text of the first failing check, or "" when all pass.
TEST_F(ReservedAreaTest, TheFirstFailingCheckEndsTheJobWithItsText) {
    const struct {
        const char* name;
        UBARBA_LAYOUT area;  // D, I, U, R, A, S
        // A bit set that selects the rules. A rule left out is not looked at even if the layout
        // breaks it: the last case has more image than device blocks and still reports C7.
        u32 checks;
        const char* text;
    } cases[] = {
        {"consistent", {8192, 8192, 3, 8168, 24, 100}, kUBARBAChecksGBBM, ""},
        {"image over the device", {8192, 8193, 3, 8168, 24, 100}, kUBARBAChecksGBBM, "Image blks exceed device blks"},
        // Every later check fails too: C1 is the one reported.
        {"all wrong", {100, 200, 100, 90, 20, 0}, kUBARBAChecksGBBM, "Image blks exceed device blks"},
        {"UBA past the device", {8192, 8192, 8192, 8168, 24, 8180}, kUBARBAChecksGBBM, "UBA area exceeds device size."},
        {"RBA past the device", {8192, 8192, 3, 8169, 24, 100}, kUBARBAChecksGBBM, "RBA area exceeds device size."},
        // R + A wraps round 32 bits to a small number: still past the device.
        {"RBA end wraps", {8192, 8192, 3, 0xFFFFFFF0u, 0x20, 100}, kUBARBAChecksGBBM, "RBA area exceeds device size."},
        {"RBA short of the end", {8192, 8192, 3, 8100, 24, 100}, kUBARBAChecksGBBM,
         "RBA area is not at the end of the device"},
        {"RBA short of the end, no C4", {8192, 8192, 3, 8100, 24, 100}, kUBARBAChecksRBAAnywhere, ""},
        // The last block of the device lies in the RBA: C5 reports it, not C2.
        {"UBA start last block", {8192, 8192, 8191, 8168, 24, 8191}, kUBARBAChecksGBBM,
         "UBA start block is in RBA area."},
        {"UBA start at RBA start", {8192, 8192, 8168, 8168, 24, 8168}, kUBARBAChecksRBAAtEnd,
         "UBA start block is in RBA area."},
        {"UBA start just below RBA", {8192, 8192, 8167, 8168, 24, 8167}, kUBARBAChecksGBBM, ""},
        {"unlocked below UBA", {8192, 8192, 3, 8168, 24, 2}, kUBARBAChecksGBBM,
         "Start of second partition is below UBA start"},
        {"unlocked at UBA start", {8192, 8192, 3, 8168, 24, 3}, kUBARBAChecksGBBM, ""},
        {"unlocked at RBA start", {8192, 8192, 3, 8168, 24, 8168}, kUBARBAChecksGBBM,
         "Start of second partition overlaps with RBA area"},
        {"unlocked ignored without C6, C7", {8192, 8192, 3, 8168, 24, 0}, kUBARBAChecksRBAAtEnd, ""},
        {"only C7", {8192, 8193, 9000, 8168, 24, 8168}, UBARBA_C7_UNLOCKED_BELOW_RBA,
         "Start of second partition overlaps with RBA area"},
    };
    for (const auto& c : cases) {
        if (!*c.text) {
            EXPECT_NO_THROW(UBARBAAreaCheck(&host, c.area, c.checks, 77, kFile)) << c.name;
            continue;
        }
        const ProgApiError e = ExpectHostError([&] { UBARBAAreaCheck(&host, c.area, c.checks, 77, kFile); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.name;
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(e.Line(), 77) << c.name;
        EXPECT_EQ(e.File(), kFile) << c.name;
    }
    // The errors arrive as exceptions; none may be recorded as a failure on the host as well.
    EXPECT_TRUE(host.Failures().empty());
}

// 24 - 3 = 21 blocks remain for replacements. A reserve made up entirely of control blocks is
// valid and gives 0. With 5 blocks against 6 the difference would be negative, so an error is
// raised that names the required number.
TEST_F(ReservedAreaTest, TheBadBlockLimitIsTheRbaLessItsControlBlocks) {
    EXPECT_EQ(UBARBABadBlockMax(&host, 24, 3, 1, kFile), 21u);
    EXPECT_EQ(UBARBABadBlockMax(&host, 6, 6, 1, kFile), 0u);
    const ProgApiError e = ExpectHostError([&] { UBARBABadBlockMax(&host, 5, 6, 12, kFile); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "RBA area: Number of blocks is below the control blocks of the scheme (6)");
    EXPECT_EQ(e.Line(), 12);
}

// The result is I - U - A: 8192 - 3 - 24 = 8165, which is also R - U. An image of 27 blocks is
// used up by 3 + 24 and places none.
TEST_F(ReservedAreaTest, TheImageBlocksPlacedAreWhatLiesBelowTheRba) {
    // The image covers the device: it fills the UBA exactly.
    EXPECT_EQ(UBARBAImageBlocksPlaced(&host, {8192, 8192, 3, 8168, 24, 100}, 1, kFile), 8165u);
    EXPECT_EQ(UBARBAImageBlocksPlaced(&host, {8192, 27, 3, 8168, 24, 100}, 1, kFile), 0u);
    // 26 is one block short of 3 + 24. In the second layout U + A wraps to 0x10, which the image
    // of 8192 blocks would exceed, yet the error must still come.
    for (const UBARBA_LAYOUT& a : {UBARBA_LAYOUT{8192, 26, 3, 8168, 24, 100},
                                   UBARBA_LAYOUT{8192, 8192, 0xFFFFFFF0u, 8168, 0x20, 100}}) {
        const ProgApiError e = ExpectHostError([&] { UBARBAImageBlocksPlaced(&host, a, 9, kFile); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), "Image blks below UBA start plus RBA size");
    }
}

}  // namespace
