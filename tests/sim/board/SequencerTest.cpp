// The accelerated FPGA's sequencer driven through its registers the way the module drives it:
// program and compare transfers from either buffer half, results, time-out classes, bit-error
// counts and the bus-ownership rules.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "byteorder.h"
#include "hwaccess.h"
#include "sim/board/BusCycles.h"
#include "tests/sim/board/BoardFixture.h"

namespace {

using boardtest::BoardTest;
using namespace sim;

// 1024 main words plus 32 spare words, 2112 bytes on the 16-bit bus. The count is even, so
// LoadHalf can write a page in whole 32-bit words.
constexpr u32 kPageWords = 1056;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kCount16 = 5 | 0x10 | 0x400;  // 5 address bytes, 00h-30h reads, 16-bit bus
// All three pins have to be in switch mask 1 before a start. The noSwitchMask case leaves just
// 0x08000000 there, and its transfer stays at status 0x01 with one violation.
constexpr u32 kCtrlPins = 0x08000000 | 0x10000000 | 0x20000000;  // OE, ALE, CLE

class SequencerTest : public BoardTest {
protected:
    // The version comes first because the helpers below ask the FPGA model which buffer layout its
    // revision has. A non-zero switch mask 1 also hands the bus to the sequencer, so a test that
    // wants processor cycles has to clear it.
    void Configure(u8 revision, u32 count = kCount16) {
        board.Fpga().SetVersion(0xF111, revision);
        Populate();
        HwWrite32(kSmCountAddr, count);
        HwWrite32(kSmSwitchMask0Addr, 0xFFFF);
        HwWrite32(kSmSwitchMask1Addr, kCtrlPins);
        HwWrite32(kSmSwitchMask2Addr, 0x2);
        // A set bit takes that data line out of the compare, so 0 compares all 16.
        HwWrite16(kCmpMaskAddr, 0);
    }
    // The second half is either a window of its own or an offset inside the sequencer's window, as
    // the revision decides. HalfOffsetField has to follow the same choice, since a field that does
    // not fit the revision is recorded as a violation.
    u32 HalfBase(bool second) const {
        if (!second) return kSmBramAddr;
        return board.Fpga().HasBram2() ? kSmBram2Addr : kSmBase + kOffBramSecondHalf;
    }
    u32 HalfOffsetField() const { return board.Fpga().HasBram2() ? 0x1000 : 0x800; }

    // The page as the module's buffer holds it (high byte first), copied a 32-bit word at a time.
    void LoadHalf(bool second, const std::vector<u16>& words) {
        std::vector<u8> bytes(words.size() * 2);
        for (size_t k = 0; k < words.size(); ++k) Be16Store(&bytes[2 * k], words[k]);
        // Two buffer words share one register write, the earlier one in the upper half: 0x1234 and
        // 0xABCD go out as 0x1234ABCD. An odd last word would not be written, so callers pass an
        // even count.
        for (size_t k = 0; k + 4 <= bytes.size(); k += 4) HwWrite32(HalfBase(second) + static_cast<u32>(k), Be32Load(&bytes[k]));
    }
    // Address words {0, 0, row0, row1, row2}, socket s in bits 8s..8s+7.
    void SetAddress(bool second, const u32 rows[4]) {
        for (u32 c = 0; c < 5; ++c) {
            u32 word = 0;
            // The two column words stay 0, so transfers begin at column 0. With rows_ the row
            // values are 0x505, 0x545, 0x585 and 0x5C5, which makes the third word 0xC5854505, the
            // fourth 0x05050505 and the fifth 0.
            for (u32 s = 0; c >= 2 && s < 4; ++s) word |= ((rows[s] >> (8 * (c - 2))) & 0xFFu) << (8 * s);
            HwWrite32(kSmAddrRamAddr + (second ? 0x20 : 0) + 4 * c, word);
        }
    }
    void Start(bool program, bool second, u32 words) {
        // Length in the low 16 bits, bit 29 for the second half, the offset field above bit 16. A
        // 1056-word page gives 0x420 from the first half and 0x30000420 from the second when the
        // offset field is 0x1000.
        HwWrite32(kSmStartAddrAddr, (words & 0xFFFF) | (second ? 0x20000000 | HalfOffsetField() << 16 : 0));
        // This write launches the transfer, so buffer, address words and length must be in place
        // before it.
        HwWrite32(kSmControlAddr, program ? 0x100 : 0x200);
    }
    // Polls the status until it reads 0 or the polls run out; the last value read.
    u32 Result(u32 polls = 100) {
        // Just the low byte decides. A failure code is sticky and does not fall to 0, so a failed
        // run uses up its polls and returns the code. Reading the 0 matters too: until then the
        // transfer counts as unfinished and the processor may not use the bus.
        u32 s = 0;
        for (u32 i = 0; i < polls; ++i)
            if (((s = HwRead32(kSmControlAddr)) & 0xFF) == 0) break;
        return s;
    }
    // Raises bit 16 and drops it again. The tests rely on this to clear the sticky status, the
    // compare result and the error counts, and to end a hang.
    void Reset() {
        HwWrite32(kSmControlAddr, 0x10000);
        HwWrite32(kSmControlAddr, 0);
    }
    // Program the page to rows on every socket from the given half; the status.
    u32 Program(bool second, const u32 rows[4], const std::vector<u16>& page) {
        LoadHalf(second, page);
        SetAddress(second, rows);
        Start(true, second, static_cast<u32>(page.size()));
        return Result();
    }
    // The buffer is loaded again with the expected page, so the half used here need not be the one
    // the page was programmed from.
    u32 Compare(bool second, const u32 rows[4], const std::vector<u16>& page) {
        LoadHalf(second, page);
        SetAddress(second, rows);
        Start(false, second, static_cast<u32>(page.size()));
        return Result();
    }

    static std::vector<u16> Page(u32 seed) {
        std::vector<u16> w(kPageWords);
        // The odd factor 0x0103 makes all words of a page differ, so a shifted or swapped word
        // cannot pass as correct. Seed 1 starts 0x3C5A, 0x3D59.
        for (u32 i = 0; i < kPageWords; ++i) w[i] = static_cast<u16>(seed * 0x3C5Au ^ (i * 0x0103u));
        return w;
    }
    // Page 5 of blocks 20 to 23, one block per socket. As the rows differ, data sent to another
    // socket's row would show up.
    const u32 rows_[4] = {20 * kPagesPerBlock + 5, 21 * kPagesPerBlock + 5, 22 * kPagesPerBlock + 5, 23 * kPagesPerBlock + 5};
};

// With datasheet busy times a transfer takes modelled time of its own while the processor goes
// on: its status reads "running" until the cycles at the sequencer's pace, tPROG and the status
// read are over, and the processor may not drive the bus meanwhile.
TEST_F(SequencerTest, ATransferRunsForItsModelledTime) {
    Configure(6);
    // Puts devices without the fast timing into the sockets, so that the bounds below can be
    // worked out from NandTiming::Typical().
    for (u32 s = 0; s < 4; ++s) {
        board.InsertDevice(s, NandDescription::ThisDevice());
        board.SetSocketPower(s, true);
    }
    const std::vector<u16> page = Page(5);
    LoadHalf(false, page);
    SetAddress(false, rows_);
    // Taken after the buffer and address writes, so their access time is not counted as transfer
    // time.
    const u64 start = board.Nanoseconds();
    Start(true, false, kPageWords);
    (void)HwRead16(kGangPortAddr);
    ASSERT_EQ(board.Violations().size(), 1u);
    EXPECT_NE(board.Violations()[0].find("gang-port read while the sequencer owns the bus"), std::string::npos);
    board.ClearViolations();
    EXPECT_EQ(Result(100000) & 0xFF, 0u);
    const u64 took = board.Nanoseconds() - start;
    // One setup command, five address cycles, 1056 data cycles and one confirm command: 1063
    // cycles at the sequencer's pace.
    const u64 transfer = (1 + 5 + kPageWords + 1) * Fpga::kSequencerCycleNs;
    EXPECT_GE(took, transfer + NandTiming::Typical().program);
    // The slack allows for the status being sampled at intervals and for the register accesses
    // made around the transfer.
    EXPECT_LT(took, transfer + NandTiming::Typical().program + 2 * Fpga::kSequencerSampleNs + 10 * Board::kFpgaAccessNs);
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Dev(s).ReadWordRaw(20 + s, 5, 1000), page[1000]) << "socket " << s;
    EXPECT_TRUE(board.Violations().empty());
}

struct HalfCase {
    u8 revision;
    bool second;
};

class SequencerHalves : public SequencerTest, public ::testing::WithParamInterface<HalfCase> {};

TEST_P(SequencerHalves, ProgramThenCompareEachSocketAtItsOwnRow) {
    const HalfCase& c = GetParam();
    Configure(c.revision);
    // Fixes how often the status reads 0x01 before the end shows, so the exact sequence of three
    // running reads and one 0 can be checked.
    board.Fpga().SetSequencerRunningReads(3);
    // The four parameter sets give seeds 6 to 9, so none of them equals the filler page's seed 99.
    const std::vector<u16> page = Page(c.revision * 2 + c.second);
    LoadHalf(c.second, page);
    LoadHalf(!c.second, Page(99));  // the other half holds something else
    SetAddress(c.second, rows_);
    Start(true, c.second, kPageWords);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(HwRead32(kSmControlAddr), 0x01u) << i;
    EXPECT_EQ(HwRead32(kSmControlAddr), 0u);
    for (u32 s = 0; s < 4; ++s)
        for (u32 k : {0u, 1u, 2u, 1000u, kPageWords - 1})
            EXPECT_EQ(Dev(s).ReadWordRaw(20 + s, 5, k), page[k]) << "socket " << s << " word " << k;

    SetAddress(c.second, rows_);
    Start(false, c.second, kPageWords);
    EXPECT_EQ(Result() & 0xFF, 0u);
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0u);
    EXPECT_EQ(HwRead32(kSmBitErrAddr), 0u);
    // The socket input still holds the last word the compare clocked in, which shows that the
    // transfer ran to the end of the page.
    EXPECT_EQ(board.Fpga().SktIn(0), page[kPageWords - 1]);
    EXPECT_EQ(board.Fpga().Stats().gangWrites, 0u);  // no processor cycle was needed
    EXPECT_TRUE(board.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Fpga, SequencerHalves,
                         ::testing::Values(HalfCase{3, false}, HalfCase{3, true}, HalfCase{4, false}, HalfCase{4, true}));

TEST_F(SequencerTest, CompareCountsBitErrorsPerSocketUnderTheMaskAndSaturates) {
    Configure(5);
    const std::vector<u16> page = Page(1);
    // The page is programmed before the faults go in, so the differences counted below arise on
    // reading.
    ASSERT_EQ(Program(false, rows_, page), 0u);
    NandFaults three, many, masked;
    for (u8 b = 0; b < 3; ++b) three.bitFlips.push_back(ReadBitFlip{21, 5, 7u + b, b});
    // Twenty flips in twenty different words, more than a 4-bit count can hold. The remainder by
    // 15 keeps them on bits 0 to 14, clear of the masked bit.
    for (u32 w = 0; w < 20; ++w) many.bitFlips.push_back(ReadBitFlip{23, 5, w * 50, static_cast<u8>(w % 15)});
    masked.bitFlips.push_back(ReadBitFlip{20, 5, 3, 15});
    Dev(1).Inject(three);
    Dev(3).Inject(many);
    Dev(0).Inject(masked);
    HwWrite16(kCmpMaskAddr, 0x8000);  // bit 15 is not compared
    EXPECT_EQ(Compare(true, rows_, page) & 0xFF, 0u);  // a mismatch is no time-out
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0b1010u);
    // One nibble per socket, socket 0 lowest: 0 because its flip is masked, 3 for socket 1, 0 for
    // socket 2, and F where socket 3's 20 errors stop at 15.
    EXPECT_EQ(HwRead32(kSmBitErrAddr), 0xF030u);
    // Results persist until the next start...
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0b1010u);
    HwWrite16(kCmpMaskAddr, 0);
    EXPECT_EQ(Compare(false, rows_, page) & 0xFF, 0u);
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0b1011u);
    // With the mask open, socket 0's flip on bit 15 counts as well, so the lowest nibble becomes 1
    // and bit 0 joins the compare result.
    EXPECT_EQ(HwRead32(kSmBitErrAddr), 0xF031u);
    // ... or a reset.
    Reset();
    EXPECT_EQ(HwRead32(kSmControlAddr), 0u);
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0u);
    EXPECT_EQ(HwRead32(kSmBitErrAddr), 0u);
    EXPECT_TRUE(board.Violations().empty());
}

struct OutcomeCase {
    const char* name;
    bool program;
    u32 count;
    // Runs after Configure and, for a compare, after the good program, so it can inject a fault or
    // overwrite a register just before the transfer under test.
    std::function<void(SequencerTest&, Board&)> arrange;
    u32 status;  // after the running reads
    // Bit s stands for a mismatch on socket s. Time-outs and program failures leave it 0.
    u32 compQ;
    size_t violations;
};

class SequencerOutcomes : public SequencerTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SequencerOutcomes, StatusTellsTheKindOfFailure) {
    const OutcomeCase& c = GetParam();
    Configure(4, c.count);
    const std::vector<u16> page = Page(5);
    // A compare needs good data on the devices, and it has to be there before arrange adds the
    // fault.
    if (!c.program) {
        ASSERT_EQ(Program(false, rows_, page), 0u);
    }
    c.arrange(*this, board);
    const u32 status = c.program ? Program(true, rows_, page) : Compare(true, rows_, page);
    EXPECT_EQ(status & 0xFF, c.status);
    EXPECT_EQ(HwRead32(kSmControlAddr), c.status);  // sticky
    EXPECT_EQ(HwRead32(kSmCompQAddr), c.compQ);
    EXPECT_EQ(board.Violations().size(), c.violations);
    Reset();
    EXPECT_EQ(HwRead32(kSmControlAddr), 0u);
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0u);
}

const auto kNothing = [](SequencerTest&, Board&) {};

// Status codes by cause: 0x40 busy after program, 0x20 busy after read, 0x10 a FAIL status, 0x80 a
// mismatch in the verify that count bit 0x20 adds to a program. A hang or an unusable setup stays
// at 0x01, and the latter also records a violation.
INSTANTIATE_TEST_SUITE_P(
    Fpga, SequencerOutcomes,
    ::testing::Values(
        OutcomeCase{"programDone", true, kCount16, kNothing, 0x00, 0, 0},
        OutcomeCase{"programStuckBusy", true, kCount16,
                    [](SequencerTest&, Board& b) {
                        NandFaults f;
                        f.stuckBusy = kStuckOnProgram;
                        b.Device(2)->Inject(f);
                    },
                    0x40, 0, 0},
        OutcomeCase{"programFail", true, kCount16,
                    [](SequencerTest&, Board& b) {
                        NandFaults f;
                        // Block 20 page 5 is the row that rows_ gives socket 0, so the fault hits
                        // the page being programmed.
                        f.programFailures.push_back(ProgramFailure{20, 5});
                        b.Device(0)->Inject(f);
                    },
                    0x10, 0, 0},
        OutcomeCase{"interleavedVerifyMismatch", true, kCount16 | 0x20,
                    [](SequencerTest&, Board& b) {
                        NandFaults f;
                        f.bitFlips.push_back(ReadBitFlip{23, 5, 100, 3});
                        b.Device(3)->Inject(f);
                    },
                    0x80, 0b1000, 0},
        OutcomeCase{"interleavedVerifyPasses", true, kCount16 | 0x20, kNothing, 0x00, 0, 0},
        OutcomeCase{"compareStuckBusy", false, kCount16,
                    [](SequencerTest&, Board& b) {
                        NandFaults f;
                        f.stuckBusy = kStuckOnRead;
                        b.Device(1)->Inject(f);
                    },
                    0x20, 0, 0},
        OutcomeCase{"hang", true, kCount16, [](SequencerTest&, Board& b) { b.Fpga().InjectSequencerHang(true); }, 0x01, 0, 0},
        OutcomeCase{"noSwitchMask", true, kCount16, [](SequencerTest&, Board&) { HwWrite32(kSmSwitchMask1Addr, 0x08000000); },
                    0x01, 0, 1},
        OutcomeCase{"noBusWidth", true, 5 | 0x10, kNothing, 0x01, 0, 1}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST_F(SequencerTest, HangKeepsRunningUntilReset) {
    Configure(4);
    board.Fpga().InjectSequencerHang(true);
    // Neither buffer nor addresses are loaded, because the injected hang keeps the transfer from
    // completing.
    Start(true, false, 16);
    EXPECT_EQ(Result(5000), 0x01u);
    EXPECT_TRUE(board.Fpga().SequencerOwnsBus());
    Reset();
    EXPECT_EQ(HwRead32(kSmControlAddr), 0u);
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(SequencerTest, ProcessorCyclesWhileTheSequencerOwnsTheBusAreRefused) {
    Configure(4);
    // The violation counts in this test add up from step to step, so each expected number is the
    // previous one plus the accesses refused since.
    sim::cycles::Command(0xFF);  // switch mask 1 still set
    EXPECT_EQ(board.Violations().size(), 1u);
    HwRead16(kGangPortAddr);
    EXPECT_EQ(board.Violations().size(), 2u);
    EXPECT_EQ(Dev(0).ViolationCount(), 0u);  // nothing reached the devices

    board.ClearViolations();
    HwWrite32(kSmSwitchMask1Addr, kCtrlPins);
    const std::vector<u16> page = Page(2);
    LoadHalf(false, page);
    SetAddress(false, rows_);
    Start(true, false, kPageWords);
    // Clearing the mask does not free the bus while the transfer's end is unread, so the command
    // that follows is still refused.
    HwWrite32(kSmSwitchMask1Addr, 0);
    sim::cycles::Command(0x70);  // the transfer's end was not read yet
    EXPECT_EQ(board.Violations().size(), 1u);
    HwWrite32(kSmBramAddr + 8, 0);  // the half in use
    EXPECT_EQ(board.Violations().size(), 2u);
    HwWrite32(kSmBram2Addr + 8, 0);  // the other half is free
    HwWrite32(kSmAddrRamAddr + 0x20, 0);
    EXPECT_EQ(board.Violations().size(), 2u);
    HwWrite32(kSmAddrRamAddr + 0x04, 0);  // the address set in use
    EXPECT_EQ(board.Violations().size(), 3u);
    HwWrite32(kSmSwitchMask1Addr, kCtrlPins);
    Start(false, true, kPageWords);  // a start before the previous end was read
    EXPECT_EQ(board.Violations().size(), 4u);
}

TEST_F(SequencerTest, OnlyEnabledSocketsTakePartAndLengthsStayInTheBuffer) {
    Configure(4);
    board.SetSocketEnabled(1, false);
    const std::vector<u16> page = Page(6);
    // The status is 0 although socket 1 takes no part: a disabled socket causes no time-out.
    EXPECT_EQ(Program(false, rows_, page), 0u);
    EXPECT_TRUE(Dev(1).IsBlockErased(21));
    EXPECT_EQ(Dev(3).ReadWordRaw(23, 5, 0), page[0]);

    Start(true, false, 4097);  // a buffer holds 4096 bus words
    EXPECT_EQ(Result(), 0x01u);
    EXPECT_EQ(board.Violations().size(), 1u);
    // Still 1 from the first program, so the over-long transfer did not reach the page.
    EXPECT_EQ(Dev(3).ProgramCount(23, 5), 1u);
}

TEST_F(BoardTest, EightBitBusTransfersTheBufferByteByByte) {
    NandDescription narrow = boardtest::FastDevice();
    narrow.busWidth = 8;
    narrow.mainWords = 2048;
    narrow.spareWords = 64;
    board.Fpga().SetVersion(0xF110, 4);
    Populate(0);
    board.InsertDevice(2, narrow);
    board.SetSocketPower(2, true);
    board.SetSocketEnabled(2, true);
    std::vector<u8> bytes(2112);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<u8>(k * 7 + 1);
    for (u32 k = 0; k < bytes.size(); k += 4) HwWrite32(kSmBram2Addr + k, Be32Load(&bytes[k]));
    // 0x300 selects the 8-bit bus where kCount16 has 0x400. Lengths then count bytes, hence 2112
    // for the same page size.
    HwWrite32(kSmCountAddr, 5 | 0x10 | 0x300);
    HwWrite32(kSmSwitchMask1Addr, kCtrlPins);
    // The upper byte carries no data on this bus, so it is left out of the compare.
    HwWrite16(kCmpMaskAddr, 0xFF00);
    HwWrite32(kSmAddrRamAddr + 0x20 + 8, 9u << 16);  // socket 2, row byte 0: page 9 of block 0
    // Program first, then compare against what was programmed, both from the second half.
    for (u32 start : {0x100u, 0x200u}) {
        HwWrite32(kSmStartAddrAddr, 2112 | 0x20000000 | 0x4000u << 16);
        HwWrite32(kSmControlAddr, start);
        u32 status = 1;
        for (int i = 0; i < 10 && (status & 0xFF); ++i) status = HwRead32(kSmControlAddr);
        EXPECT_EQ(status, 0u);
    }
    EXPECT_EQ(HwRead32(kSmCompQAddr), 0u);
    for (u32 k : {0u, 1u, 2u, 3u, 2111u}) EXPECT_EQ(Dev(2).ReadWordRaw(0, 9, k), bytes[k]) << k;
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(SequencerTest, SecondHalfOffsetFieldIsCheckedAgainstTheRevision) {
    Configure(4);
    LoadHalf(true, Page(4));
    SetAddress(true, rows_);
    HwWrite32(kSmStartAddrAddr, kPageWords | 0x20000000 | 0x0800u << 16);  // the old layout's offset
    HwWrite32(kSmControlAddr, 0x100);
    EXPECT_EQ(Result() & 0xFF, 0u);  // bit 29 picks the half all the same
    // The mismatch is recorded but does not stop the transfer, so the page still arrives from the
    // second half.
    EXPECT_EQ(board.Violations().size(), 1u);
    EXPECT_EQ(Dev(2).ReadWordRaw(22, 5, 10), Page(4)[10]);
}

}  // namespace
