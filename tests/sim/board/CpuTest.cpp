// The processor registers as the module's board detection, wait-state set-up, sequencer reset
// timing and interrupt masking use them.
#include <gtest/gtest.h>

#include "hwaccess.h"
#include "sim/board/AddressMap.h"
#include "tests/sim/board/BoardFixture.h"

namespace {

using boardtest::BoardTest;
using sim::BoardType;

// The detection the module runs: top 12 bits of BR3, then BR0, against the FPGA window.
struct Detected {
    // 1 when BR3 matches the FPGA window, 2 when BR0 does, 0 when neither does.
    u32 type;
    u32 waitStates;
};
// The high half of IMMR gives the base of the internal registers; its low half holds other bits
// and has to be masked off first. BR3 is tested before BR0, so chip select 3 wins if both match.
// The wait states come from bits 4 to 7 of the OR register that belongs to the matching BR: an OR3
// ending in 0x50 gives 5.
Detected Detect() {
    const u32 base = HwImmrGet() & 0xFFFF0000u;
    if ((HwRead32(base + PPC_BR3_OFFSET) & 0xFFF00000u) == (0xFA400000u & 0xFFF00000u))
        return {1, (HwRead32(base + PPC_OR3_OFFSET) >> 4) & 0xFu};
    if ((HwRead32(base + PPC_BR0_OFFSET) & 0xFFF00000u) == (0xFA400000u & 0xFFF00000u))
        return {2, (HwRead32(base + PPC_OR0_OFFSET) >> 4) & 0xFu};
    return {0, 0};
}

struct DetectCase {
    BoardType preset;
    u32 waitStates;
    u32 type;
};

class BoardDetection : public BoardTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(BoardDetection, ChipSelectsTellWhereTheFpgaIs) {
    const DetectCase& c = GetParam();
    board.Cpu().PresetBoardType(c.preset, c.waitStates);
    const Detected d = Detect();
    EXPECT_EQ(d.type, c.type);
    // Without a match Detect returns 0 wait states whatever was preset (4 in the Undetermined
    // case), so the comparison only makes sense for a detected board.
    if (c.type) {
        EXPECT_EQ(d.waitStates, c.waitStates);
    }
    EXPECT_TRUE(board.Violations().empty());
}

// The wait states include 0 and 15, the two ends of the four-bit field.
INSTANTIATE_TEST_SUITE_P(Cpu850, BoardDetection,
                         ::testing::Values(DetectCase{BoardType::FpgaOnCs3, 5, 1}, DetectCase{BoardType::FpgaOnCs3, 0, 1},
                                           DetectCase{BoardType::FpgaOnCs0, 2, 2}, DetectCase{BoardType::FpgaOnCs0, 15, 2},
                                           DetectCase{BoardType::Undetermined, 4, 0}));

// The nonzero low half is what makes the mask in Detect necessary: used unmasked as a base, it
// would shift every register address.
TEST_F(BoardTest, ImmrCarriesPartNumbersBelowTheBase) {
    EXPECT_EQ(HwImmrGet() & 0xFFFF0000u, 0xFA200000u);
    EXPECT_NE(HwImmrGet() & 0xFFFFu, 0u);
    board.Cpu().SetPvr(0x00200011);
    EXPECT_EQ(HwPvrGet(), 0x00200011u);
}

TEST_F(BoardTest, WaitStateFieldIsReadModifyWritten) {
    board.Cpu().PresetBoardType(BoardType::FpgaOnCs3, 8, true);
    const u32 or3 = HwRead32(sim::kOr3Addr);
    EXPECT_EQ(or3 & 0x8000u, 0x8000u);
    // Two changes in one write: the wait-state field goes from 8 (0x80) to 3 (0x30) and bit 0x8000
    // is cleared. The upper half, checked below, must come through unchanged.
    HwWrite32(sim::kOr3Addr, ((or3 & ~0xF0u) | (3u << 4)) & ~0x8000u);
    EXPECT_EQ(sim::Cpu850::Scy(board.Cpu().Or3()), 3u);
    EXPECT_EQ(board.Cpu().Or3() & 0x8000u, 0u);
    EXPECT_EQ(board.Cpu().Or3() & 0xFFFF0000u, or3 & 0xFFFF0000u);
    EXPECT_EQ(board.Cpu().Or0(), HwRead32(sim::kOr0Addr));
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(BoardTest, Tcn1MovesOnWithEveryAccessAndTakesAWrittenValue) {
    const u16 first = HwRead16(PPC_TCN1_ADDR);
    const u16 second = HwRead16(PPC_TCN1_ADDR);
    EXPECT_NE(first, second);
    HwSpin(100);
    // The difference is cut to 16 bits, so it stays right even if the counter wraps between the
    // two reads: 0x0010 - 0xFFF0 gives 0x20.
    EXPECT_GE(static_cast<u16>(HwRead16(PPC_TCN1_ADDR) - second), 100);
    HwWrite16(PPC_TCN1_ADDR, 0xFFF0);
    const u16 after = HwRead16(PPC_TCN1_ADDR);
    // Holds only while fewer than 16 counts pass between the write and this read; 16 would already
    // wrap 0xFFF0 to 0.
    EXPECT_GE(after, 0xFFF0);
    // The counter wraps like the hardware's: a wait for it to move on ends.
    u16 last = after;
    // A value below the previous one marks the wrap. The loop stops after 100 reads, so a counter
    // that stands still fails the test and does not hang it.
    bool wrapped = false;
    for (int i = 0; i < 100 && !wrapped; ++i) {
        const u16 now = HwRead16(PPC_TCN1_ADDR);
        wrapped = now < last;
        last = now;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(board.Violations().empty());
}

// One violation each for an address with no register, a 16-bit write to BR0 and a 32-bit read of
// the 16-bit TCN1. Refused reads give 0.
TEST_F(BoardTest, InternalRegisterWindowRefusesOtherAddressesAndWidths) {
    EXPECT_EQ(HwRead32(sim::kImmrBase + 0x200), 0u);
    HwWrite16(sim::kBr0Addr, 1);
    EXPECT_EQ(HwRead32(PPC_TCN1_ADDR), 0u);
    EXPECT_EQ(board.Violations().size(), 3u);
}

TEST_F(BoardTest, InterruptMaskPairsAreCountedAndChecked) {
    // Each disable returns the state it found: 1 for the outer, 0 for the inner. Restoring in
    // reverse order keeps interrupts masked until the outer pair closes; the inner restore must
    // not switch them on.
    const u32 outer = HwExtIrqDisable();
    const u32 inner = HwExtIrqDisable();
    EXPECT_EQ(outer, 1u);
    EXPECT_EQ(inner, 0u);
    EXPECT_FALSE(board.Cpu().ExtIrqEnabled());
    HwExtIrqRestore(inner);
    EXPECT_FALSE(board.Cpu().ExtIrqEnabled());
    HwExtIrqRestore(outer);
    EXPECT_TRUE(board.Cpu().ExtIrqEnabled());
    EXPECT_EQ(board.Cpu().ExtIrqMaskCount(), 2u);
    EXPECT_EQ(board.Cpu().ExtIrqOutstanding(), 0u);
    EXPECT_TRUE(board.Violations().empty());

    HwExtIrqRestore(1);  // no disable before it
    const u32 saved = HwExtIrqDisable();
    HwExtIrqRestore(saved ^ 1u);  // not the state that was saved
    EXPECT_EQ(board.Violations().size(), 2u);
}

TEST(BoardInstallation, AccessesWithoutABoardAreRecordedAndReadZero) {
    // The list is reached through the class and not through a board, so it outlives a single test;
    // it is emptied here and again at the end to keep the count of 3 independent of other tests.
    sim::Board::ClearUnboardedViolations();
    ASSERT_EQ(sim::Board::Active(), nullptr);
    EXPECT_EQ(HwRead16(sim::kGangPortAddr), 0u);
    HwWrite32(sim::kRegCtrlAddr, 1);
    EXPECT_EQ(HwImmrGet(), 0u);
    HwSpin(5);  // touches no register
    EXPECT_EQ(sim::Board::UnboardedViolations().size(), 3u);
    sim::Board::ClearUnboardedViolations();
}

TEST(BoardInstallation, InstallationNestsAndADestroyedBoardUninstallsItself) {
    sim::Board outer;
    sim::Board::Installation a(outer);
    {
        sim::Board inner;
        sim::Board::Installation b(inner);
        EXPECT_EQ(sim::Board::Active(), &inner);
    }
    EXPECT_EQ(sim::Board::Active(), &outer);
    auto transient = std::make_unique<sim::Board>();
    sim::Board::Install(transient.get());
    transient.reset();
    EXPECT_EQ(sim::Board::Active(), nullptr);
    // The destroyed board left nothing installed, so outer goes back in before its Installation
    // object is destroyed at the end of the test.
    sim::Board::Install(&outer);
}

}  // namespace
