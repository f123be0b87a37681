// The accelerated FPGA's NAND sequencer through the NAND hardware API: parameters, buffer
// layout, program and compare transfers with their results, reset and defaults, extended pins
// and the FPGA self-tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/platform/test_nandapi_fixture.h"
#include "sim/nand/NandFaults.h"

namespace {

using namespace nandapitest;

// Outcome of one transfer, as gathered by Collect.
struct Collected {
    // 0 means passed. The low four bits flag failing sockets, bit s for socket s; the high four
    // bits flag the sockets that timed out. 0xFF stands for a sequencer that never finished or
    // showed an unexplained status.
    u8 result;
    // Four bits per socket, socket s at bit 4 * s, each count stopping at 15. Three wrong bits on
    // socket 2 read as 3 << 8.
    u32 bitErrors;
};

// One row of a result table run by CheckResults. The row's index is also the page it transfers, so
// a fault that names a page has to match the row's position.
struct ResultCase {
    const char* name;
    std::function<void()> before;      // faults for this transfer
    std::function<void()> afterStart;  // what the FPGA shows once it runs
    // Result byte in the encoding of Collected::result.
    u8 expected;
    const char* trace;  // null: none
    // Undoes what before and afterStart set up; the next row runs on the same board and devices.
    std::function<void()> after;
};

// Drives the sequencer in the order it needs: set-up, address words and page data into a buffer
// half, start, then the result call. CheckResults does this one transfer at a time with faults,
// Stream with the next page loaded ahead.
class NandApiSequencerTest : public NandApiTest {
protected:
    // The set-up the NAND algorithm does on the accelerated FPGA: defaults, parameters, pins.
    NANDHardwareAPI& OpenSequencer(u8 revision = 4) {
        Create(0xF110, revision);
        // Has to come before SM_InitNandParameters: the defaults zero the sequencer registers, the
        // count register with the parameters among them.
        api->SetFPGADefaults();
        NAND_API_PARMS p{kPageWords, 5, 16, 0, 1, 0};
        api->SM_InitNandParameters(&p);
        api->InitPins(kCE, kWE, kOE, kALE, kCLE);
        api->PinSet(kCE, PIN_LOW);
        return *api;
    }

    // Address words of page `page` of blocks[s] on socket s: two column cycles, three row cycles.
    static void AddrWords(const u32 blocks[4], u32 page, u32 w[5]) {
        w[0] = w[1] = 0;
        // Each word holds one address cycle for the four sockets, socket s in byte s. Blocks {7,
        // 260, 1000, 4097} with page 1 give rows 0x1C1, 0x4101, 0xFA01 and 0x40041, so w[2] =
        // 0x410101C1, w[3] = 0x00FA4101 and w[4] = 0x04000000.
        for (u32 c = 0; c < 3; ++c) {
            w[2 + c] = 0;
            for (u32 s = 0; s < 4; ++s) w[2 + c] |= (((blocks[s] * kPagesPerBlock + page) >> (8 * c)) & 0xFF) << (8 * s);
        }
    }

    // The result call comes first because it polls until the transfer is over; the bit error
    // register is read after that, when its counts are final.
    Collected Collect(bool program) {
        Collected c;
        c.result = program ? api->SM_ProgData_GetResult() : api->SM_VerData_GetResult();
        c.bitErrors = board.Fpga().SmBitErr();
        return c;
    }

    // Starts a transfer without waiting for it; each Start needs a Collect before the next one.
    // variant matters to compares alone and is ignored when programming.
    void Start(bool program, bool half, bool variant = true) {
        if (program)
            api->SM_DataWriteBuff8(kPageWords, half);
        else
            EXPECT_EQ(api->SM_DataCompareBuff8(kPageWords, half, variant), 0);
    }

    // One transfer per case, case k on page k of blocks[] from buffer half `half`: its result,
    // its trace, and the sequencer idle afterwards (reset when the result call gave up).
    void CheckResults(bool program, const u32 blocks[4], bool half, const std::vector<ResultCase>& cases,
                      const std::function<std::vector<u8>(u32)>& pageData) {
        const char* who = program ? "ProgData_GetResult" : "VerData_GetResult";
        u32 page = 0;
        // Rows run in table order on rising pages, so a programming row never writes a page an
        // earlier row has used.
        for (const ResultCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Starts each row from an idle sequencer with the previous results gone, whatever the
            // row before ended with.
            api->SM_Clear();
            api->SM_SetSwitchMask();
            // Faults go in before the start, since the transfer may meet them at once. This also
            // lets a row switch on a sequencer option after the clear.
            c.before();
            u32 w[5];
            AddrWords(blocks, page, w);
            api->SM_SetNandAddr(w, half);
            const std::vector<u8> data = pageData(page);
            api->CopyData2BRAM(data.data(), half, static_cast<u32>(data.size()));
            // Emptied right before the start, so a trace found below comes from this transfer and
            // not from the set-up.
            sim::DebugChannel::Clear();
            Start(program, half, false);
            // Status changes that must hit a running transfer are made between the start and the
            // result call.
            c.afterStart();
            EXPECT_EQ(Collect(program).result, c.expected);
            // Checked in both directions: a row without a trace also proves that the result call
            // stayed silent.
            EXPECT_EQ(sim::DebugChannel::Contains(who), c.trace != nullptr);
            EXPECT_TRUE(!c.trace || sim::DebugChannel::Contains(c.trace)) << sim::DebugChannel::Text();
            // Holds for the rows that time out as well: the result call must not leave a hung
            // sequencer running for the next user.
            EXPECT_EQ(board.Fpga().SmStatus(), 0u);
            api->SM_ResetSwitchMask();
            c.after();
            ++page;
        }
        api->SM_Clear();
    }

    // Pages firstPage.. of blocks[], double-buffered the way the NAND algorithm streams them:
    // page p+1 is loaded into the other half while page p is transferred.
    std::vector<Collected> Stream(bool program, const u32 blocks[4], u32 firstPage,
                                  const std::vector<std::vector<u8>>& pages) {
        // results[p] belongs to pages[p]. pages must not be empty, because the last Collect
        // expects a started transfer.
        std::vector<Collected> results;
        for (u32 p = 0; p < pages.size(); ++p) {
            // Even pages use the first half and odd pages the second, so the half being loaded is
            // never the one in transfer.
            const bool h = (p & 1) != 0;
            u32 w[5];
            AddrWords(blocks, firstPage + p, w);
            api->SM_SetNandAddr(w, h);
            api->CopyData2BRAM(pages[p].data(), h, static_cast<u32>(pages[p].size()));
            // Page p - 1 is collected after page p has been loaded but before it is started: the
            // loading overlaps the transfer, while the sequencer still runs one transfer at a
            // time.
            if (p > 0) results.push_back(Collect(program));
            Start(program, h);
        }
        // The loop collects one page behind, which leaves the last page to be collected here.
        results.push_back(Collect(program));
        return results;
    }

    // Makes one bit of a page read back wrong while the stored data stays as programmed. Flips
    // from repeated calls on a socket add up, which the bit error counts of the stream test rely
    // on.
    void Flip(u32 socket, u32 block, u32 page, u32 word, u8 bit) {
        sim::NandFaults f;
        f.bitFlips.push_back(sim::ReadBitFlip{block, page, word, bit});
        Dev(socket).Inject(f);
    }

    // Replaces the socket's device by a new one with the given faults, or with none, which is how
    // a stuck device is got rid of. Data programmed on the old device is gone, so later rows must
    // not compare it.
    void FreshDevice(u32 socket, const sim::NandFaults& faults = {}) {
        board.InsertDevice(socket, sim::NandDescription::ThisDevice(sim::NandTiming::Fast()), faults);
        board.SetSocketPower(socket, true);
    }
};

// ---- Streaming pages ---------------------------------------------------------------------------

class NandApiStreamTest : public NandApiSequencerTest, public ::testing::WithParamInterface<u8> {};

// Programs four pages per socket, checks the devices directly, compares them clean, then compares
// again with read errors. The programming is thus proved without relying on the compare path.
TEST_P(NandApiStreamTest, PagesStreamThroughBothHalvesAndCompareWithBitErrors) {
    const u8 revision = GetParam();
    OpenSequencer(revision);
    api->SM_Clear();
    api->SM_SetSwitchMask();
    // A different block per socket shows up mixed-up address bytes. Block 4097 starts at row
    // 0x40040, so the third row cycle carries a non-zero byte too.
    const u32 blocks[4] = {7, 260, 1000, 4097};
    std::vector<std::vector<u8>> pages;
    for (u32 p = 0; p < 4; ++p) pages.push_back(PageBytes(p + 50));

    for (const Collected& c : Stream(true, blocks, 0, pages)) EXPECT_EQ(c.result, 0);
    // The second half's transfers carry this revision's buffer offset for a 16-bit bus.
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmStartAddr), kPageWords | 0x20000000u | ((revision >= 4 ? 0x1000u : 0x800u) << 16));
    // Reads the device's stored page without going through the sequencer.
    for (u32 s = 0; s < 4; ++s)
        for (u32 p = 0; p < 4; ++p) EXPECT_EQ(Dev(s).ReadPageRaw(blocks[s], p), pages[p]) << "socket " << s << " page " << p;

    for (const Collected& c : Stream(false, blocks, 0, pages)) {
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.bitErrors, 0u);
    }

    // Socket 2 reads three bits wrong in page 1, socket 0 twenty in page 2 (its count stops at 15).
    for (u8 b = 0; b < 3; ++b) Flip(2, blocks[2], 1, 100, b);
    // Each flip lies in its own word (0, 10, ... 190) and moves through the 16 data bits, so 20
    // bits differ and the count has to saturate.
    for (u32 k = 0; k < 20; ++k) Flip(0, blocks[0], 2, 10 * k, static_cast<u8>(k % 16));
    const std::vector<Collected> r = Stream(false, blocks, 0, pages);
    // The pages before and after the faulty ones must pass: neither the result nor the bit count
    // of one page may carry over into the next.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].result, 0);
    EXPECT_EQ(r[1].result, 0x04);
    EXPECT_EQ(r[1].bitErrors, 3u << 8);
    EXPECT_EQ(r[2].result, 0x01);
    EXPECT_EQ(r[2].bitErrors, 15u);
    EXPECT_EQ(r[3].result, 0);
    api->SM_ResetSwitchMask();
}

// The two revisions differ in where the second buffer half lies and in its offset field.
INSTANTIATE_TEST_SUITE_P(Revisions, NandApiStreamTest, ::testing::Values(3, 4));

// Expected buffer layout for one FPGA revision and data width.
struct LayoutCase {
    u8 revision;
    u32 width;
    u32 dataMask;
    u32 secondHalfOffset;  // in the FPGA window
    // Doubling the bus width halves this field on revision 3 but quarters it on revision 4, so the
    // values are tabled and not computed from each other.
    u32 offsetField;       // of SM_START_ADDR_REG for the second half
};

const LayoutCase kLayouts[] = {{3, 8, 0xFF, sim::kOffBramSecondHalf, 0x1000},
                               {4, 8, 0xFF, sim::kOffBram2, 0x4000},
                               {3, 16, 0xFFFF, sim::kOffBramSecondHalf, 0x800},
                               {4, 16, 0xFFFF, sim::kOffBram2, 0x1000}};

class NandApiLayoutTest : public NandApiSequencerTest, public ::testing::WithParamInterface<u8> {};

// Checks the registers and buffer RAM that the API writes for both data widths. Rows for the other
// revision are skipped, so each instance runs two of them.
TEST_P(NandApiLayoutTest, ParametersAndTheSecondBuffer) {
    Create(0xF110, GetParam());
    host.SetSocketsInJob(0);  // the transfers reach no device
    for (const LayoutCase& c : kLayouts) {
        if (c.revision != GetParam()) continue;
        SCOPED_TRACE(c.width);
        api->SetFPGADefaults();
        // The page size counts bus words: 2112 bytes are 2112 words on an 8-bit bus and 1056 on a
        // 16-bit one.
        const u32 pageWords = c.width == 8 ? 2112 : kPageWords;
        NAND_API_PARMS p{pageWords, 5, c.width, 3, 1, 0};
        sim::DebugChannel::Clear();
        api->SM_InitNandParameters(&p);
        EXPECT_EQ(api->m_DataMask, c.dataMask);
        // With five address cycles and three wait states this is 0x3315 for 8 bits and 0x3415 for
        // 16 bits.
        EXPECT_EQ(board.Fpga().Peek(sim::kOffSmCount), 5u | 0x10u | (c.width == 8 ? 0x300u : 0x400u) | 0x3000u);
        EXPECT_TRUE(sim::DebugChannel::Contains("NandAPI params: PageSize=" + std::to_string(pageWords) +
                                                "\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"));
        api->InitPins(kCE, kWE, kOE, kALE, kCLE);

        // A 5-byte copy writes two words and reads no byte past its source.
        const std::vector<u8> five{0x01, 0x02, 0x03, 0x04, 0x05};
        // Marker in the third word. Five bytes round up to two words, at offsets 0 and 4, so
        // offset 8 has to keep its value.
        board.Fpga().SetRamWord(c.secondHalfOffset + 8, 0x5A5A5A5Au);
        api->CopyData2BRAM(five.data(), true, 5);
        // The first source byte lands in the highest byte of the word.
        EXPECT_EQ(board.Fpga().RamWord(c.secondHalfOffset), 0x01020304u);
        // Compares the top byte alone, since the other three have no source byte and their value
        // is left open.
        EXPECT_EQ(board.Fpga().RamWord(c.secondHalfOffset + 4) >> 24, 0x05u);
        EXPECT_EQ(board.Fpga().RamWord(c.secondHalfOffset + 8), 0x5A5A5A5Au);
        // The source starts at an odd position in the vector's data, so the copy may not depend on
        // an aligned pointer. This also covers the first half.
        api->CopyData2BRAM(five.data() + 1, false, 4);
        EXPECT_EQ(board.Fpga().RamWord(sim::kOffBram), 0x02030405u);

        // Different values per set show that loading the second address set leaves the first one
        // alone.
        const u32 a0[5] = {1, 2, 3, 4, 5}, a1[5] = {0x11, 0x12, 0x13, 0x14, 0x15};
        api->SM_SetNandAddr(a0, false);
        api->SM_SetNandAddr(a1, true);
        for (u32 k = 0; k < 5; ++k) {
            EXPECT_EQ(board.Fpga().RamWord(sim::kOffAddrRam + 4 * k), a0[k]);
            EXPECT_EQ(board.Fpga().RamWord(sim::kOffAddrRamSet1 + 4 * k), a1[k]);
        }

        api->SM_SetSwitchMask();
        EXPECT_EQ(board.Fpga().Peek(sim::kOffSmSwitchMask0), c.dataMask);
        api->SM_DataWriteBuff8(pageWords, true);
        EXPECT_EQ(board.Fpga().Peek(sim::kOffSmStartAddr), pageWords | 0x20000000u | (c.offsetField << 16));
        EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
        api->SM_DataCompareBuff8(pageWords, false, false);
        // After a second-half transfer, a first-half start must drop both the 0x20000000 bit and
        // the offset field; the bare page size is left.
        EXPECT_EQ(board.Fpga().Peek(sim::kOffSmStartAddr), pageWords);
        EXPECT_EQ(api->SM_VerData_GetResult(), 0);
        api->SM_ResetSwitchMask();
    }
}

INSTANTIATE_TEST_SUITE_P(Revisions, NandApiLayoutTest, ::testing::Values(3, 4));

// Covers a refused data width, the delay before the busy poll and the read-back check of two
// registers.
TEST_F(NandApiSequencerTest, ParameterErrorsAndTheBusyPollDelay) {
    Create(0xF111, 6);
    api->SetFPGADefaults();
    // A width of 12 is neither 8 nor 16. The last field is the busy poll delay in microseconds.
    NAND_API_PARMS p{kPageWords, 5, 12, 0, 0, 10};
    ExpectReport([&] { api->SM_InitNandParameters(&p); }, ERR_ASSERT, 1395, "unsupported data width");

    p.DataWidth = 16;
    sim::DebugChannel::Clear();
    api->SM_InitNandParameters(&p);
    // 10 us at 48 clocks per us make 480.
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmBusyWait), 480u);
    EXPECT_TRUE(sim::DebugChannel::Contains("*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"));

    // Each stuck bit is one that the written value has clear, so the read-back differs: the count
    // register should read 0x405, where 0x8000 is not set.
    struct {
        u32 offset, stuck;
        u16 line;
        const char* text;
    } const readBack[] = {{sim::kOffSmCount, 0x8000, 1403, "SM_COUNT_REG verify fail"},
                          {sim::kOffSmStartAddr, 0x1, 1409, "m_SM_START_ADDR_REG verify fail"}};
    for (const auto& c : readBack) {
        board.Fpga().InjectStuckBits(c.offset, c.stuck, 0);
        ExpectReport([&] { api->SM_InitNandParameters(&p); }, ERR_ASSERT, c.line, c.text);
        board.Fpga().ClearFaults();
    }
}

// The wait for the sequencer reset is bounded by a timer. With that timer standing still, SM_Clear
// must still come back with its report and not loop forever; once the timer runs again it works
// without a new set-up.
TEST_F(NandApiSequencerTest, AResetWaitOnAStoppedTimerEndsWithTheResetFailure) {
    OpenSequencer();
    board.Cpu().StopTimer(true);
    ExpectReport([&] { api->SM_Clear(); }, ERR_ASSERT, 1582, "Clear: SM reset failed");
    board.Cpu().StopTimer(false);
    api->SM_Clear();
}

// Counterpart of the delay check on version 0xF111: on version 0xF110 a requested delay leads to a
// warning in the trace, and the set-up goes on.
TEST_F(NandApiSequencerTest, WithoutTheBusyWaitRegisterTheDelayIsOnlyWarnedAbout) {
    Create(0xF110, 5);
    NAND_API_PARMS p{kPageWords, 5, 16, 0, 0, 10};
    sim::DebugChannel::Clear();
    api->SM_InitNandParameters(&p);  // an access to the missing register would be a violation
    EXPECT_TRUE(sim::DebugChannel::Contains(
        "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #10!!!!!\n"));
}

// ---- Transfer results --------------------------------------------------------------------------

TEST_F(NandApiSequencerTest, ProgramResultsAndTheirTimeOutClasses) {
    OpenSequencer();
    // Row k programs page k of these blocks. The program failure names page 2 and the bit flip
    // page 3 because they sit in rows 2 and 3; a row inserted above them has to move those
    // numbers.
    const u32 blocks[4] = {20, 21, 22, 23};
    const auto none = [] {};
    const std::vector<ResultCase> cases = {
        {"passes", none, none, 0, nullptr, none},
        {"socket 3 stays busy",
         [&] {
             // The new device hangs busy on programming, so socket 3 is reported in both halves of
             // the result: 0x80 for the time-out and 0x08 for the failure.
             sim::NandFaults f;
             f.stuckBusy = sim::kStuckOnProgram;
             FreshDevice(3, f);
         },
         none, 0x88, "ProgData_GetResult: DUT timeout, mask 0x8\n", [&] { FreshDevice(3); }},
        {"socket 0 reports a program failure",
         [&] {
             // A failed program status also ends in the time-out class, so 0x11 looks the same as
             // a socket 0 that stayed busy.
             sim::NandFaults f;
             f.programFailures.push_back(sim::ProgramFailure{blocks[0], 2});
             Dev(0).Inject(f);
         },
         none, 0x11, "ProgData_GetResult: DUT timeout, mask 0x1\n", none},
        {"interleaved verify finds socket 1 different",
         [&] {
             // Without interleaved verify a read error would go unnoticed while programming. The
             // option is switched off again in this row's after step, or the later rows would
             // verify too.
             api->SM_SetInterleavedVerify(true);
             Flip(1, blocks[1], 3, 77, 4);
         },
         none, 0x22, "ProgData_GetResult: DUT timeout, mask 0x2\n", [&] { api->SM_SetInterleavedVerify(false); }},
        {"the sequencer hangs", [&] { board.Fpga().InjectSequencerHang(true); }, none, 0xFF,
         "ProgData_GetResult: SM timeout\n", [&] { board.Fpga().ClearFaults(); }},
        {"an unexplained status", none, [&] { board.Fpga().Poke(sim::kOffSmControl, 0x02); }, 0xFF,
         "ProgData_GetResult: unexpected failure \n", none},
        {"done at the last poll", [&] { board.Fpga().SetSequencerRunningReads(1000000); }, none, 0, nullptr,
         [&] { board.Fpga().SetSequencerRunningReads(2); }},
        {"still running after the last poll", [&] { board.Fpga().SetSequencerRunningReads(1000001); }, none, 0xFF,
         "ProgData_GetResult: SM timeout\n", [&] { board.Fpga().SetSequencerRunningReads(2); }},
    };
    // The last two rows bracket the poll limit: a sequencer that shows running for 1000000 reads
    // still passes, one more read gives the time-out.
    CheckResults(true, blocks, false, cases, [](u32 page) { return PageBytes(page); });
}

// Compares need matching data on the devices, so pages 0 to 7 are programmed first, without
// faults. The table below then uses one page per row.
TEST_F(NandApiSequencerTest, CompareResultsAndTheirTimeOutClasses) {
    OpenSequencer();
    const u32 blocks[4] = {30, 31, 32, 33};
    std::vector<std::vector<u8>> pages;
    for (u32 p = 0; p < 8; ++p) pages.push_back(PageBytes(p + 7));
    api->SM_Clear();
    api->SM_SetSwitchMask();
    // ASSERT, because a page that was not programmed would make the compare rows fail for the
    // wrong reason.
    for (const Collected& c : Stream(true, blocks, 0, pages)) ASSERT_EQ(c.result, 0);
    api->SM_ResetSwitchMask();

    const auto none = [] {};
    const std::vector<ResultCase> cases = {
        {"passes", none, none, 0, nullptr, none},
        {"socket 2 reads two bits wrong", [&] {
             // Two wrong bits in two words still set the single flag of socket 2; how many bits
             // differ shows in the bit error count, not in the result.
             Flip(2, blocks[2], 1, 5, 0);
             Flip(2, blocks[2], 1, 6, 0);
         }, none, 0x04,
         nullptr, none},
        {"the sequencer hangs", [&] { board.Fpga().InjectSequencerHang(true); }, none, 0xFF,
         "VerData_GetResult: SM timeout\n", [&] { board.Fpga().ClearFaults(); }},
        {"done at the last poll", [&] { board.Fpga().SetSequencerRunningReads(100000); }, none, 0, nullptr,
         [&] { board.Fpga().SetSequencerRunningReads(2); }},
        {"still running after the last poll", [&] { board.Fpga().SetSequencerRunningReads(100001); }, none, 0xFF,
         "VerData_GetResult: SM timeout\n", [&] { board.Fpga().SetSequencerRunningReads(2); }},
        {"an unexplained status", none, [&] { board.Fpga().Poke(sim::kOffSmControl, 0x02); }, 0xFF,
         "VerData_GetResult: unexpected failure \n", none},
        // The compare result of the sockets that answered is kept with the time-out.
        {"socket 1 stays busy, socket 2 differs",
         [&] {
             // Socket 1 hangs on the read while socket 2 differs in page 6, this row's index. 0x26
             // is 0x20 for the time-out of socket 1 plus 0x06 for sockets 1 and 2 failing.
             sim::NandFaults f;
             f.stuckBusy = sim::kStuckOnRead;
             FreshDevice(1, f);
             Flip(2, blocks[2], 6, 9, 3);
         },
         none, 0x26, "VerData_GetResult: DUT timeout, mask 0x2\n", [&] { FreshDevice(1); }},
    };
    // Runs from the second buffer half, where the program table used the first. The poll limit
    // bracketed here is 100000, a tenth of the one for programming.
    CheckResults(false, blocks, true, cases, [&](u32 page) { return pages[page]; });

    // Only the low 8 bits of the compare result may ever be set.
    api->SM_Clear();
    api->SM_SetSwitchMask();
    api->SM_DataCompareBuff8(kPageWords, false, true);
    // Written after the start, so that the result call finds the extra bit when it reads the
    // register.
    board.Fpga().Poke(sim::kOffSmCompQ, 0x100);
    sim::DebugChannel::Clear();
    ExpectReport([&] { api->SM_VerData_GetResult(); }, ERR_ASSERT, 1814, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_TRUE(sim::DebugChannel::Contains("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
    api->SM_ResetSwitchMask();
    api->SM_Clear();
}

// ---- Reset, defaults and switch masks ----------------------------------------------------------

TEST_F(NandApiSequencerTest, ClearChecksThatTheResultsAreGone) {
    // SM_Clear checks busy, reset, compare result and bit errors. Each row holds one bit high that
    // the reset should have cleared, and the reported line and text tell which check caught it.
    OpenSequencer();
    struct {
        u32 offset, stuck;
        u16 line;
        const char* text;
    } const cases[] = {{sim::kOffSmControl, 0x01, 1579, "Clear: SM busy fail"},
                       {sim::kOffSmControl, 0x100, 1582, "Clear: SM reset failed"},
                       {sim::kOffSmCompQ, 0x01, 1585, "Clear: Compare result reset failed"},
                       {sim::kOffSmBitErr, 0x10, 1588, "Clear: BitError result reset failed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        board.Fpga().InjectStuckBits(c.offset, c.stuck, 0);
        ExpectReport([&] { api->SM_Clear(); }, ERR_ASSERT, c.line, c.text);
        board.Fpga().ClearFaults();
    }
    // With the faults gone the same object clears normally, so a failed clear leaves nothing
    // behind that blocks the next one.
    api->SM_Clear();
}

TEST_F(NandApiSequencerTest, SwitchMasksAndInterleavedVerify) {
    OpenSequencer();
    api->SM_SetSwitchMask();
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmSwitchMask0), 0xFFFFu);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmSwitchMask1), 0x38000000u);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmSwitchMask2), 0x2u);
    // Saved so that switching interleaved verify on and off can be shown to change bit 0x20 alone
    // and keep the parameters in the same register.
    const u32 count = board.Fpga().Peek(sim::kOffSmCount);
    api->SM_SetInterleavedVerify(true);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmCount), count | 0x20u);
    api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmCount), count);
    // Destroying the object hands the bus back and resets the sequencer.
    api->SM_DataWriteBuff8(kPageWords, false);
    api->DeleteObj();
    // TearDown deletes api when it is set, so the pointer is dropped to avoid deleting the object
    // twice.
    api = nullptr;
    for (u32 off : {sim::kOffSmSwitchMask0, sim::kOffSmSwitchMask1, sim::kOffSmSwitchMask2})
        EXPECT_EQ(board.Fpga().Peek(off), 0u);
    // A transfer had just been started, so a status of 0 here comes from the reset and not from an
    // idle sequencer.
    EXPECT_EQ(board.Fpga().SmStatus(), 0u);
}

// Fills the registers with a non-zero value first, so that the zeros read afterwards are the work
// of SetFPGADefaults.
TEST_F(NandApiSequencerTest, DefaultsZeroTheSequencerRegisters) {
    Create(0xF110, 5);
    api->InitPins(kCE, kWE, kOE, kALE, kCLE);
    const u32 regs[] = {sim::kOffSmCount, sim::kOffSmStartAddr, sim::kOffSmSwitchMask0, sim::kOffSmSwitchMask1,
                        sim::kOffSmSwitchMask2, sim::kOffSmPinRoute};
    for (u32 off : regs) board.Fpga().Poke(off, 0x1234);
    // 0x4000 is the mode bit that ExtPinEnable sets.
    board.Fpga().Poke(sim::kOffMode, 0x4000);
    api->SetFPGADefaults();
    for (u32 off : regs) EXPECT_EQ(board.Fpga().Peek(off), 0u) << off;
    EXPECT_EQ(board.Fpga().Peek(sim::kOffMode), 0u);  // extended pins off

    // One bit that cannot be cleared is enough for the defaults' own read-back to report.
    board.Fpga().InjectStuckBits(sim::kOffSmPinRoute, 0x80, 0);
    ExpectReport([&] { api->SetFPGADefaults(); }, ERR_ASSERT, 1639, "SetFPGADefaults: Register reset fail");
    board.Fpga().ClearFaults();
}

// ---- Extended pins -----------------------------------------------------------------------------

TEST_F(NandApiSequencerTest, ExtendedPinOutputs) {
    Create(0xF111, 5);
    // Other mode bits are set beforehand, so the enable works on a register already in use.
    board.Fpga().Poke(sim::kOffMode, 0x0004 | 0x0020 | 0x8000);
    api->ExtPinEnable(true);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmExtPin), 0x00FF0F00u);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffMode) & 0x4000, 0x4000u);

    // The rows build on each other. Each pin owns four bits of the register, and PIN_LOW stores
    // the value inverted: pin 26 low with 0x5 writes 0xA into bits 20 to 23. Pins 4 and 8 share
    // bits 16 to 19, so pin 8 overwrites what pin 4 left.
    struct {
        u32 pin;
        PIN_LEVEL_E level;
        u8 value;
        u32 ext;
    } const sets[] = {{226, PIN_HIGH, 0xA, 0x00FF0FA0u}, {4, PIN_LOW, 0xF, 0x00F00FA0u}, {26, PIN_LOW, 0x5, 0x00A00FA0u},
                      {8, PIN_HIGH, 0x3, 0x00A30FA0u},   {225, PIN_HIGH, 0x1, 0x00A30FA1u}, {227, PIN_LOW, 0xF, 0x00A300A1u},
                      {228, PIN_HIGH, 0x2, 0x00A320A1u}};
    for (const auto& s : sets) {
        api->ExtPinSet(Pin(s.pin), s.level, s.value);
        EXPECT_EQ(board.Fpga().Peek(sim::kOffSmExtPin), s.ext) << s.pin;
    }
    // An unknown pin and an unknown level raise the same code without text, so the line is what
    // tells them apart.
    ExpectReport([&] { api->ExtPinSet(Pin(99), PIN_HIGH, 1); }, ERR_PARAM_RANGE, 287, nullptr);
    ExpectReport([&] { api->ExtPinSet(Pin(227), static_cast<PIN_LEVEL_E>(2), 1); }, ERR_PARAM_RANGE, 302, nullptr);

    api->ExtPinEnable(false);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffMode) & 0x4000, 0u);
}

// Both calls check for the feature before doing anything else, each with its own assertion.
TEST_F(NandApiSequencerTest, ExtendedPinsNeedDutSpecificChipEnables) {
    Create();  // a standard FPGA has no extended pins
    ExpectReport([&] { api->ExtPinEnable(true); }, ERR_ASSERT, 314, "assert failed: IsDUTSpecificCESupported()==true");
    ExpectReport([&] { api->ExtPinSet(Pin(226), PIN_HIGH, 1); }, ERR_ASSERT, 276,
                 "assert failed: IsDUTSpecificCESupported()==true");
}

// ---- Self-tests --------------------------------------------------------------------------------

TEST_F(NandApiSequencerTest, SelfTestsOnAGoodFpgaLeaveEverythingAsFound) {
    // Initialize runs the self-tests, so the registers get their values before Create. A different
    // value per socket would reveal a restore to the wrong socket.
    for (u32 s = 0; s < 4; ++s) board.Fpga().Poke(sim::kOffSktOut0 + 2 * s, 0x1111 * (s + 1));
    board.Fpga().Poke(sim::kOffSktOutEn, 0x0003);
    board.Fpga().Poke(sim::kOffPinCtrl2, 0x00C3);
    board.Fpga().Poke(sim::kOffCmpData, 0xBEEF);
    sim::DebugChannel::Clear();
    Create(0xF110, 4);
    EXPECT_TRUE(sim::DebugChannel::Contains("FPGARegisterTest\n"));
    EXPECT_TRUE(sim::DebugChannel::Contains("FPGATest_BRAM\n"));
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(board.Fpga().SktOut(s), 0x1111 * (s + 1));
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSktOutEn), 0x0003u);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffPinCtrl2), 0x00C3u);
    EXPECT_EQ(board.Fpga().CmpData(), 0xBEEF);
    // Samples of both buffers: the RAM test ends with zeros in them, not with its last pattern.
    for (u32 k : {0u, 1000u, 2047u}) {
        EXPECT_EQ(board.Fpga().RamWord(sim::kOffBram + 4 * k), 0u);
        EXPECT_EQ(board.Fpga().RamWord(sim::kOffBram2 + 4 * k), 0u);
    }
    EXPECT_EQ(board.Fpga().RamWord(sim::kOffAddrRam + 60), 0u);
    // The RAM test allocates memory for its pattern and has to give it back.
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
}

// The register test runs as part of Initialize, so a bit stuck low in the output enable register
// makes the initialisation itself report. api is already set by then, and TearDown deletes the
// object.
TEST_F(NandApiSequencerTest, ARegisterFaultFailsInitialize) {
    board.Fpga().SetVersion(0xF110, 3);
    board.Fpga().InjectStuckBits(sim::kOffSktOutEn, 0, 0x0200);
    api = NANDHardwareAPI::CreateObj();
    ExpectReport([&] { api->Initialize(&host, false); }, ERR_ASSERT, 1974, "FPGARegisterTest failed - code 6\n");
    board.Fpga().ClearFaults();
}

// Calls the register test directly on an object created without faults; with a fault present
// earlier, Create would already fail.
TEST_F(NandApiSequencerTest, TheRegisterTestNamesTheLastFailingRegister) {
    Create(0xF110, 4);
    struct {
        std::vector<u32> offsets;
        u32 high, low;
        // 1 is the compare data register, 4 and 5 the outputs of sockets 2 and 3 (two bytes apart,
        // hence offsets 4 and 6), and 7 the pin control register.
        int code;  // 0: passes
    } const cases[] = {{{sim::kOffCmpData}, 0x0100, 0, 1},
                       {{sim::kOffSktOut0 + 4}, 0, 0x8000, 4},
                       // Two registers that fail at every step: the later one is named.
                       {{sim::kOffSktOut0, sim::kOffSktOut0 + 6}, 0xFFFF, 0, 5},
                       {{sim::kOffPinCtrl2}, 0x0001, 0, 7},
                       {{sim::kOffPinCtrl2}, 0x0100, 0, 0}};  // only its low byte is compared
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        for (u32 off : c.offsets) board.Fpga().InjectStuckBits(off, c.high, c.low);
        // A code of 0 is never reported: that row calls the test plainly, and a report would fail
        // it.
        if (c.code) {
            const std::string text = "FPGARegisterTest failed - code " + std::to_string(c.code) + "\n";
            ExpectReport([&] { api->FPGARegisterTest(); }, ERR_ASSERT, 1974, text.c_str());
        } else {
            api->FPGARegisterTest();
        }
        board.Fpga().ClearFaults();
    }
}

// Codes 1 and 2 name the two buffers in the first phase; 50, 51 and 52 name the first buffer, the
// address RAM and the second buffer in the pattern phase.
TEST_F(NandApiSequencerTest, TheRamTestNamesTheFailingRam) {
    Create(0xF110, 4);
    struct {
        u32 offset, high, low;
        int code;
    } const cases[] = {
        {sim::kOffBram + 400, 0x1, 0, 1},
        {sim::kOffBram2 + 400, 0x1, 0, 2},
        // Word 0 only ever holds 0 in the first phase: a bit stuck low shows only with patterns.
        {sim::kOffBram, 0, 0x80000000u, 50},
        {sim::kOffAddrRam + 4, 0x1, 0, 51},
        {sim::kOffBram2, 0, 0x80000000u, 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        board.Fpga().InjectRamFault(c.offset, c.high, c.low);
        const std::string text = "FPGATest_BRAM failed - code " + std::to_string(c.code);
        ExpectReport([&] { api->FPGATest_BRAM(); }, ERR_ASSERT, 2107, text.c_str());
        // The pattern memory must be returned on the failing path too.
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
        board.Fpga().ClearFaults();
    }
}

// Failing the first allocation hits the pattern memory of the RAM test. The report comes from the
// same line as a RAM fault, so its text is what distinguishes the two.
TEST_F(NandApiSequencerTest, TheRamTestWithoutMemoryIsAFailureNotACrash) {
    board.Fpga().SetVersion(0xF110, 4);
    host.FailAllocAtCall(1);
    api = NANDHardwareAPI::CreateObj();
    ExpectReport([&] { api->Initialize(&host, false); }, ERR_ASSERT, 2107,
                 "FPGATest_BRAM failed - no memory for the test pattern");
}

}  // namespace
