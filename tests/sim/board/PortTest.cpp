// The data ports: bus cycles fanned out to the enabled sockets, per-socket address and data
// values, the comparator's flags, the single-socket port and socket gating.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hwaccess.h"
#include "sim/board/BusCycles.h"
#include "tests/sim/board/BoardFixture.h"

namespace {

using boardtest::BoardTest;
using namespace sim;
namespace cy = sim::cycles;

constexpr u32 kPageWords = 1056;
constexpr u32 kPagesPerBlock = 64;

// Neighbouring words differ by 0x0101, so both bytes change from word to word, and no value
// repeats within a page; a word stored at the wrong column therefore shows. Values wrap at 16
// bits: seed 7 starts with 0x5381, 0x5482.
std::vector<u16> Pattern(u32 seed) {
    std::vector<u16> w(kPageWords);
    for (u32 i = 0; i < kPageWords; ++i) w[i] = static_cast<u16>(seed * 0x9E37u + i * 0x0101u);
    return w;
}

TEST_F(BoardTest, GangProgramReachesEverySocketAtItsOwnRow) {
    Populate();
    const std::vector<u16> data = Pattern(7);
    // A row is block * 64 + page. Socket s gets page 3 of block 10 + s, so socket 0 gets row 643
    // and socket 1 row 707.
    const u32 rows[4] = {10 * kPagesPerBlock + 3, 11 * kPagesPerBlock + 3, 12 * kPagesPerBlock + 3, 13 * kPagesPerBlock + 3};
    EXPECT_EQ(cy::ProgramPage(rows, data.data(), kPageWords), 0);
    for (u32 s = 0; s < 4; ++s) {
        for (u32 k : {0u, 1u, 517u, kPageWords - 1})
            EXPECT_EQ(Dev(s).ReadWordRaw(10 + s, 3, k), data[k]) << "socket " << s << " word " << k;
        // The blocks addressed on the other sockets must still be erased here; a row sent to all
        // sockets alike would have programmed them.
        for (u32 other = 0; other < 4; ++other)
            if (other != s) {
                EXPECT_TRUE(Dev(s).IsBlockErased(10 + other)) << s << " " << other;
            }
    }
    // Read back through the comparator: every word matches on every socket.
    EXPECT_EQ(cy::OpenPage(rows), 0);
    EXPECT_EQ(cy::CompareWords(data.data(), kPageWords), 0);
    // The input register keeps the last word the socket drove, here the end of the page.
    EXPECT_EQ(board.Fpga().SktIn(2), data[kPageWords - 1]);
    EXPECT_TRUE(board.Violations().empty());
}

// A program's result is read only by a status read whose compare takes the FAIL bit (or that
// reads the whole word): a wait on the ready bit alone leaves it unread, and the next command
// loses it.
TEST_F(BoardTest, OnlyAStatusReadThatComparesFailTakesTheResult) {
    Populate();
    const std::vector<u16> data = Pattern(5);
    const u32 rows[4] = {3 * kPagesPerBlock, 3 * kPagesPerBlock, 3 * kPagesPerBlock, 3 * kPagesPerBlock};
    // The same program runs twice and only the status compare differs. Violations are cleared at
    // the start of each pass so that the four from the first do not count in the second.
    for (const bool compareFail : {false, true}) {
        SCOPED_TRACE(compareFail ? "FAIL compared" : "ready bit alone");
        board.ClearViolations();
        cy::Command(0x80);
        cy::PageAddress(rows);
        cy::WriteWords(data.data(), kPageWords);
        cy::Command(0x10);
        EXPECT_EQ(cy::WaitReady(100, compareFail), 0);
        // This is the next command that drops an unread result: one message per socket in the
        // first pass, none in the second.
        cy::Command(0x00);
        const std::vector<std::string> v = board.Violations();
        if (compareFail) {
            EXPECT_TRUE(v.empty()) << v.front();
        } else {
            ASSERT_EQ(v.size(), 4u);
            for (u32 s = 0; s < 4; ++s)
                EXPECT_EQ(v[s], "socket " + std::to_string(s) + ": die 0: program result of block 3 page 0 never read, lost to 00h");
        }
        // Leaves block 3 erased, so the second pass programs a blank page again.
        cy::EraseBlock(rows);
    }
}

TEST_F(BoardTest, PerSocketOutputRegistersReplaceTheGangValue) {
    Populate();
    const u32 rows[4] = {0, 0, 0, 0};
    cy::Command(0x80);
    cy::PageAddress(rows);
    // With every enable bit set the sockets latch 0x1100, 0x2200, 0x3300 and 0x4400 as word 0, and
    // the 0 written to the gang port only supplies the write cycle.
    HwWrite16(FpgaRegAddr(kIdSktOutEn), 0xFFFF);
    for (u32 s = 0; s < 4; ++s) HwWrite16(FpgaRegAddr(kIdSktOut1 + s), static_cast<u16>(0x1100 * (s + 1)));
    HwWrite16(kGangPortAddr, 0);
    HwWrite16(FpgaRegAddr(kIdSktOutEn), 0x0005);  // sockets 0 and 2 keep their own word
    HwWrite16(kGangPortAddr, 0x4242);
    // Cleared before 10h so that the command goes out as the gang value on all sockets, not as the
    // words left in the output registers.
    HwWrite16(FpgaRegAddr(kIdSktOutEn), 0);
    cy::Command(0x10);
    EXPECT_EQ(cy::WaitReady(), 0);
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(Dev(s).ReadWordRaw(0, 0, 0), 0x1100 * (s + 1)) << s;
        // Word 1 by socket: 0x1100, 0x4242, 0x3300, 0x4242.
        EXPECT_EQ(Dev(s).ReadWordRaw(0, 0, 1), (s % 2 == 0) ? 0x1100 * (s + 1) : 0x4242) << s;
    }
    EXPECT_TRUE(board.Violations().empty());
}

// In dutMask and flags, bit i stands for socket i. A set bit in cmpMask takes that data bit out of
// the comparison.
struct FlagCase {
    const char* name;
    u16 cmpData;
    u16 cmpMask;
    bool ownExpected;                // REG_NAND_MODE 0x8: socket i expects REG_SKT_OUTi
    std::array<u16, 4> sktOut;
    u16 dutMask;
    u16 flags;
};

class CompareFlags : public BoardTest, public ::testing::WithParamInterface<FlagCase> {};

// The four sockets drive these words at column 0 of page 0.
constexpr std::array<u16, 4> kDriven = {0x1234, 0x1235, 0x12F4, 0xFFFF};

// A socket's flag is set when (driven ^ expected) & ~mask is not zero and the socket is enabled.
// In "statusBits" the mask 0x00C1 hides bits 0, 6 and 7: 0x1235 and 0x12F4 differ from 0x1234 only
// there and pass, 0xFFFF does not, which gives 1000.
TEST_P(CompareFlags, FlagEachEnabledSocketThatDiffersOutsideTheMask) {
    const FlagCase& c = GetParam();
    Populate();
    for (u32 s = 0; s < 4; ++s) Dev(s).WriteWordRaw(0, 0, 0, kDriven[s]);
    const u32 rows[4] = {0, 0, 0, 0};
    // The page is opened while all four sockets are still enabled, so a socket that the case
    // disables below has a word ready and is silent only because of the DUT mask.
    ASSERT_EQ(cy::OpenPage(rows), 0);
    std::array<u16, 4> inBefore;
    // Taken before the compare read: a disabled socket must keep this value in its input register,
    // while an enabled one takes the word it drives.
    for (u32 s = 0; s < 4; ++s) inBefore[s] = board.Fpga().SktIn(s);
    HwWrite16(FpgaRegAddr(kIdDutSel), static_cast<u16>(c.dutMask << 12));
    HwWrite16(kCmpDataAddr, c.cmpData);
    HwWrite16(kCmpMaskAddr, c.cmpMask);
    HwWrite16(FpgaRegAddr(kIdNandMode), c.ownExpected ? 0x0008 : 0);
    // Written in every case, but they count as expected values only with mode bit 0x8 set;
    // otherwise all sockets are compared with cmpData.
    for (u32 s = 0; s < 4; ++s) HwWrite16(FpgaRegAddr(kIdSktOut1 + s), c.sktOut[s]);
    EXPECT_EQ(HwRead16(kGangPortAddr), c.flags);
    for (u32 s = 0; s < 4; ++s) {
        const bool enabled = (c.dutMask >> s) & 1u;
        EXPECT_EQ(HwRead16(FpgaRegAddr(kIdSktIn1 + s)), enabled ? kDriven[s] : inBefore[s]) << s;
    }
    EXPECT_TRUE(board.Violations().empty());
}

// "ownExpectedMasked" compares low bytes only: 0x35 against 0x36 flags socket 1 and the other
// three agree. In "disabledGiveNoFlag" sockets 1 and 3 differ too, but mask 0101 leaves only
// socket 2 to be flagged.
INSTANTIATE_TEST_SUITE_P(
    Fpga, CompareFlags,
    ::testing::Values(FlagCase{"plain", 0x1234, 0x0000, false, {}, 0xF, 0b1110},
                      FlagCase{"bit0Ignored", 0x1234, 0x0001, false, {}, 0xF, 0b1100},
                      FlagCase{"statusBits", 0x1234, 0x00C1, false, {}, 0xF, 0b1000},
                      FlagCase{"allIgnored", 0x0000, 0xFFFF, false, {}, 0xF, 0b0000},
                      FlagCase{"ownExpected", 0x1234, 0x0000, true, {0x1234, 0x1235, 0x0000, 0xFFFF}, 0xF, 0b0100},
                      FlagCase{"ownExpectedMasked", 0x0000, 0xFF00, true, {0x0034, 0x0036, 0x00F4, 0x00FF}, 0xF, 0b0010},
                      FlagCase{"disabledGiveNoFlag", 0x1234, 0x0000, false, {}, 0x5, 0b0100}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

TEST_F(BoardTest, SinglePortReturnsTheReadDutWhileAllEnabledSocketsAdvance) {
    Populate();
    for (u32 s = 0; s < 4; ++s) {
        Dev(s).WriteWordRaw(5, 1, 0, static_cast<u16>(0xA000 + s));
        Dev(s).WriteWordRaw(5, 1, 1, static_cast<u16>(0xB000 + s));
    }
    const u32 rows[4] = {5 * kPagesPerBlock + 1, 5 * kPagesPerBlock + 1, 5 * kPagesPerBlock + 1, 5 * kPagesPerBlock + 1};
    for (u16 dut = 0; dut < 4; ++dut) {
        // Bits 12 to 15 enable the sockets and the field from bit 8 picks the one the single port
        // returns: 0xF200 enables all and reads socket 2.
        HwWrite16(FpgaRegAddr(kIdDutSel), static_cast<u16>(0xF000 | dut << 8));
        ASSERT_EQ(cy::OpenPage(rows), 0);
        EXPECT_EQ(HwRead16(kSinglePortAddr), 0xA000 + dut);
        EXPECT_EQ(HwRead16(kSinglePortAddr), 0xB000 + dut);
        // Two reads through one socket's port left every input register at its own second word, so
        // the sockets that were not read advanced as well.
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(board.Fpga().SktIn(s), 0xB000 + s);
    }
    // The read DUT left out of the job: the bus floats.
    HwWrite16(FpgaRegAddr(kIdDutSel), 0x7300);
    // 0x7300 enables sockets 0 to 2 but picks socket 3 for reading.
    ASSERT_EQ(cy::OpenPage(rows), 0);
    EXPECT_EQ(HwRead16(kSinglePortAddr), 0xFFFF);
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(BoardTest, DisabledSocketSeesNoCycleAndItsBusyTimeStillRuns) {
    Populate();
    const std::vector<u16> data = Pattern(3);
    // Rows 64 and 65 are pages 0 and 1 of block 1. Page 0 is programmed with socket 2 enabled and
    // page 1 without it, so socket 2 must hold the first and still read 0xFFFF in the second.
    const u32 page0[4] = {64, 64, 64, 64};
    const u32 page1[4] = {65, 65, 65, 65};
    EXPECT_EQ(cy::ProgramPage(page0, data.data(), kPageWords), 0);
    board.SetSocketEnabled(2, false);
    EXPECT_EQ(HwRead16(FpgaRegAddr(kIdDutSel)) >> 12, 0b1011);
    EXPECT_EQ(cy::ProgramPage(page1, data.data(), kPageWords), 0);
    EXPECT_EQ(Dev(1).ReadWordRaw(1, 1, 9), data[9]);
    EXPECT_EQ(Dev(2).ReadWordRaw(1, 1, 9), 0xFFFF);
    EXPECT_EQ(Dev(2).ReadWordRaw(1, 0, 9), data[9]);

    // Socket 2 erases alone, then is left out while the others are polled.
    board.Fpga().SetDutSel(0x4000);
    // DUT select 0x4000 leaves socket 2 alone on the bus, so the erase (60h, row, D0h) reaches no
    // other device.
    cy::Command(0x60);
    cy::RowAddress(page0);
    cy::Command(0xD0);
    board.Fpga().SetDutSel(0xB000);
    // Busy times count polls, so these ten reads of the other sockets also have to run down the
    // erase in socket 2, which sees none of them.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(HwRead16(kGangPortAddr), 0);
    EXPECT_TRUE(Dev(2).IsBlockErased(1));
    EXPECT_FALSE(Dev(3).IsBlockErased(1));
    // Back in: its erase finished meanwhile.
    board.SetSocketEnabled(2, true);
    // Mask 0xFF3E leaves bits 0, 6 and 7 of the status to compare. Expecting 0xC0 means ready, not
    // write protected and FAIL clear, so a flag of 0 says that every enabled socket finished and
    // passed.
    HwWrite16(kCmpDataAddr, 0xC0);
    HwWrite16(kCmpMaskAddr, 0xFF3E);
    cy::Command(0x70);
    EXPECT_EQ(HwRead16(kGangPortAddr), 0);
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(BoardTest, IdReadIsComparedAsWholeWords) {
    NandFaults wrongId;
    wrongId.idBytes = std::vector<u8>{0xEC, 0xDA};
    // Socket 1 stays empty here and then gets the device with the other ID bytes.
    Populate(0b1101);
    board.InsertDevice(1, boardtest::FastDevice(), wrongId);
    board.SetSocketPower(1, true);
    board.SetSocketEnabled(1, true);  // the inserted device takes the chip enable as it is
    cy::Command(0x90);
    cy::AddressAll(0x00);
    // Mask 0 compares all 16 bits, so the upper half of the word has to be zero as well. Each read
    // takes one ID byte: 0xAD then 0xB3 from the good devices, 0xEC then 0xDA from socket 1, which
    // is flagged both times.
    HwWrite16(kCmpMaskAddr, 0);
    HwWrite16(kCmpDataAddr, 0x00AD);
    EXPECT_EQ(HwRead16(kGangPortAddr), 0b0010);
    HwWrite16(kCmpDataAddr, 0x00B3);
    EXPECT_EQ(HwRead16(kGangPortAddr), 0b0010);
    EXPECT_EQ(board.Fpga().SktIn(1), 0x00DA);
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(BoardTest, EmptyEnabledSocketFloatsHigh) {
    Populate(0b0001);
    board.SetSocketEnabled(3, true);
    HwWrite16(kCmpMaskAddr, 0);
    HwWrite16(kCmpDataAddr, 0xFFFF);
    // Only bit 3 is looked at, because socket 0 holds a device and may be flagged on its own
    // account. The empty socket reads 0xFFFF: it matches that value and differs from 0.
    EXPECT_EQ(HwRead16(kGangPortAddr) & 0b1000, 0);
    HwWrite16(kCmpDataAddr, 0x0000);
    EXPECT_EQ(HwRead16(kGangPortAddr) & 0b1000, 0b1000);
    EXPECT_EQ(board.Fpga().SktIn(3), 0xFFFF);
}

TEST_F(BoardTest, ChipEnableAndPowerDecideWhatReachesADevice) {
    Populate(0b0011);
    board.Fpga().SetHostPinLevel(boardtest::kCePin, 1);
    cy::Command(0xFF);
    EXPECT_EQ(board.Violations().size(), 2u);  // both sockets: a command with CE# high
    board.ClearViolations();
    HwRead16(kGangPortAddr);  // an idle-bus read is no fault
    EXPECT_TRUE(board.Violations().empty());

    // Chip enable goes low again, so the single violation that follows comes from the missing
    // power on socket 1 and not from the pin.
    board.Fpga().SetHostPinLevel(boardtest::kCePin, 0);
    board.SetSocketPower(1, false);
    cy::Command(0xFF);
    const std::vector<std::string> v = board.Violations();
    ASSERT_EQ(v.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this checks that the message
    // starts with the socket's name.
    EXPECT_EQ(v[0].rfind("socket 1: ", 0), 0u) << v[0];
}

TEST_F(BoardTest, ControlPinConflictsAreRecordedAndTheCycleDropped) {
    Populate(0b0001);
    cy::Command(0x70);
    // CLE and ALE high together make the next write neither a command nor an address. The board
    // records it and drops the cycle.
    HwSetBits32(kRegCtrlAddr, cy::kCleBit | cy::kAleBit);
    HwWrite16(kGangPortAddr, 0xFF);
    EXPECT_EQ(board.Violations().size(), 1u);
    HwClearBits32(kRegCtrlAddr, cy::kAleBit);
    HwRead16(kGangPortAddr);  // a read with CLE high
    EXPECT_EQ(board.Violations().size(), 2u);
    HwClearBits32(kRegCtrlAddr, cy::kCleBit);
    // Both faults were recorded by the board alone; the device counts none, so neither cycle
    // reached it.
    EXPECT_EQ(Dev(0).ViolationCount(), 0u);
}

TEST_F(BoardTest, AdapterWiringDecidesWhichPinsAreCleAndAle) {
    Populate(0b0001);
    AdapterWiring legacy;
    legacy.cle = 164;  // REG_CTRL 0x10
    legacy.ale = 165;  // REG_CTRL 0x20
    board.Fpga().SetWiring(legacy);
    // The module's usual CLE bit now latches a data cycle, which the device refuses.
    cy::Command(0xFF);
    EXPECT_EQ(Dev(0).ViolationCount(), 1u);
    // Under this wiring bit 0x10 is CLE, so 70h is latched as a command and the read below returns
    // status. CLE has to drop before that read, since a read with CLE high is a conflict.
    HwSetBits32(kRegCtrlAddr, 0x10);
    HwWrite16(kGangPortAddr, 0x70);
    HwClearBits32(kRegCtrlAddr, 0x10);
    HwWrite16(kCmpDataAddr, 0x00C0);
    HwWrite16(kCmpMaskAddr, 0xFF3E);
    EXPECT_EQ(HwRead16(kGangPortAddr), 0);
    // Still the one violation from the refused data cycle: the command and the status read were
    // accepted.
    EXPECT_EQ(Dev(0).ViolationCount(), 1u);
}

}  // namespace
