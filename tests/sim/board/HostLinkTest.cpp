// The host stand-in's socket states, supplies and pins reach the board at once.
#include <gtest/gtest.h>

#include "hwaccess.h"
#include "sim/board/BoardHostLink.h"
#include "sim/host/SimHost.h"
#include "tests/sim/board/BoardFixture.h"

namespace {

using boardtest::BoardTest;

TEST_F(BoardTest, HostSocketStatesSuppliesAndPinsDriveTheBoard) {
    for (u32 i = 0; i < 4; ++i) board.InsertDevice(i, boardtest::FastDevice());
    // Declared before the host that gets its address, so the link is destroyed after the host.
    sim::BoardHostLink link(board);
    sim::SimHost host;
    host.AttachBoard(&link);

    // Sockets 0, 2 and 3 join the job; the enable mask sits in the top four bits of the DUT select
    // register.
    host.SetSocketsInJob(0b1101);
    EXPECT_EQ(HwRead16(sim::FpgaRegAddr(sim::kIdDutSel)) >> 12, 0b1101);
    host.SktStateSet(SKT_DISABLE, 4 - 2);  // host socket 2 = socket index 2
    EXPECT_EQ(board.Fpga().ActiveDutMask(), 0b1001);
    // A failure report takes its sockets out of the mask: 1001 without socket 0 leaves 1000.
    // Enabling socket 2 afterwards gives 1100, so socket 0 stays out.
    host.SktFailReport(AlgorithmTypes::PROGRAM, 0b0001, 0, 0);
    EXPECT_EQ(board.Fpga().ActiveDutMask(), 0b1000);
    host.SktStateSet(SKT_ENABLE, 4 - 2);
    EXPECT_EQ(board.Fpga().ActiveDutMask(), 0b1100);

    host.Supply1Set(180, false);
    // Supply 1 alone does not power a device. Once supply 2 is up as well, all four are powered,
    // even socket 1, which is not in the job.
    EXPECT_FALSE(Dev(3).Powered());
    host.Supply2Set(800, true);
    for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(Dev(i).Powered()) << i;

    host.PinModeSet(static_cast<PIN_NAME_E>(boardtest::kCePin), 1, PIN_HIGH);
    EXPECT_EQ(board.Fpga().PinMode(boardtest::kCePin), 1u);
    // Chip enable is active low: CE() is false at pin level 1 and true at level 0.
    EXPECT_FALSE(Dev(2).CE());
    host.PinLevelSet(static_cast<PIN_NAME_E>(boardtest::kCePin), PIN_LOW, 0, 0);
    EXPECT_TRUE(Dev(2).CE());

    host.Supply1Set(0, false);
    host.Supply2Set(0, false);
    host.Supply3Set(0, true);
    EXPECT_FALSE(Dev(0).Powered());
    EXPECT_TRUE(board.Violations().empty());
}

}  // namespace
