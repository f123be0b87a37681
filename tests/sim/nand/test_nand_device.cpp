// The simulated NAND device, driven cycle by cycle the way the algorithm drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/nand/NandDevice.h"

namespace sim {
namespace {

// Bit 7 is clear under write protection, bit 6 is set when ready and bit 0 reports FAIL. The upper
// byte reads 0 on the 16-bit bus.
constexpr u16 kPass = 0x00E0;      // ready, not protected, no FAIL
constexpr u16 kFail = 0x00E1;
constexpr u16 kBusy = 0x0080;
constexpr u32 kSpare0 = 1024;      // column of spare word 0 (the factory mark)

// 64 pages to a block, so block 5 page 3 is row 323. The block is not range-checked, which lets
// tests form rows outside the die.
constexpr u32 Row(u32 block, u32 page) { return block * 64 + page; }

// Busy times counted in polls, as the cycle-by-cycle checks here count them.
const NandTiming kFast = NandTiming::Fast();

// Issues the command sequences of the algorithm on one device.
class Bus {
public:
    // Keeps a reference, so the device must outlive the Bus. Power and chip enables stay with the
    // test, and cycles go to whatever is selected at that moment.
    explicit Bus(NandDevice& dev) : dev_(dev) {}

    void Cmd(u8 c) { dev_.Command(c); }
    void Addr(std::initializer_list<u8> bytes) {
        for (u8 b : bytes) dev_.Address(b);
    }
    // Two column cycles, then three row cycles, low byte first. Row 66 with column 1029 goes out
    // as 05h 04h 42h 00h 00h.
    void PageAddr(u32 row, u32 col = 0) {
        Addr({static_cast<u8>(col), static_cast<u8>(col >> 8), static_cast<u8>(row), static_cast<u8>(row >> 8),
              static_cast<u8>(row >> 16)});
    }
    // An erase takes the row cycles alone, without a column.
    void RowAddr(u32 row) { Addr({static_cast<u8>(row), static_cast<u8>(row >> 8), static_cast<u8>(row >> 16)}); }
    void Data(const std::vector<u16>& words) {
        for (u16 w : words) dev_.WriteData(w);
    }
    std::vector<u16> Read(u32 n) {
        std::vector<u16> out;
        for (u32 i = 0; i < n; ++i) out.push_back(dev_.ReadData());
        return out;
    }
    // 70h, then status reads until ready; returns the number of reads that saw busy.
    u32 WaitReady(u32 limit = 10000) {
        Cmd(0x70);
        u32 busy = 0;
        while (!(dev_.ReadData() & 0x40) && ++busy < limit) {}
        return busy;
    }
    // Sends 70h again, so it works from whatever mode the last sequence left. It does not wait,
    // and a busy device gives its busy status.
    u16 Status() {
        Cmd(0x70);
        return dev_.ReadData();
    }
    std::vector<u16> ReadPage(u32 row, u32 col, u32 n) {
        Cmd(0x00);
        PageAddr(row, col);
        Cmd(0x30);
        WaitReady();
        // WaitReady switched the output to status. Without this 00h the reads below would return
        // status words in place of the page.
        Cmd(0x00);
        return Read(n);
    }
    // The words start at col and the rest of the page is not sent. The returned status holds the
    // FAIL bit, and reading it also counts as taking the program's result.
    u16 Program(u32 row, const std::vector<u16>& words, u32 col = 0) {
        Cmd(0x80);
        PageAddr(row, col);
        Data(words);
        Cmd(0x10);
        WaitReady();
        return Status();
    }
    u16 Erase(u32 block) {
        Cmd(0x60);
        // The address names page 0, but the whole block is erased.
        RowAddr(Row(block, 0));
        Cmd(0xD0);
        WaitReady();
        return Status();
    }
    std::vector<u16> ReadId(u32 n) {
        Cmd(0x90);
        Addr({0x00});
        return Read(n);
    }

private:
    NandDevice& dev_;
};

// Gives a powered and selected device. Tests that depend on the power-up or chip-enable order
// construct NandDevice directly instead.
NandDevice Powered(NandDescription desc = NandDescription::ThisDevice(kFast), const NandFaults& faults = {}) {
    NandDevice dev(std::move(desc), faults);
    dev.PowerOn();
    dev.SetCE(true);
    return dev;
}

std::vector<u16> Pattern(u32 n, u16 seed) {
    std::vector<u16> w(n);
    // Neighbouring words differ in both bytes, so a swapped byte or a shifted column shows. Seed
    // 0x1200 gives 0x1200, 0x1301, 0x1402, and sums wrap at 16 bits.
    for (u32 i = 0; i < n; ++i) w[i] = static_cast<u16>(seed + i * 0x0101u);
    return w;
}

TEST(NandDevice, IdBytesPerDieAndFault) {
    NandFaults wrong;
    // Just two bytes are given, and the third ID read is then expected to be 0x0000.
    wrong.idBytes = std::vector<u8>{0xAD, 0xB1};
    struct Case {
        const char* name;
        NandDescription desc;
        NandFaults faults;
        u32 die;
        std::vector<u16> expected;
    } cases[] = {
        {"this device", NandDescription::ThisDevice(kFast), {}, 0, {0x00AD, 0x00B3, 0x0000}},
        {"wrong ID", NandDescription::ThisDevice(kFast), wrong, 0, {0x00AD, 0x00B1, 0x0000}},
        {"second die", NandDescription::TestTwoDieOtp(kFast), {}, 1, {0x00AD, 0x00B4, 0x0000}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        NandDevice dev(c.desc, c.faults);
        dev.PowerOn();
        // The ID is read from the die that is selected, so the second die's own device code 0xB4
        // shows that dies are told apart.
        dev.SetCE(c.die, true);
        Bus bus(dev);
        EXPECT_EQ(bus.ReadId(3), c.expected);
        // Repeated ID reads start over (the power-up check reads it 256 times).
        EXPECT_EQ(bus.ReadId(2), std::vector<u16>(c.expected.begin(), c.expected.begin() + 2));
        EXPECT_TRUE(dev.Violations().empty());
    }
}

TEST(NandDevice, ProgramThenReadBackThroughTheBusAndRaw) {
    NandDevice dev = Powered();
    Bus bus(dev);
    const std::vector<u16> page = Pattern(1056, 0x1200);
    EXPECT_EQ(bus.Program(Row(5, 3), page), kPass);

    EXPECT_EQ(bus.ReadPage(Row(5, 3), 0, 1056), page);
    // A read from the mark column starts at spare word 0; past the page end the sense
    // amplifiers give a pattern that is not all ones, and the over-read is a violation.
    std::vector<u16> spareAndBeyond(page.begin() + 1024, page.end());
    spareAndBeyond.insert(spareAndBeyond.end(), {NandDevice::kPastPageEnd, NandDevice::kPastPageEnd});
    // 34 words from column 1024 are the 32 spare words and two beyond the end. The two extra reads
    // count singly in OverReads but give one violation between them.
    EXPECT_EQ(bus.ReadPage(Row(5, 3), kSpare0, 34), spareAndBeyond);
    EXPECT_EQ(dev.OverReads(), 2u);
    ASSERT_EQ(dev.Violations().size(), 1u) << "one record for the page read";
    EXPECT_NE(dev.Violations()[0].find("read past the end of block 5 page 3"), std::string::npos);
    // Cleared so that the check at the end covers just the steps after the deliberate over-read.
    dev.ClearViolations();
    // The next page was not programmed and still reads erased, so the program stayed within its
    // page.
    EXPECT_EQ(bus.ReadPage(Row(5, 4), 0, 1056), std::vector<u16>(1056, 0xFFFF));

    const std::vector<u8> raw = dev.ReadPageRaw(5, 3);
    ASSERT_EQ(raw.size(), 2112u);
    // Raw bytes hold the high byte first: word 0 is 0x1200, stored as 0x12, 0x00. The last word,
    // 0x351F, ends the page as 0x35, 0x1F.
    EXPECT_EQ(raw[0], 0x12);
    EXPECT_EQ(raw[1], 0x00);
    EXPECT_EQ(raw[2 * 1055], static_cast<u8>(page[1055] >> 8));
    EXPECT_EQ(raw[2 * 1055 + 1], static_cast<u8>(page[1055]));
    EXPECT_EQ(dev.ReadWordRaw(5, 3, 700), page[700]);
    EXPECT_EQ(dev.ProgrammedBlocks(), std::vector<u32>{5});
    EXPECT_EQ(dev.ProgramCount(5, 3), 1u);
    EXPECT_TRUE(dev.Violations().empty());
}

TEST(NandDevice, ProgrammingOnlyClearsBitsAndEraseSetsThemAgain) {
    NandDevice dev = Powered();
    Bus bus(dev);
    EXPECT_EQ(bus.Program(Row(7, 0), {0xFF00, 0x1234}), kPass);
    EXPECT_EQ(bus.Program(Row(7, 0), {0x0FF0, 0xFFFF, 0x0000}), kPass);
    // Each cell is the AND of both programs: 0xFF00 with 0x0FF0 leaves 0x0F00, 0xFFFF keeps
    // 0x1234, and the third word, erased until then, becomes 0x0000.
    EXPECT_EQ(bus.ReadPage(Row(7, 0), 0, 4), (std::vector<u16>{0x0F00, 0x1234, 0x0000, 0xFFFF}));
    // A partial page at a column leaves the rest of the page as it was.
    EXPECT_EQ(bus.Program(Row(7, 1), {0x00AA}, kSpare0 + 5), kPass);
    EXPECT_EQ(dev.ReadWordRaw(7, 1, kSpare0 + 5), 0x00AA);
    EXPECT_EQ(dev.ReadWordRaw(7, 1, kSpare0 + 4), 0xFFFF);
    EXPECT_EQ(dev.ReadWordRaw(7, 1, 0), 0xFFFF);

    EXPECT_FALSE(dev.IsBlockErased(7));
    EXPECT_EQ(bus.Erase(7), kPass);
    EXPECT_TRUE(dev.IsBlockErased(7));
    // An erased block is no longer listed, although it was programmed before.
    EXPECT_TRUE(dev.ProgrammedBlocks().empty());
    EXPECT_EQ(bus.ReadPage(Row(7, 0), 0, 2), (std::vector<u16>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(dev.EraseCount(7), 1u);
    EXPECT_TRUE(dev.Violations().empty());
}

TEST(NandDevice, BusyTimeIsCountedInPolls) {
    NandDescription desc = NandDescription::ThisDevice(kFast);
    // Four different values, so an operation that took another one's busy time would be noticed.
    desc.timing.read = 3;
    desc.timing.program = 5;
    desc.timing.erase = 7;
    desc.timing.reset = 2;
    struct Case {
        const char* name;
        std::function<void(Bus&)> start;
        u32 polls;
    } cases[] = {
        {"reset", [](Bus& b) { b.Cmd(0xFF); }, 2},
        {"read", [](Bus& b) { b.Cmd(0x00); b.PageAddr(Row(1, 0)); b.Cmd(0x30); }, 3},
        {"program", [](Bus& b) { b.Cmd(0x80); b.PageAddr(Row(1, 0)); b.Data({0}); b.Cmd(0x10); }, 5},
        {"erase", [](Bus& b) { b.Cmd(0x60); b.RowAddr(Row(1, 0)); b.Cmd(0xD0); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NandDevice dev = Powered(desc);
        Bus bus(dev);
        c.start(bus);
        // The status reads that see busy use the time up one unit each, so their number equals the
        // configured time.
        EXPECT_EQ(bus.WaitReady(), c.polls);
        EXPECT_TRUE(dev.Ready());

        // The same busy period seen through R/B#, and shortened by passing time.
        c.start(bus);
        u32 busy = 0;
        while (!dev.PollReady() && busy < 100) ++busy;
        EXPECT_EQ(busy, c.polls);
        bus.Status();  // the result is taken before the next operation
        c.start(bus);
        // One unit is left: the first status read finds the device busy and uses that unit up, the
        // second finds it ready.
        dev.Elapse(c.polls - 1);
        EXPECT_FALSE(dev.Ready());
        EXPECT_EQ(bus.Status(), kBusy);
        EXPECT_EQ(bus.Status() & 0x40, 0x40);
        EXPECT_TRUE(dev.Violations().empty());
    }
}

// The datasheet presets count in nanoseconds: a device on its own lets its clock run by
// Elapse, and each busy period ends exactly when its time is over.
TEST(NandDevice, BusyTimesFollowTheTimingPreset) {
    // The case table is rebuilt for each preset, since its expected times are taken from t.
    for (const NandTiming& t : {NandTiming::Typical(), NandTiming::Max()}) {
        SCOPED_TRACE(t.preset);
        const struct {
            const char* name;
            std::function<void(Bus&)> start;
            u64 ns;
        } cases[] = {
            {"reset", [](Bus& b) { b.Cmd(0xFF); }, t.reset},
            {"read", [](Bus& b) { b.Cmd(0x00); b.PageAddr(Row(1, 0)); b.Cmd(0x30); }, t.read},
            {"program", [](Bus& b) { b.Cmd(0x80); b.PageAddr(Row(1, 0)); b.Data({0}); b.Cmd(0x10); }, t.program},
            {"erase", [](Bus& b) { b.Cmd(0x60); b.RowAddr(Row(1, 0)); b.Cmd(0xD0); }, t.erase},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            NandDevice dev = Powered(NandDescription::ThisDevice(t));
            Bus bus(dev);
            c.start(bus);
            // Stopping one nanosecond short and then adding it pins the end of the busy period
            // from both sides.
            dev.Elapse(c.ns - 1);
            EXPECT_FALSE(dev.Ready());
            dev.Elapse(1);
            EXPECT_TRUE(dev.Ready());
            EXPECT_EQ(bus.Status(), kPass);
            EXPECT_TRUE(dev.Violations().empty()) << dev.Violations().front();
        }
    }
    EXPECT_GT(NandTiming::Max().program, NandTiming::Typical().program);
    EXPECT_GT(NandTiming::Max().erase, NandTiming::Typical().erase);
}

// A program or erase result is read by a status read once the die is ready, while the reader
// sees the FAIL bit; one nobody read is a violation when the next command, a reset or the
// power-off of a live socket comes.
TEST(NandDevice, AResultNobodyReadIsAViolation) {
    // Where failSeen is false the status is read all the same, but the device is told that the
    // reader does not see the FAIL bit. Such a read does not count as taking the result.
    const struct {
        const char* name;
        bool erase;
        bool failSeen;  // what the status reads after the work deliver
        std::function<void(NandDevice&, Bus&)> then;
        const char* violation;  // nullptr: none
    } cases[] = {
        {"read, then the next command", false, true, [](NandDevice&, Bus& b) { b.Cmd(0x00); }, nullptr},
        {"lost to the next command", false, false, [](NandDevice&, Bus& b) { b.Cmd(0x00); },
         "die 0: program result of block 3 page 7 never read, lost to 00h"},
        {"lost to a reset", false, false, [](NandDevice&, Bus& b) { b.Cmd(0xFF); },
         "die 0: program result of block 3 page 7 never read, lost to a reset (FFh)"},
        {"lost to power-off", false, false, [](NandDevice& d, Bus&) { d.PowerOff(); },
         "die 0: program result of block 3 page 7 never read, lost to power-off"},
        {"power-off of a socket out of the job", false, false, [](NandDevice& d, Bus&) { d.PowerOff(false); }, nullptr},
        {"an erase result lost", true, false, [](NandDevice&, Bus& b) { b.Cmd(0x80); },
         "die 0: erase result of block 3 never read, lost to 80h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NandDevice dev = Powered();
        Bus bus(dev);
        if (c.erase) {
            bus.Cmd(0x60);
            bus.RowAddr(Row(3, 0));
            bus.Cmd(0xD0);
        } else {
            bus.Cmd(0x80);
            bus.PageAddr(Row(3, 7));
            bus.Data({0x1234});
            bus.Cmd(0x10);
        }
        // Has to come before WaitReady, whose last read already finds the die ready and would take
        // the result.
        dev.SetFailBitSeen(c.failSeen);
        bus.WaitReady();
        bus.Status();
        // Switched back before the closing step, so the setting covers just the reads that follow
        // the program or erase.
        dev.SetFailBitSeen(true);
        c.then(dev, bus);
        if (c.violation) {
            ASSERT_EQ(dev.Violations().size(), 1u);
            // The full text is compared, so the die, the block, the page and the command that lost
            // the result all have to be right.
            EXPECT_EQ(dev.Violations()[0], c.violation);
        } else {
            EXPECT_TRUE(dev.Violations().empty()) << dev.Violations().front();
        }
    }
}

// A reset or power-off while a program or erase is under way cuts it off: the page keeps the
// share of its words, the block the share of its pages, that the time passed allows, so a
// later verify sees the damage; the reset takes the datasheet's time for the work it stops.
TEST(NandDevice, AResetWhileProgrammingOrErasingLeavesThePageOrBlockHalfDone) {
    // The fractions used below need busy times long enough to be cut in the middle, which the
    // poll-counted preset would not give.
    const NandTiming t = NandTiming::Typical();
    const std::vector<u16> page = Pattern(1056, 0x0100);
    {
        NandDevice dev = Powered(NandDescription::ThisDevice(t));
        Bus bus(dev);
        bus.Cmd(0x80);
        bus.PageAddr(Row(4, 2));
        bus.Data(page);
        bus.Cmd(0x10);
        // Half of the program time stores half of the 1056 words: 0 to 527 are programmed, 528
        // onwards stay erased.
        dev.Elapse(t.program / 2);
        bus.Cmd(0xFF);
        dev.Elapse(t.resetProgram - 1);
        // The reset lasts t.resetProgram here, because it interrupts a program. One nanosecond
        // before that time the die still has to be busy.
        EXPECT_FALSE(dev.Ready()) << "the reset of a program takes its own time";
        dev.Elapse(1);
        EXPECT_TRUE(dev.Ready());
        ASSERT_EQ(dev.Violations().size(), 1u);
        EXPECT_EQ(dev.Violations()[0], "die 0: FFh while programming block 4 page 2: left indeterminate");
        EXPECT_EQ(bus.ReadPage(Row(4, 2), 0, 1056).front(), page.front());
        EXPECT_EQ(dev.ReadWordRaw(4, 2, 527), page[527]);
        EXPECT_EQ(dev.ReadWordRaw(4, 2, 528), 0xFFFF);
        EXPECT_EQ(dev.ReadWordRaw(4, 2, 1055), 0xFFFF);
    }
    {
        NandDevice dev = Powered(NandDescription::ThisDevice(t));
        const std::vector<u8> held(2112, 0x00);
        // Raw writes fill the block with zeros without a program on the bus, so no program result
        // is pending when the erase starts.
        for (u32 p = 0; p < 64; ++p) dev.WritePageRaw(4, p, held.data(), held.size());
        Bus bus(dev);
        bus.Cmd(0x60);
        bus.RowAddr(Row(4, 0));
        bus.Cmd(0xD0);
        // A quarter of the erase time clears a quarter of the 64 pages: pages 0 to 15 read erased,
        // 16 to 63 keep their zeros.
        dev.Elapse(t.erase / 4);
        dev.PowerOff();
        ASSERT_EQ(dev.Violations().size(), 1u);
        EXPECT_EQ(dev.Violations()[0], "die 0: power-off while erasing: left indeterminate");
        EXPECT_EQ(dev.ReadWordRaw(4, 15, 0), 0xFFFF);
        EXPECT_EQ(dev.ReadWordRaw(4, 16, 0), 0x0000);
        EXPECT_EQ(dev.ReadWordRaw(4, 63, 1055), 0x0000);
    }
}

// Four programs of a page between erases are allowed (partial programs); the fifth is a
// violation, and an erase starts the count again. Pages programmed below the highest one since
// the erase, and programs and erases of factory bad blocks, are warnings: datasheets forbid
// them, formats and schemes do them on purpose.
TEST(NandDevice, PartialProgramsOrderAndBadBlocks) {
    NandFaults faults;
    sim::FactoryBadBlock bad;
    bad.block = 9;
    // Both flags are set so that erase and program succeed on the bad block, leaving the warning
    // as the one trace of them.
    bad.erasable = true;
    bad.programmable = true;
    faults.badBlocks = {bad};
    NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
    Bus bus(dev);
    // Each round clears one bit in a column of its own. All five pass, the fifth included: the
    // limit is recorded as a violation but does not make the program fail.
    for (u32 n = 0; n < 5; ++n) EXPECT_EQ(bus.Program(Row(2, 3), {static_cast<u16>(~(1u << n))}, n), kPass);
    ASSERT_EQ(dev.Violations().size(), 1u);
    EXPECT_EQ(dev.Violations()[0], "die 0: page 3 of block 2 programmed more than 4 times since the block's erase");
    EXPECT_EQ(bus.Erase(2), kPass);
    for (u32 n = 0; n < 4; ++n) bus.Program(Row(2, 3), {0x0000}, n);
    EXPECT_EQ(dev.Violations().size(), 1u) << "counted again from the erase";
    // Programming page 3 again is not out of order, as no higher page of the block was programmed
    // before it.
    EXPECT_TRUE(dev.Warnings().empty());

    bus.Program(Row(2, 10), {0x0000});
    // Page 4 comes after page 10 and gives the ordering warning. The program itself goes ahead.
    bus.Program(Row(2, 4), {0x0000});
    bus.Program(Row(2, 10), {0x0000}, 1);  // the highest page again is in order
    EXPECT_EQ(bus.Erase(9), kPass);
    bus.Program(Row(9, 0), {0x0000});
    // Three entries in the order of the steps, so the second program of page 10 added none.
    EXPECT_EQ(dev.Warnings(), (std::vector<std::string>{"die 0: page 4 of block 2 programmed after page 10 of the same block",
                                                        "die 0: erase of factory bad block 9",
                                                        "die 0: program of factory bad block 9 page 0"}));
    EXPECT_EQ(dev.Violations().size(), 1u);
}

TEST(NandDevice, StatusModeLastsUntilReadCommand) {
    NandDevice dev = Powered();
    Bus bus(dev);
    bus.Program(Row(2, 0), Pattern(10, 0));
    const std::vector<u16> w = Pattern(10, 0);
    bus.Cmd(0x00);
    // Starts at column 2, so the first data word is w[2] and the later reads can be checked
    // against w[3], w[4] and w[5].
    bus.PageAddr(Row(2, 0), 2);
    bus.Cmd(0x30);
    bus.WaitReady();
    EXPECT_EQ(dev.ReadData(), kPass) << "still in status mode after the busy wait";
    bus.Cmd(0x00);
    // The status reads before this did not move the column, so the output still begins at w[2].
    EXPECT_EQ(bus.Read(2), (std::vector<u16>{w[2], w[3]}));
    EXPECT_EQ(bus.Status(), kPass);
    EXPECT_EQ(dev.ReadData(), kPass);
    // 00h alone returns to data output where it left off; 30h without address adds no busy time.
    bus.Cmd(0x00);
    EXPECT_EQ(dev.ReadData(), w[4]);
    bus.Cmd(0x00);
    bus.Cmd(0x30);
    // Ready at once: without an address 30h loads nothing, and the output goes on with w[5] from
    // the page already held.
    EXPECT_TRUE(dev.Ready());
    EXPECT_EQ(dev.ReadData(), w[5]);
    // 90h leaves status mode as well.
    bus.Cmd(0x70);
    EXPECT_EQ(bus.ReadId(1), std::vector<u16>{0x00AD});
    EXPECT_TRUE(dev.Violations().empty());
}

TEST(NandDevice, ResetSequenceOfTheAlgorithmIsAccepted) {
    NandDevice dev = Powered();
    Bus bus(dev);
    bus.Program(Row(0, 0), {0x1111});
    // Reset, then a read address of block 0 page 0 without 30h, status, back to data output.
    bus.Cmd(0xFF);
    EXPECT_LE(bus.WaitReady(), 500u);
    bus.Cmd(0x00);
    bus.PageAddr(0);
    // A complete address without 30h may be followed by 70h without a violation. An address that
    // is cut off is recorded, as the next test shows.
    EXPECT_EQ(bus.WaitReady(), 0u) << "no array read was started";
    bus.Cmd(0x00);
    EXPECT_EQ(bus.ReadPage(Row(0, 0), 0, 1), std::vector<u16>{0x1111});
    EXPECT_TRUE(dev.Violations().empty());
}

// Sequences that a device rejects or drops. Block 1 holds 0x1234 in page 0 word 0; none of the
// sequences may program page 2 or erase the block. `violation` is the one text expected.
TEST(NandDevice, BrokenSequencesChangeNothingAndAreRecorded) {
    // Leaves block 3 busy with an erase, so the next command or read arrives while the die cannot
    // take it.
    const auto erase3 = [](Bus& b) {
        b.Cmd(0x60);
        b.RowAddr(Row(3, 0));
        b.Cmd(0xD0);
    };
    // One violation per case at most, even when more cycles follow the mistake: after the unknown
    // 85h the address and data are dropped without further records. FFh may abandon a started
    // sequence without any. Row(8192, 0) is 8192 * 64 = 0x80000, the first row past the die.
    struct Case {
        const char* name;
        std::function<void(Bus&, NandDevice&)> steps;
        const char* violation;  // nullptr: none
    } cases[] = {
        {"80h-address-data-FFh", [](Bus& b, NandDevice&) { b.Cmd(0x80); b.PageAddr(Row(1, 2)); b.Data({0, 0}); b.Cmd(0xFF); },
         nullptr},
        {"80h-address-data-00h", [](Bus& b, NandDevice&) { b.Cmd(0x80); b.PageAddr(Row(1, 2)); b.Data({0, 0}); b.Cmd(0x00); },
         "program sequence abandoned by 00h"},
        {"80h-address-70h", [](Bus& b, NandDevice&) { b.Cmd(0x80); b.PageAddr(Row(1, 2)); b.Cmd(0x70); },
         "program sequence abandoned by 70h"},
        {"80h-partial address-10h", [](Bus& b, NandDevice&) { b.Cmd(0x80); b.Addr({0, 0, 0x82}); b.Cmd(0x10); },
         "program sequence abandoned by 10h"},
        {"60h-two row cycles-D0h", [](Bus& b, NandDevice&) { b.Cmd(0x60); b.Addr({0x40, 0x00}); b.Cmd(0xD0); },
         "erase sequence abandoned by D0h"},
        {"60h-row-FFh", [](Bus& b, NandDevice&) { b.Cmd(0x60); b.RowAddr(Row(1, 0)); b.Cmd(0xFF); }, nullptr},
        {"10h alone", [](Bus& b, NandDevice&) { b.Cmd(0x10); }, "10h without its program setup"},
        {"D0h alone", [](Bus& b, NandDevice&) { b.Cmd(0xD0); }, "D0h without its erase setup"},
        {"30h alone", [](Bus& b, NandDevice&) { b.Cmd(0x30); }, "30h without a read address"},
        {"00h-30h with nothing read", [](Bus& b, NandDevice&) { b.Cmd(0x00); b.Cmd(0x30); }, "30h with no page to output"},
        {"00h-partial address-70h", [](Bus& b, NandDevice&) { b.Cmd(0x00); b.Addr({0, 0}); b.Cmd(0x70); },
         "read address cut off after 2 cycles"},
        {"90h-00h", [](Bus& b, NandDevice&) { b.Cmd(0x90); b.Cmd(0x00); }, "90h without its address"},
        {"address while idle", [](Bus& b, NandDevice&) { b.Addr({0x05}); }, "address 05h outside an address phase"},
        {"data while idle", [](Bus& b, NandDevice&) { b.Data({0x0000}); }, "data 0000h outside program data input"},
        {"sixth address cycle", [](Bus& b, NandDevice&) { b.Cmd(0x00); b.PageAddr(Row(1, 0)); b.Addr({0}); },
         "extra address cycle"},
        {"unknown command", [](Bus& b, NandDevice&) { b.Cmd(0x85); b.Addr({0}); b.Data({0}); }, "unknown command 85h"},
        {"row outside the die", [](Bus& b, NandDevice&) { b.Cmd(0x80); b.PageAddr(Row(8192, 0)); b.Data({0}); b.Cmd(0x10); },
         "row 080000h outside the die"},
        {"program while erase busy", [&](Bus& b, NandDevice&) { erase3(b); b.Cmd(0x80); b.PageAddr(Row(1, 2)); b.Data({0}); },
         "command 80h while busy"},
        {"data read while busy", [&](Bus& b, NandDevice& d) { erase3(b); d.ReadData(); }, "data read while busy"},
        {"data read with nothing to output", [](Bus&, NandDevice& d) { d.ReadData(); }, "data read with no data output"},
        {"data read during program input", [](Bus& b, NandDevice& d) { b.Cmd(0x80); b.PageAddr(Row(1, 2)); d.ReadData(); b.Cmd(0xFF); },
         "data read in the middle of a command sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NandDevice dev = Powered();
        // Set directly in the array, so no bus sequence comes before the one under test.
        dev.WriteWordRaw(1, 0, 0, 0x1234);
        Bus bus(dev);
        c.steps(bus, dev);
        EXPECT_EQ(dev.ReadWordRaw(1, 0, 0), 0x1234);
        // Page 2 is the target of the program sequences, and a word stored there would mean that a
        // broken sequence was carried out.
        EXPECT_EQ(dev.ReadWordRaw(1, 2, 0), 0xFFFF);
        if (c.violation) {
            ASSERT_EQ(dev.Violations().size(), 1u) << (dev.Violations().empty() ? "" : dev.Violations()[0]);
            EXPECT_NE(dev.Violations()[0].find(c.violation), std::string::npos) << dev.Violations()[0];
        } else {
            EXPECT_TRUE(dev.Violations().empty()) << dev.Violations()[0];
        }
    }
}

TEST(NandDevice, DataPastThePageEndIsDropped) {
    NandDevice dev = Powered();
    Bus bus(dev);
    // One word more than the page holds. The program still passes with words 0 to 1055, and the
    // extra word is recorded as a violation.
    std::vector<u16> words(1057, 0x0000);
    EXPECT_EQ(bus.Program(Row(4, 0), words), kPass);
    EXPECT_EQ(dev.ReadWordRaw(4, 0, 1055), 0x0000);
    EXPECT_EQ(dev.ReadWordRaw(4, 1, 0), 0xFFFF) << "no spill into the next page";
    ASSERT_EQ(dev.Violations().size(), 1u);
    EXPECT_NE(dev.Violations()[0].find("past the page end"), std::string::npos);
}

TEST(NandDevice, PowerAndChipEnableGateEveryCycle) {
    // Not built with Powered(), because the power-off state is the first thing under test.
    NandDevice dev;
    Bus bus(dev);
    EXPECT_FALSE(dev.Powered());
    dev.SetCE(true);
    bus.Cmd(0x80);
    EXPECT_EQ(dev.ReadData(), 0xFFFF);
    EXPECT_TRUE(dev.Ready());
    // One entry for the command. The read that followed returned 0xFFFF and was not recorded.
    ASSERT_EQ(dev.Violations().size(), 1u);
    EXPECT_NE(dev.Violations()[0].find("command 80h while powered off"), std::string::npos);

    dev.ClearViolations();
    dev.PowerOn();
    bus.Program(Row(9, 0), {0x0001});
    // Puts the device in status mode, so it can be seen below whether the 00h sent while
    // deselected had an effect.
    bus.Cmd(0x70);
    dev.SetCE(false);
    bus.Cmd(0x00);
    bus.PageAddr(Row(9, 0));
    EXPECT_EQ(dev.ReadData(), 0xFFFF) << "a deselected device does not drive the bus";
    EXPECT_EQ(dev.ViolationCount(), 6u) << "the command and five address cycles";
    EXPECT_NE(dev.Violations()[0].find("with CE# high"), std::string::npos);
    dev.SetCE(true);
    EXPECT_EQ(dev.ReadData(), kPass) << "the lost 00h left the device in status mode";

    // A power cycle keeps the array and resets the state machine.
    dev.ClearViolations();
    // The chip enable is not touched, and the device answers again after power-on without a new
    // SetCE.
    dev.PowerOff();
    dev.PowerOn();
    EXPECT_EQ(dev.ReadData(), 0xFFFF);
    // The output mode was lost with the power, so this read finds nothing to deliver and is
    // recorded. The array content is still there.
    ASSERT_EQ(dev.Violations().size(), 1u);
    EXPECT_NE(dev.Violations()[0].find("no data output"), std::string::npos);
    EXPECT_EQ(dev.ReadWordRaw(9, 0, 0), 0x0001);
    EXPECT_EQ(bus.ReadPage(Row(9, 0), 0, 1), std::vector<u16>{0x0001});
}

TEST(NandDevice, WriteProtectIgnoresProgramAndErase) {
    NandDevice dev = Powered();
    Bus bus(dev);
    bus.Program(Row(3, 0), {0x00FF});
    dev.SetWriteProtect(true);
    // 0xE0 without bit 7. The protected program and erase below return the same value with no FAIL
    // bit, so just the array shows that nothing was done.
    EXPECT_EQ(bus.Status(), 0x0060);
    EXPECT_EQ(bus.Program(Row(3, 0), {0x0000}), 0x0060);
    EXPECT_EQ(bus.Erase(3), 0x0060);
    EXPECT_EQ(dev.ReadWordRaw(3, 0, 0), 0x00FF);
    dev.SetWriteProtect(false);
    EXPECT_EQ(bus.Status(), kPass);
}

TEST(NandDevice, FactoryBadBlocks) {
    // Column 1024 + 31, the last word of the page.
    constexpr u32 kLastSpare = 1055;
    // Each case joins a mark value and its extent with what the block accepts afterwards. The
    // marked list holds the probed cells expected to read the mark, and must have at least one
    // entry because its first one is checked again after the erase.
    struct Case {
        const char* name;
        FactoryBadBlock bb;
        // What reads the mark value: (page, column) pairs, or every cell; the rest reads erased.
        std::vector<std::pair<u32, u32>> marked;
        bool everywhere = false;
    } cases[] = {
        {"0x0000 in the mark word of pages 0 and 1, fixed",
         {12, 0x0000, {0, 1}, MarkExtent::Word, false, false}, {{0, kSpare0}, {1, kSpare0}}},
        {"0x00FF in the spare of page 1 only, erasable",
         {12, 0x00FF, {1}, MarkExtent::Spare, true, false}, {{1, kSpare0}, {1, kSpare0 + 5}, {1, kLastSpare}}},
        {"0xFF00 in the spare of pages 0 and 63, accepts programs",
         {12, 0xFF00, {0, 63}, MarkExtent::Spare, false, true},
         {{0, kSpare0}, {0, kLastSpare}, {63, kSpare0}, {63, kSpare0 + 5}, {63, kLastSpare}}},
        {"0x0000 in the whole block, erasable and programmable",
         {12, 0x0000, {0, 1}, MarkExtent::Block, true, true}, {{0, kSpare0}}, true},
    };
    // Covers main and spare cells, marked and unmarked pages, and the ends of the spare area, so a
    // mark that spread too far or not far enough would be found.
    const std::pair<u32, u32> probes[] = {{0, 0},    {0, kSpare0}, {0, kLastSpare}, {1, kSpare0}, {1, kSpare0 + 5},
                                          {1, kLastSpare}, {5, 0}, {62, 700}, {63, kSpare0}, {63, kSpare0 + 5},
                                          {63, kLastSpare}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NandFaults faults;
        faults.badBlocks = {c.bb};
        NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
        Bus bus(dev);
        for (const auto& at : probes) {
            // The probes are compared as whole page and column pairs, so an entry in marked has an
            // effect just when the same pair is among the probes.
            const bool marked = c.everywhere || std::find(c.marked.begin(), c.marked.end(), at) != c.marked.end();
            EXPECT_EQ(bus.ReadPage(Row(12, at.first), at.second, 1)[0], marked ? c.bb.mark : 0xFFFF)
                << "page " << at.first << " column " << at.second;
        }
        // A program clears bits of what the factory left; a refused one changes nothing.
        const u16 before = dev.ReadWordRaw(12, 5, 0);
        EXPECT_EQ(bus.Program(Row(12, 5), {0x0F0F}), c.bb.programmable ? kPass : kFail);
        // Page 5 is erased in the first three cases, so an accepted program leaves 0x0F0F. In the
        // whole-block case it holds 0x0000 and stays so.
        EXPECT_EQ(dev.ReadWordRaw(12, 5, 0), c.bb.programmable ? (before & 0x0F0F) : before);
        EXPECT_EQ(bus.Erase(12), c.bb.erasable ? kPass : kFail);
        // An erase clears the mark when the block accepts it. Otherwise it reports FAIL and the
        // mark stays readable.
        EXPECT_EQ(dev.ReadWordRaw(12, c.marked[0].first, c.marked[0].second), c.bb.erasable ? 0xFFFF : c.bb.mark);
        EXPECT_EQ(dev.IsBlockErased(12), c.bb.erasable);
        EXPECT_TRUE(dev.Violations().empty());
    }
}

TEST(NandDevice, ProgramFailureReportsFailAndProgramsThePrefix) {
    for (u32 words : {0u, 3u, kAllWords}) {
        SCOPED_TRACE(words);
        NandFaults faults;
        // Block 4, page 2, the number of words stored before the failure, and no good programs
        // beforehand. With 3, words 0 to 2 take the data and words 3 to 7 stay erased.
        faults.programFailures = {{4, 2, words, 0}};
        NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
        Bus bus(dev);
        EXPECT_EQ(bus.Program(Row(4, 1), {0x0000}), kPass) << "other pages of the block program";
        EXPECT_EQ(bus.Program(Row(4, 2), std::vector<u16>(8, 0x0000)), kFail);
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(dev.ReadWordRaw(4, 2, i), i < words ? 0x0000 : 0xFFFF) << i;
        // FAIL stays for every status read until a reset or the next program.
        EXPECT_EQ(bus.Status(), kFail);
        EXPECT_EQ(dev.ReadData(), kFail);
        // The reset clears the FAIL bit of the last result but not the fault, so the next program
        // of the page fails again.
        bus.Cmd(0xFF);
        bus.WaitReady();
        EXPECT_EQ(bus.Status(), kPass);
        EXPECT_EQ(bus.Program(Row(4, 2), {0x0000}), kFail) << "the page keeps failing";
        EXPECT_EQ(bus.Program(Row(5, 2), {0x0000}), kPass);
    }
}

TEST(NandDevice, GrownFailuresAfterSomeGoodOperations) {
    NandFaults faults;
    // One good program anywhere in block 6, then each later one fails with no word stored. The
    // erase fault likewise lets one erase pass first.
    faults.programFailures = {{6, kAnyPage, 0, 1}};
    faults.eraseFailures = {{6, 1}};
    NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
    Bus bus(dev);
    EXPECT_EQ(bus.Program(Row(6, 0), {0x0000}), kPass);
    EXPECT_EQ(bus.Program(Row(6, 1), {0x0000}), kFail);
    EXPECT_EQ(bus.Program(Row(6, 9), {0x0000}), kFail);
    EXPECT_EQ(bus.Erase(6), kPass);
    EXPECT_TRUE(dev.IsBlockErased(6));
    // Gives the block content again through raw access, which the program fault does not block, so
    // the failed erase has something to keep.
    dev.WriteWordRaw(6, 3, 0, 0x5555);
    EXPECT_EQ(bus.Erase(6), kFail);
    EXPECT_EQ(dev.ReadWordRaw(6, 3, 0), 0x5555) << "a failed erase keeps the content";
    // Failed operations are counted too: two erases for the block and one program for page 1. The
    // good erase did not set the program count back.
    EXPECT_EQ(dev.EraseCount(6), 2u);
    EXPECT_EQ(dev.ProgramCount(6, 1), 1u);
}

TEST(NandDevice, ReadBitFlipsOnEveryReadOut) {
    NandFaults faults;
    // Entries are block, page, word and bit. Word 5 gets two flips, so its erased 0xFFFF reads
    // 0x7FFE, and bit 7 of the last word gives 0xFF7F.
    faults.bitFlips = {{2, 3, 5, 0}, {2, 3, 5, 15}, {2, 3, 1055, 7}};
    NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
    Bus bus(dev);
    bus.Program(Row(2, 3), {0x1234});
    // The second round has to match the first: the flip is applied to the stored value at each
    // read and does not toggle back.
    for (int round = 0; round < 2; ++round) {
        const std::vector<u16> page = bus.ReadPage(Row(2, 3), 0, 1056);
        EXPECT_EQ(page[0], 0x1234);
        EXPECT_EQ(page[5], 0x7FFE);
        EXPECT_EQ(page[1055], 0xFF7F);
        EXPECT_EQ(page[6], 0xFFFF);
    }
    EXPECT_EQ(bus.ReadPage(Row(2, 4), 0, 6)[5], 0xFFFF) << "only the named page";
    EXPECT_EQ(dev.ReadWordRaw(2, 3, 5), 0xFFFF) << "the stored data are intact";
}

TEST(NandDevice, FlipsOnceProgrammedShowOnlyWhileThePageHoldsAProgram) {
    NandFaults faults;
    // The last field ties a flip to a programmed page. Words 5 and 9 are never written here, yet
    // their flips show once word 0 is, so it is the page's state that counts and not the word's.
    faults.bitFlips = {{2, 3, 5, 0, true}, {2, 3, 9, 4, true}};
    faults.eraseFailures = {{2, 1}};  // the first erase passes, later ones fail
    NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
    Bus bus(dev);
    // Reads from column 0 up to the wanted word and returns the last one, so each check is a full
    // page read over the bus.
    const auto word = [&](u32 page, u32 w) { return bus.ReadPage(Row(2, page), 0, w + 1)[w]; };
    EXPECT_EQ(word(3, 5), 0xFFFF) << "an erased page reads clean";
    EXPECT_EQ(bus.Program(Row(2, 4), {0x0000}), kPass);
    EXPECT_EQ(word(3, 5), 0xFFFF) << "another page's program does not count";
    EXPECT_EQ(bus.Program(Row(2, 3), {0x1234}), kPass);
    EXPECT_EQ(word(3, 5), 0xFFFE);
    // Bit 4 flipped in an erased word: 0xFFFF becomes 0xFFEF.
    EXPECT_EQ(word(3, 9), 0xFFEF);
    EXPECT_EQ(bus.Erase(2), kPass);
    EXPECT_EQ(word(3, 5), 0xFFFF) << "a good erase clears the page";
    EXPECT_EQ(bus.Program(Row(2, 3), {0x1234}), kPass);
    EXPECT_EQ(bus.Erase(2), kFail);
    EXPECT_EQ(word(3, 5), 0xFFFE) << "a failed erase leaves the programmed cells";
    EXPECT_EQ(word(3, 0), 0x1234);
    dev.PowerOff();
    dev.PowerOn();
    dev.SetCE(true);
    EXPECT_EQ(word(3, 5), 0xFFFE) << "the cells keep their state across power";
    // Raw access shows the stored word without the flip, even while bus reads show 0xFFFE.
    EXPECT_EQ(dev.ReadWordRaw(2, 3, 5), 0xFFFF);
}

TEST(NandDevice, StuckBusyNeverRecoversUntilPowerOff) {
    struct Case {
        const char* name;
        u32 trigger;
        std::function<void(Bus&)> action;
    } cases[] = {
        {"power-on", kStuckAtPowerOn, [](Bus&) {}},
        {"reset", kStuckOnReset, [](Bus& b) { b.Cmd(0xFF); }},
        {"read", kStuckOnRead, [](Bus& b) { b.Cmd(0x00); b.PageAddr(0); b.Cmd(0x30); }},
        {"program", kStuckOnProgram, [](Bus& b) { b.Cmd(0x80); b.PageAddr(0); b.Cmd(0x10); }},
        {"erase", kStuckOnErase, [](Bus& b) { b.Cmd(0x60); b.RowAddr(0); b.Cmd(0xD0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NandFaults faults;
        faults.stuckBusy = c.trigger;
        NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
        Bus bus(dev);
        // For the read, program and erase faults, a reset beforehand has to end normally, which
        // shows that a fault acts on its own operation. The two excluded cases would be stuck by
        // then or get stuck on this reset.
        if (c.trigger != kStuckAtPowerOn && c.trigger != kStuckOnReset) {
            bus.Cmd(0xFF);
            EXPECT_EQ(bus.WaitReady(), 1u) << "a reset still finishes";
        }
        c.action(bus);
        // The limit comes back as the count, so not one of the 3000 status reads saw ready.
        EXPECT_EQ(bus.WaitReady(3000), 3000u);
        dev.Elapse(1000000);
        EXPECT_FALSE(dev.Ready());
        dev.PowerOff();
        dev.PowerOn();
        // The power cycle frees the device, except where power-on itself is the trigger and it
        // gets stuck once more.
        EXPECT_EQ(dev.Ready(), c.trigger != kStuckAtPowerOn);
    }
}

TEST(NandDevice, EmptySocketFloatsHighAndStoresNothing) {
    NandFaults faults;
    faults.absent = true;
    NandDevice dev = Powered(NandDescription::ThisDevice(kFast), faults);
    Bus bus(dev);
    EXPECT_FALSE(dev.Present());
    EXPECT_EQ(bus.ReadId(2), (std::vector<u16>{0xFFFF, 0xFFFF}));
    // The floating bus reads all ones, so the ready bit looks set and WaitReady ends at once. The
    // FAIL bit reads as set too, and an empty socket therefore does not look like a passed
    // program.
    EXPECT_EQ(bus.Program(Row(1, 0), {0x0000}), 0xFFFF);
    EXPECT_TRUE(dev.Ready());
    EXPECT_TRUE(dev.ProgrammedBlocks().empty());
    EXPECT_TRUE(dev.Violations().empty());
}

TEST(NandDevice, DiesHaveTheirOwnAddressesAndStateButShareReadyBusy) {
    NandDevice dev(NandDescription::TestTwoDieOtp(kFast));
    dev.PowerOn();
    Bus bus(dev);
    dev.SetCE(1, true);
    EXPECT_EQ(bus.Program(Row(0, 0), {0x0000}), kPass);
    // Bus rows count from the start of the selected die while raw access counts blocks across the
    // device, so block 0 of die 1 is raw block 4096.
    EXPECT_EQ(dev.ReadWordRaw(4096, 0, 0), 0x0000) << "die-local block 0 of die 1";
    EXPECT_EQ(dev.ReadWordRaw(0, 0, 0), 0xFFFF);

    dev.SetCE(1, false);
    dev.SetCE(0, true);
    bus.Cmd(0x60);
    bus.RowAddr(Row(1, 0));
    bus.Cmd(0xD0);
    // Ready() covers both dies, so die 0's erase shows as busy. The status read further down asks
    // the selected die alone and finds die 1 ready.
    EXPECT_FALSE(dev.Ready()) << "R/B# is shared";
    dev.SetCE(0, false);
    dev.SetCE(1, true);
    EXPECT_EQ(bus.Status(), kPass) << "die 1 is not busy";
    dev.SetCE(0, true);
    bus.Cmd(0x70);
    // With both dies selected the two would drive the bus together, and the read is recorded as a
    // violation.
    dev.ReadData();
    ASSERT_EQ(dev.Violations().size(), 1u);
    EXPECT_NE(dev.Violations()[0].find("2 dies selected"), std::string::npos);

    dev.SetCE(1, false);
    dev.ClearViolations();
    // Lets die 0's erase finish and takes its result, so the row check is the one violation that
    // follows.
    bus.WaitReady();
    bus.Cmd(0x80);
    // Row 4096 * 64 = 0x40000 belongs to the other die. The violation comes with the address,
    // before any data or 10h.
    bus.PageAddr(Row(4096, 0));
    ASSERT_EQ(dev.Violations().size(), 1u);
    EXPECT_NE(dev.Violations()[0].find("die 0: row 040000h outside the die"), std::string::npos);
}

// Page data cycles reach exactly the dies selected at that cycle, however the selection and
// the power change in the middle of a page.
TEST(NandDevice, PageDataFollowsChipEnablesAndPowerMidPage) {
    NandDevice dev(NandDescription::TestTwoDieOtp(kFast));
    dev.PowerOn();
    Bus bus(dev);
    dev.SetCE(0, true);
    dev.SetCE(1, true);
    bus.Cmd(0x80);
    bus.PageAddr(Row(1, 0));  // die-local block 1 of both dies
    bus.Data({0x1111});
    dev.SetCE(1, false);
    bus.Data({0x2222});
    dev.SetCE(0, false);
    bus.Data({0x3333});
    dev.SetCE(0, true);
    dev.SetCE(1, true);
    // A die's column moves on just for data it received. Die 0 missed 0x3333 and stores this word
    // at column 2. Die 1 also missed 0x2222 and stores it at column 1.
    bus.Data({0x4444});
    bus.Cmd(0x10);
    // Time passes with both dies busy, so that each of them is ready when its status is read
    // below.
    dev.Elapse(100);
    for (u32 die : {0u, 1u}) {  // each die's result taken on its own
        dev.SetCE(die, true);
        // The other die is deselected because a status read with two dies selected is a violation.
        dev.SetCE(1 - die, false);
        EXPECT_EQ(bus.Status(), kPass);
    }
    dev.SetCE(0, true);
    dev.SetCE(1, true);
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dev.ReadWordRaw(1, 0, i), (std::vector<u16>{0x1111, 0x2222, 0x4444, 0xFFFF}[i]));
        // Raw block 4097 is block 1 of die 1, the same die-local block that both dies were given.
        EXPECT_EQ(dev.ReadWordRaw(4097, 0, i), (std::vector<u16>{0x1111, 0x4444, 0xFFFF, 0xFFFF}[i]));
    }

    dev.SetCE(1, false);
    EXPECT_EQ(bus.ReadPage(Row(1, 0), 0, 1), std::vector<u16>{0x1111});
    dev.SetCE(0, false);
    // Had this read moved the column on, the next selected one would give 0x4444 and not 0x2222.
    EXPECT_EQ(dev.ReadData(), 0xFFFF) << "a deselected die neither drives the bus nor moves on";
    dev.SetCE(0, true);
    EXPECT_EQ(dev.ReadData(), 0x2222);
    dev.PowerOff();
    EXPECT_EQ(dev.ReadData(), 0xFFFF);
    bus.Data({0x0000});
    dev.PowerOn();
    EXPECT_EQ(dev.ReadData(), 0xFFFF) << "the power cycle ended the data output";

    // Three records in the order of the steps: data with no die selected, data without power, and
    // a read with no output mode. Reads while deselected or powered off add none.
    ASSERT_EQ(dev.Violations().size(), 3u);
    EXPECT_NE(dev.Violations()[0].find("data 3333h with CE# high"), std::string::npos) << dev.Violations()[0];
    EXPECT_NE(dev.Violations()[1].find("data 00h while powered off"), std::string::npos) << dev.Violations()[1];
    EXPECT_NE(dev.Violations()[2].find("no data output"), std::string::npos) << dev.Violations()[2];
}

TEST(NandDevice, OtpAreaBehindItsEntrySequence) {
    NandDevice dev(NandDescription::TestTwoDieOtp(kFast));
    dev.PowerOn();
    dev.SetCE(0, true);
    Bus bus(dev);
    // The reset first ends whatever mode the die was in. The two entry commands have to follow
    // each other directly.
    const auto enter = [&] {
        bus.Cmd(0xFF);
        bus.WaitReady();
        bus.Cmd(0xA5);
        bus.Cmd(0x5A);
    };
    // The OTP routines send no status and poll nothing.
    const auto otpProgram = [&](const std::vector<u16>& w) {
        bus.Cmd(0x80);
        bus.PageAddr(1);
        bus.Data(w);
        bus.Cmd(0x10);
    };
    const auto otpRead = [&](u32 n) {
        bus.Cmd(0x00);
        bus.PageAddr(1);
        bus.Cmd(0x30);
        return bus.Read(n);
    };
    enter();
    otpProgram({0x00FF, 0x1234});
    // Follows the first program with no wait and no status read. In OTP mode that is accepted, as
    // the first violation found below is the one for the erase.
    otpProgram({0x0F0F});
    // The two programs combine as in the main array: 0x00FF and 0x0F0F leave 0x000F, and the
    // second word keeps 0x1234.
    EXPECT_EQ(otpRead(3), (std::vector<u16>{0x000F, 0x1234, 0xFFFF}));
    EXPECT_EQ(dev.ReadOtpWordRaw(0, 1, 1), 0x1234);
    EXPECT_EQ(dev.ReadOtpWordRaw(1, 1, 1), 0xFFFF) << "each die has its own area";
    EXPECT_TRUE(dev.IsBlockErased(0)) << "the main array is untouched";
    bus.Cmd(0x60);
    // The OTP content is unchanged after the refused erase command.
    EXPECT_EQ(dev.ReadOtpWordRaw(0, 1, 0), 0x000F);
    ASSERT_FALSE(dev.Violations().empty());
    EXPECT_NE(dev.Violations()[0].find("erase in OTP mode"), std::string::npos);

    // A reset leaves OTP mode.
    dev.ClearViolations();
    bus.Cmd(0xFF);
    bus.WaitReady();
    // Row 1 is now page 1 of main block 0, which is still erased. In OTP mode the same row would
    // have given 0x000F.
    EXPECT_EQ(bus.ReadPage(1, 0, 1), std::vector<u16>{0xFFFF});
    // A broken entry sequence does not enter it.
    bus.Cmd(0xA5);
    bus.Cmd(0x00);
    bus.PageAddr(1);
    bus.Cmd(0x30);
    bus.WaitReady();
    bus.Cmd(0x00);
    // All ones come from the main array. The 00h after the first entry command broke the sequence,
    // and the read then ran as an ordinary one.
    EXPECT_EQ(dev.ReadData(), 0xFFFF);
    enter();
    bus.Cmd(0x00);
    // Row 4 is the first page address used here beyond the OTP area, and it is recorded as soon as
    // the address is complete.
    bus.PageAddr(4);
    ASSERT_EQ(dev.Violations().size(), 2u);
    EXPECT_NE(dev.Violations()[0].find("OTP entry sequence broken by 00h"), std::string::npos);
    EXPECT_NE(dev.Violations()[1].find("row 000004h outside the OTP area"), std::string::npos);
}

TEST(NandDevice, EightBitBusUsesTheLowByte) {
    NandDescription desc = NandDescription::ThisDevice(kFast);
    desc.busWidth = 8;
    // On this bus a word is one byte wide, so the column counts double to keep the page at 2112
    // bytes.
    desc.mainWords = 2048;
    desc.spareWords = 64;
    NandDevice dev = Powered(desc);
    Bus bus(dev);
    // The device does not drive the upper byte, which reads FFh. A passed status is therefore
    // 0xFFE0 and not kPass.
    EXPECT_EQ(bus.ReadId(2), (std::vector<u16>{0xFFAD, 0xFFB3}));
    EXPECT_EQ(bus.Program(Row(1, 0), {0x1234, 0xAB0F}), 0xFFE0);
    // Just the low bytes 0x34 and 0x0F are stored. The upper bytes 0x12 and 0xAB sent with them
    // are lost.
    EXPECT_EQ(bus.ReadPage(Row(1, 0), 0, 3), (std::vector<u16>{0xFF34, 0xFF0F, 0xFFFF}));
    const std::vector<u8> raw = dev.ReadPageRaw(1, 0);
    // One raw byte per column, where the 16-bit device has two, so the columns run straight
    // through the 2112 bytes.
    ASSERT_EQ(raw.size(), 2112u);
    EXPECT_EQ(raw[0], 0x34);
    EXPECT_EQ(raw[1], 0x0F);
    EXPECT_EQ(raw[2], 0xFF);
}

TEST(NandDevice, RawAccessKeepsTheHighByteFirst) {
    NandDevice dev = Powered();
    const u8 bytes[] = {0x12, 0x34, 0xAB, 0xCD};
    dev.WritePageRaw(8, 1, bytes, sizeof bytes);
    EXPECT_EQ(dev.ReadWordRaw(8, 1, 0), 0x1234);
    EXPECT_EQ(dev.ReadWordRaw(8, 1, 1), 0xABCD);
    Bus bus(dev);
    EXPECT_EQ(bus.ReadPage(Row(8, 1), 0, 2), (std::vector<u16>{0x1234, 0xABCD}));
    const std::vector<u8> block = dev.ReadBlockRaw(8);
    ASSERT_EQ(block.size(), 64u * 2112u);
    // Page 1 begins 2112 bytes into the block. The bytes before it and the one right after the
    // four written stay FFh.
    EXPECT_EQ(std::vector<u8>(block.begin() + 2112, block.begin() + 2116), std::vector<u8>(bytes, bytes + 4));
    EXPECT_EQ(block[2116], 0xFF);
    EXPECT_EQ(block[0], 0xFF);
    // Three bytes end in the middle of a 16-bit word, so the length is rejected.
    EXPECT_THROW(dev.WritePageRaw(8, 1, bytes, 3), std::invalid_argument);
    // Raw access throws for a block outside the device, here the first one past 8191. A row
    // outside the die on the bus is recorded as a violation instead.
    EXPECT_THROW(dev.ReadWordRaw(8192, 0, 0), std::out_of_range);
    // Storing only erased cells allocates nothing.
    const u8 erased[] = {0xFF, 0xFF};
    dev.WritePageRaw(9, 0, erased, sizeof erased);
    EXPECT_EQ(dev.ProgrammedBlocks(), std::vector<u32>{8});
}

TEST(NandDevice, InconsistentDescriptionsAndFaultsAreRejected) {
    // Each case breaks one rule of a description that is otherwise consistent. One column cycle
    // addresses 256 words, too few for 1056; two row cycles reach 65536 rows, too few for 8192 *
    // 64; and a mark at spare word 32 lies just past the last one, 31.
    struct Case {
        const char* name;
        std::function<void(NandDescription&)> spoil;
    } cases[] = {
        {"bus width", [](NandDescription& d) { d.busWidth = 12; }},
        {"page wider than one column byte", [](NandDescription& d) { d.colCycles = 1; }},
        {"rows beyond the row cycles", [](NandDescription& d) { d.rowCycles = 2; }},
        {"dies overlap", [](NandDescription& d) { d = NandDescription::TestTwoDieOtp(kFast); d.dies[1].firstBlk = 4000; }},
        {"dies leave a gap", [](NandDescription& d) { d.dies[0].lastBlk = 8000; }},
        {"OTP entry is a standard command", [](NandDescription& d) { d.otp.entry = {0x80}; d.otp.pages = 1; }},
        {"OTP pages without entry", [](NandDescription& d) { d.otp.pages = 2; }},
        {"mark past the spare area", [](NandDescription& d) { d.markWord = 32; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NandDescription d;
        c.spoil(d);
        // The check is made in the constructor, so no device exists after a bad description and
        // nothing needs cleaning up.
        EXPECT_THROW(NandDevice dev(d), std::invalid_argument);
    }
    NandFaults flip;
    // Word 1056 is one past the last word of the page, the smallest column that has to be
    // rejected.
    flip.bitFlips = {{0, 0, 1056, 0}};
    EXPECT_THROW(NandDevice dev(NandDescription::ThisDevice(kFast), flip), std::invalid_argument);
    NandFaults bad;
    // Only the block is given, one past the last valid number 8191, so the range check is what
    // rejects it.
    bad.badBlocks = {{8192}};
    EXPECT_THROW(NandDevice dev(NandDescription::ThisDevice(kFast), bad), std::invalid_argument);
}

}  // namespace
}  // namespace sim
