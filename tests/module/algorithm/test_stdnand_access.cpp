/*
 * Runs the bus-level part of the NAND algorithm against simulated devices in four sockets: block
 * translation, address cycles, busy waits, resets, die and socket selection, and failure reports.
 * A test first sets parms, params, the scheme's translation table and the devices, then calls
 * Init, with Destroy before another Init. The usual path goes from BlockNumTranslate through
 * BlkAddSet, PageProgramGang and the confirm command to ProgStatusCheck, after which the raw
 * device contents are compared. Socket masks use bit s for socket s, and the host's active mask is
 * state that carries over between steps of a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "hwaccess.h"
#include "support/StdNandFixture.h"

using stdnandtest::Joined;
using stdnandtest::PagePattern;
using stdnandtest::StdNandProbe;
using stdnandtest::StdNandTestScheme;
using Blocks = std::array<u32, 4>;

namespace {

// Marks a socket without a block in a translation entry. BlockNumTranslate hands the value on in
// the physical array, but puts StdNand::kNoBlock and StdNand::kNoDie in the arrays for the die.
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr PIN_NAME_E kCE = static_cast<PIN_NAME_E>(8);
constexpr PIN_NAME_E kCEDie1 = static_cast<PIN_NAME_E>(15);

class StdNandAccessTest : public stdnandtest::StdNandTest {
protected:
    // Puts a device with these faults into the socket, powered.
    sim::NandDevice& Replace(u32 socket, const sim::NandFaults& faults,
                              sim::NandDescription desc = sim::NandDescription::ThisDevice(sim::NandTiming::Fast())) {
        sim::NandDevice& d = board.InsertDevice(socket, desc, faults);
        board.SetSocketPower(socket, true);
        return d;
    }
    // The chip-enable levels the host was asked for since event `from`, as "pin:level".
    std::vector<std::string> CeLevelsSince(size_t from) const {
        // Callers note the number of pin events before an action and pass it as the start.
        // Repeated requests for the same level are kept, so two "8:H" in a row mean two requests,
        // not two edges.
        std::vector<std::string> out;
        const auto& ev = host.PinEvents();
        for (size_t i = from; i < ev.size(); ++i)
            if (ev[i].kind == sim::PinEvent::LEVEL && (ev[i].pin == kCE || ev[i].pin == kCEDie1))
                out.push_back(std::to_string(ev[i].pin) + (ev[i].a ? ":H" : ":L"));
        return out;
    }
    // The bus counters are running totals, so tests take a value before the action and compare the
    // difference.
    u64 GangWrites() const { return board.Fpga().Stats().gangWrites; }
    u64 GangReads() const { return board.Fpga().Stats().gangReads; }
    // The page as each socket reads it back through the algorithm's addressing: the flags of
    // the sockets whose data differ from `data`.
    u16 ReadBackFlags(u32 lblk, u32* dieBlk, u32 page, const std::vector<u8>& data) {
        EXPECT_EQ(alg->BlkAddSet(0x00, false, lblk, dieBlk, page, params.readTimeout, false), 0);
        alg->CommandCycle(0x30);
        EXPECT_EQ(alg->BusyWait(static_cast<int>(params.readTimeout), AlgorithmTypes::READ, 0, true), 0);
        // BusyWait leaves the devices in status output after its status command; 0x00 switches
        // them back to page data. Without it the compare would read status bytes.
        alg->CommandCycle(0x00);
        // BusyWait also leaves 0xFFBF in the compare mask, which hides every bit but the ready
        // bit. A zero mask makes all 16 bits of each word count.
        HwWrite16(host.CmpMaskRegAddrGet(), 0);
        return alg->m_nand_api_p->DataCompareBuff16(data.data(), static_cast<u32>(data.size() / 2));
    }
};

TEST_F(StdNandAccessTest, AddressCyclesCarryEachSocketsOwnRow) {
    struct Case {
        u32 lblk;
        u32 page;
        Blocks phys;
        bool shortForm;  // the form that translates the block itself
    };
    // The row is block * 64 + page. Block 1, page 63 gives 0x7F and block 0x100 gives 0x403F, so
    // the sockets need different bytes in the same address cycle; block 8191 gives 0x7FFFF, which
    // fills three row bytes.
    const Case cases[] = {
        {5, 3, {5, 5, 5, 5}, false},
        {6, 3, {6, 8, 9, 12}, false},             // four rows in one cycle
        {1, 63, {1, 0x100, 0x1FF, 2}, false},      // carries into the second and third row byte
        {8191, 63, {8191, 4096, 1024, 255}, false},  // row 0x7FFFF, the device's last page
        {300, 0, {0x3FF, 0x400, 300, 0x7FF}, false},
        {4, 2, {4, 13, 14, 15}, true},
    };
    Init();
    u32 seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lblk);
        // The entry is set after Init, just before use, so the scheme must look it up at each
        // translation.
        StdNandTestScheme::config.translation[c.lblk] = c.phys;
        u32 phys[4], dieBlk[4], dieIdx[4];
        EXPECT_EQ(alg->BlockNumTranslate(c.lblk, phys, dieBlk, dieIdx), 1);
        for (u32 s = 0; s < 4; ++s) {
            EXPECT_EQ(phys[s], c.phys[s]);
            EXPECT_EQ(dieBlk[s], c.phys[s]);
            EXPECT_EQ(dieIdx[s], 0u);
        }
        std::vector<u8> data = PagePattern(seed++, 1056);
        if (c.shortForm) {
            // This overload takes only the logical block and finds each socket's own block through
            // the scheme, so the dieBlk values worked out above are not passed in.
            ASSERT_EQ(alg->BlkAddSet(0x80, false, c.lblk, c.page, parms.progPollMax, false), 0);
            alg->PageProgramGang(data.data(), 1056);
            alg->CommandCycle(0x10);
            EXPECT_EQ(alg->ProgStatusCheck(), RES_OK);
        } else {
            ProgramPage(c.lblk, dieBlk, c.page, data);
        }
        for (u32 s = 0; s < 4; ++s) {
            EXPECT_EQ(Dev(s).ProgramCount(c.phys[s], c.page), 1u) << "socket " << s;
            EXPECT_EQ(Dev(s).ReadPageRaw(c.phys[s], c.page), data) << "socket " << s;
        }
        EXPECT_EQ(ReadBackFlags(c.lblk, dieBlk, c.page, data), 0);

        // The row alone erases the block that holds the page.
        ASSERT_EQ(alg->BlkAddSet(0x60, false, c.lblk, dieBlk, 0, params.readTimeout, true), 0);
        alg->CommandCycle(0xD0);
        EXPECT_EQ(alg->BusyWait(static_cast<int>(parms.erasePollMax), AlgorithmTypes::ERASE, 0, true), 0);
        EXPECT_EQ(TakeResult(), 0);
        for (u32 s = 0; s < 4; ++s) {
            EXPECT_EQ(Dev(s).EraseCount(c.phys[s]), 1u) << "socket " << s;
            EXPECT_TRUE(Dev(s).IsBlockErased(c.phys[s])) << "socket " << s;
        }
    }
    EXPECT_TRUE(host.Failures().empty());
    // Every case erased the blocks it had programmed, so a page left anywhere means that an
    // address reached a wrong block.
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(Dev(s).ProgrammedBlocks().empty());
}

TEST_F(StdNandAccessTest, EveryAddressStyleLaysTheRowIntoItsCycles) {
    struct Case {
        u32 style;
        u32 colCycles, rowCycles, mainWords, spareWords, blocks;
        Blocks phys;
        u32 page;
        // For style 0 the rows are 0x7F, 0x203F, 0xFFFF and 0xBF. Their low bytes, socket 0
        // lowest, form 0xBFFF3F7F, and their second bytes form 0x00FF2000. Row words come after
        // one zero word per column cycle, so styles with two column cycles start them at index 2.
        std::array<u32, 5> seqWords;  // the sequencer's address words for those rows
    };
    // Rows: block * 64 + page. Sockets 0-3 in bits 0-7 .. 24-31 of each word.
    const Case cases[] = {
        {0, 1, 2, 240, 16, 1024, {1, 0x80, 0x3FF, 2}, 63,
         {0, 0xBFFF3F7F, 0x00FF2000, 0, 0}},
        {1, 1, 3, 240, 16, 8192, {1, 0x80, 0x1FFF, 0x400}, 63,
         {0, 0x3FFF3F7F, 0x00FF2000, 0x01070000, 0}},
        {2, 2, 2, 1024, 32, 1024, {1, 0x80, 0x3FF, 2}, 63, {0, 0, 0xBFFF3F7F, 0x00FF2000, 0}},
        {3, 2, 3, 1024, 32, 8192, {1, 0x80, 0x1FFF, 0x400}, 63, {0, 0, 0x3FFF3F7F, 0x00FF2000, 0x01070000}},
        {4, 2, 2, 1024, 32, 1024, {1, 0x80, 0x3FF, 2}, 63, {0, 0, 0xBFFF3F7F, 0x00FF2000, 0}},
        {7, 2, 3, 1024, 32, 8192, {1, 0x80, 0x1FFF, 0x400}, 63, {0, 0, 0x3FFF3F7F, 0x00FF2000, 0x01070000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        sim::NandDescription desc = sim::NandDescription::ThisDevice(sim::NandTiming::Fast());
        desc.colCycles = c.colCycles;
        desc.rowCycles = c.rowCycles;
        desc.mainWords = c.mainWords;
        desc.spareWords = c.spareWords;
        desc.blocks = c.blocks;
        desc.dies[0].lastBlk = c.blocks - 1;
        for (u32 s = 0; s < 4; ++s) Replace(s, {}, desc);
        // Starts again from the default record so that no setting of the previous style remains.
        // The devices above and the params below must describe the same geometry, or the device
        // would take the address cycles differently from how they are sent.
        params = alg_params;
        params.aleStyle = c.style;
        params.mainWords = c.mainWords;
        params.spareWords = c.spareWords;
        params.devBlocks = params.imageBlocks = c.blocks;
        StdNandTestScheme::config.translation[9] = c.phys;
        Init();

        u32 phys[4], dieBlk[4];
        alg->BlockNumTranslate(9, phys, dieBlk, nullptr);
        // Seeded with 7 so that the zeros expected in column and unused words prove that
        // GenerateDevAddr wrote all five.
        std::array<u32, 5> words{7, 7, 7, 7, 7};
        alg->GenerateDevAddr(dieBlk, c.page, words.data());
        EXPECT_EQ(words, c.seqWords);

        const u32 pageWords = c.mainWords + c.spareWords;
        std::vector<u8> data = PagePattern(c.style + 3, pageWords);
        ProgramPage(9, dieBlk, c.page, data);
        for (u32 s = 0; s < 4; ++s)
            EXPECT_EQ(Dev(s).ReadPageRaw(c.phys[s], c.page), data) << "socket " << s;
        EXPECT_TRUE(host.Failures().empty());
        Destroy();
    }
}

TEST_F(StdNandAccessTest, AColumnGoesIntoTheColumnCyclesBeforeEachSocketsRow) {
    Init();
    u32 dieBlk[4] = {6, 7, 8, 9};
    std::vector<u8> spare = PagePattern(11, 32);
    alg->CommandCycle(0x80);
    // The column counts words on this 16-bit device: word 1024 is byte 2048. The first 2048 bytes
    // must therefore stay 0xFF, and the 32 words sent fill the 64 spare bytes.
    alg->AddrCyclesSend(dieBlk, 2, 1024, false);  // the first spare word
    alg->PageProgramGang(spare.data(), 32);
    alg->CommandCycle(0x10);
    EXPECT_EQ(alg->ProgStatusCheck(), RES_OK);
    for (u32 s = 0; s < 4; ++s) {
        const std::vector<u8> page = Dev(s).ReadPageRaw(dieBlk[s], 2);
        EXPECT_TRUE(std::all_of(page.begin(), page.begin() + 2048, [](u8 b) { return b == 0xFF; })) << s;
        EXPECT_EQ(std::vector<u8>(page.begin() + 2048, page.end()), spare) << "socket " << s;
    }
}

TEST_F(StdNandAccessTest, AStyleWithoutAddressCyclesSendsNothing) {
    params.aleStyle = 8;
    Init();
    u32 dieBlk[4] = {5, 5, 5, 5};
    std::array<u32, 5> words{1, 2, 3, 4, 5};
    alg->GenerateDevAddr(dieBlk, 3, words.data());
    // For a style it does not know, GenerateDevAddr leaves the caller's words as they were instead
    // of clearing them.
    EXPECT_EQ(words, (std::array<u32, 5>{1, 2, 3, 4, 5}));
    const u64 writes = GangWrites();
    EXPECT_EQ(alg->BlkAddSet(0x80, false, 5, dieBlk, 3, 500, false), 0);
    EXPECT_EQ(GangWrites() - writes, 1u);  // the status command of the busy wait alone
}

TEST_F(StdNandAccessTest, BusOptionsShapeTheAddressedCommand) {
    struct Case {
        const char* what;
        u32 busFlags;
        u32 resetFlags;
        u32 irqMasks;   // external-interrupt masks during one page program
        u32 ceLevels;   // chip-enable changes during its addressing
    };
    // Each row changes one option against the plain row. The last two differ only in the reset
    // flag: 0x1 resets before this program command and causes two chip-enable requests, while 0x4
    // concerns reads and so must add nothing here.
    const Case cases[] = {
        {"plain", 0x1, 0x0, 0, 0},
        {"address registers written directly", 0x101, 0x0, 5, 0},
        {"chip enable pulsed after the command", 0x10001, 0x0, 0, 2},
        {"reset before the program command", 0x1, 0x1, 0, 2},
        {"reset before reads only", 0x1, 0x4, 0, 0},
    };
    u32 blk = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parms.busFlags = c.busFlags;
        parms.resetFlags = c.resetFlags;
        Init();
        u32 dieBlk[4] = {blk, blk + 1, blk + 2, blk + 3};
        std::vector<u8> data = PagePattern(blk, 1056);
        const u32 irq = board.Cpu().ExtIrqMaskCount();
        const size_t ev = host.PinEvents().size();
        ASSERT_EQ(alg->BlkAddSet(0x80, false, blk, dieBlk, 1, parms.progPollMax, false), 0);
        EXPECT_EQ(board.Cpu().ExtIrqMaskCount() - irq, c.irqMasks);
        // Each masking of the external interrupt must have been undone by the time the addressing
        // returns.
        EXPECT_EQ(board.Cpu().ExtIrqOutstanding(), 0u);
        EXPECT_EQ(CeLevelsSince(ev).size(), c.ceLevels);
        alg->PageProgramGang(data.data(), 1056);
        alg->CommandCycle(0x10);
        EXPECT_EQ(alg->ProgStatusCheck(), RES_OK);
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Dev(s).ReadPageRaw(blk + s, 1), data) << "socket " << s;
        Destroy();
        // The devices keep their contents from row to row. Each row uses four blocks, blk to blk +
        // 3, one per socket, so the step of 4 gives the next row erased blocks: 20 to 23, then 24
        // to 27.
        blk += 4;
    }
}

TEST_F(StdNandAccessTest, ASocketWithoutAPhysicalBlockIsLeftOutOfThatBlock) {
    Init();
    // Two ways to have no block: the marker on socket 1 and a number beyond the 8192 blocks on
    // socket 3. The physical array keeps both values, but for the die both become kNoBlock.
    StdNandTestScheme::config.translation[7] = {7, kNone, 9, 8192};  // 8192: past the device end
    StdNandTestScheme::config.translation[9] = {kNone, kNone, kNone, kNone};
    u32 phys[4], dieBlk[4], dieIdx[4];
    alg->BlockNumTranslate(7, phys, dieBlk, dieIdx);
    EXPECT_EQ((Blocks{phys[0], phys[1], phys[2], phys[3]}), (Blocks{7, kNone, 9, 8192}));
    EXPECT_EQ((Blocks{dieBlk[0], dieBlk[1], dieBlk[2], dieBlk[3]}),
              (Blocks{7, StdNand::kNoBlock, 9, StdNand::kNoBlock}));
    EXPECT_EQ((Blocks{dieIdx[0], dieIdx[1], dieIdx[2], dieIdx[3]}), (Blocks{0, StdNand::kNoDie, 0, StdNand::kNoDie}));

    ASSERT_TRUE(alg->CheckDieExist(0, dieIdx));
    ASSERT_TRUE(alg->SwitchToDie(0, dieIdx));
    // Sockets 1 and 3 have no die for this block, so SwitchToDie takes them off the bus and only
    // bits 0 and 2 remain.
    EXPECT_EQ(host.ActiveMask(), 0b0101);
    std::vector<u8> data = PagePattern(7, 1056);
    ProgramPage(7, dieBlk, 0, data);
    EXPECT_EQ(Dev(0).ReadPageRaw(7, 0), data);
    EXPECT_EQ(Dev(2).ReadPageRaw(9, 0), data);
    EXPECT_TRUE(Dev(1).ProgrammedBlocks().empty());
    EXPECT_TRUE(Dev(3).ProgrammedBlocks().empty());

    // The next block has its blocks everywhere: every socket is back.
    alg->BlockNumTranslate(8, phys, dieBlk, dieIdx);
    ASSERT_TRUE(alg->SwitchToDie(0, dieIdx));
    EXPECT_EQ(host.ActiveMask(), 0xF);
    // So they are at the end of an operation, whose last step resets the devices.
    alg->BlockNumTranslate(7, phys, dieBlk, dieIdx);
    ASSERT_TRUE(alg->SwitchToDie(0, dieIdx));
    EXPECT_EQ(host.ActiveMask(), 0b0101);
    EXPECT_EQ(alg->ResetDevice(), 0);
    EXPECT_EQ(host.ActiveMask(), 0xF);
    // ResetDevice leaves chip enable high, so it must be lowered again before the page program
    // further down.
    alg->m_nand_api_p->PinSet(kCE, PIN_LOW);

    // A block with no physical block on any socket is skipped.
    alg->BlockNumTranslate(9, phys, dieBlk, dieIdx);
    EXPECT_FALSE(alg->CheckDieExist(0, dieIdx));

    // Even without die selection the address never reaches such a socket.
    u32 direct[4] = {3, 3, StdNand::kNoBlock, 3};
    ProgramPage(3, direct, 4, data);
    EXPECT_EQ(host.ActiveMask(), 0b1011);
    // Block 9 is what the first program of this test left in socket 2; block 3 must not have been
    // added to it.
    EXPECT_TRUE(Dev(2).ProgrammedBlocks() == std::vector<u32>{9});
    for (u32 s : {0u, 1u, 3u}) EXPECT_EQ(Dev(s).ReadPageRaw(3, 4), data) << "socket " << s;
    EXPECT_TRUE(alg->SetDutsState(0xFF));
    EXPECT_EQ(host.ActiveMask(), 0xF);
    EXPECT_TRUE(host.Failures().empty());
}

TEST_F(StdNandAccessTest, TranslationStaysWithinTheSchemesLimitsAndFindsTheDie) {
    // The larger of the two limits decides: with 100 and 50, block 99 is translated and block 100
    // is not.
    StdNandTestScheme::config.progBlocks = 100;
    StdNandTestScheme::config.readBlocks = 50;
    StdNandTestScheme::config.translation[99] = {11, 12, 13, 14};
    NandDieInfo dies[2] = {{0xB3, kCE, 0, 4095, {}}, {0xB4, kCEDie1, 4096, 8191, {}}};
    // SUBTRACT_STARTBLK makes block numbers relative to their die. Block 5000 lies on the die that
    // starts at 4096, so it becomes block 904 of die 1, and 6000 becomes 1904.
    parms.algFlags = 1u << 8 | SUBTRACT_STARTBLK;
    Init(dies);
    // Forgets whatever Init asked of the scheme, so that the list holds only the calls made by the
    // translations below.
    StdNandTestScheme::calls.clear();

    u32 phys[4] = {1, 2, 5000, 4};
    u32 dieBlk[4], dieIdx[4];
    // At or past both limits the caller's physical blocks stand, and the scheme is not asked.
    alg->BlockNumTranslate(100, phys, dieBlk, dieIdx);
    EXPECT_EQ((Blocks{phys[0], phys[1], phys[2], phys[3]}), (Blocks{1, 2, 5000, 4}));
    EXPECT_EQ((Blocks{dieBlk[0], dieBlk[1], dieBlk[2], dieBlk[3]}), (Blocks{1, 2, 904, 4}));
    EXPECT_EQ((Blocks{dieIdx[0], dieIdx[1], dieIdx[2], dieIdx[3]}), (Blocks{0, 0, 1, 0}));
    EXPECT_TRUE(StdNandTestScheme::calls.empty());
    // Below the larger limit the scheme translates.
    alg->BlockNumTranslate(99, phys, dieBlk, dieIdx);
    EXPECT_EQ((Blocks{phys[0], phys[1], phys[2], phys[3]}), (Blocks{11, 12, 13, 14}));
    EXPECT_EQ(Joined(StdNandTestScheme::calls), Joined({"BlockNumTranslate 99"}));
    // Without a physical array the block is the physical block on every socket.
    alg->BlockNumTranslate(6000, nullptr, dieBlk, dieIdx);
    EXPECT_EQ((Blocks{dieBlk[0], dieBlk[1], dieBlk[2], dieBlk[3]}), (Blocks{1904, 1904, 1904, 1904}));
    EXPECT_EQ((Blocks{dieIdx[0], dieIdx[1], dieIdx[2], dieIdx[3]}), (Blocks{1, 1, 1, 1}));
    // Still the single call for block 99: a null physical array keeps the scheme out of it.
    EXPECT_EQ(StdNandTestScheme::calls.size(), 1u);
    Destroy();

    // Physical block numbers on every die; a block no die holds keeps its number on die 0.
    NandDieInfo gap[2] = {{0xB3, kCE, 0, 99, {}}, {0xB4, kCEDie1, 200, 8191, {}}};
    parms.algFlags = 1u << 8;
    Init(gap);
    alg->BlockNumTranslate(150, nullptr, dieBlk, dieIdx);
    EXPECT_EQ(dieBlk[0], 150u);
    EXPECT_EQ(dieIdx[0], 0u);
    alg->BlockNumTranslate(5000, nullptr, dieBlk, dieIdx);
    EXPECT_EQ(dieBlk[3], 5000u);
    EXPECT_EQ(dieIdx[3], 1u);
}

TEST_F(StdNandAccessTest, BusyWaitReportsOnlyTheSocketThatStaysBusy) {
    sim::NandFaults stuck;
    stuck.stuckBusy = sim::kStuckAtPowerOn;
    Replace(2, stuck);
    Init();

    u64 reads = GangReads();
    EXPECT_EQ(alg->BusyWait(0, AlgorithmTypes::PROGRAM, 0x5003, true), 0);
    EXPECT_EQ(GangReads(), reads);  // no status read at all
    // With the last argument false the wait uses up all 40 polls but reports nothing, and the
    // stuck socket stays in the job for the next call.
    EXPECT_EQ(alg->BusyWait(40, AlgorithmTypes::PROGRAM, 0x5003, false), 0);
    EXPECT_EQ(GangReads() - reads, 40u);
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_EQ(board.Fpga().CmpData(), 0x40);
    // A set mask bit is ignored in the compare. 0xFFBF leaves only bit 6, the ready bit, to be
    // matched against 0x40.
    EXPECT_EQ(board.Fpga().CmpMask(), 0xFFBF);

    // Now the late socket is reported and drops out. The return value is still 0 because other
    // sockets remain to work on.
    EXPECT_EQ(alg->BusyWait(40, AlgorithmTypes::PROGRAM, 0x5003, true), 0);
    ASSERT_EQ(host.Failures().size(), 1u);
    const sim::FailureRecord& f = host.Failures()[0];
    EXPECT_EQ(f.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(f.mask, 0x4);
    EXPECT_EQ(f.address, 0x5003u);
    EXPECT_EQ(f.data, 0);
    EXPECT_EQ(host.FailedMask(), 0x4);
    // The others were ready all along and go on.
    reads = GangReads();
    EXPECT_EQ(alg->BusyWait(40, AlgorithmTypes::PROGRAM, 0x5003, true), 0);
    // One poll is enough once the stuck socket is off the bus; if it were still compared, all 40
    // would be used again.
    EXPECT_EQ(GangReads() - reads, 1u);
}

TEST_F(StdNandAccessTest, AddressingWaitFailsALateSocketUnderThePageAddress) {
    sim::NandFaults stuck;
    stuck.stuckBusy = sim::kStuckAtPowerOn;
    Replace(1, stuck);
    Init();
    u32 dieBlk[4] = {5, 5, 5, 5};
    std::vector<u8> data = PagePattern(5, 1056);
    ProgramPage(5, dieBlk, 3, data);
    ASSERT_EQ(host.Failures().size(), 1u);
    // The wait belongs to the addressing, so the failure is recorded as READ even though a page is
    // being programmed. Its address has the block above bit 12 and the page below: 5 << 12 | 3 is
    // 0x5003.
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(host.Failures()[0].address, 5u << 12 | 3);
    for (u32 s : {0u, 2u, 3u}) EXPECT_EQ(Dev(s).ReadPageRaw(5, 3), data) << "socket " << s;
    EXPECT_TRUE(Dev(1).ProgrammedBlocks().empty());

    // With the late socket the last one, nothing is left to address.
    host.SetSocketsInJob(0x2);
    Replace(1, stuck);
    EXPECT_EQ(alg->BlkAddSet(0x80, false, 5, dieBlk, 4, parms.progPollMax, false), 1);
}

TEST_F(StdNandAccessTest, CommandsTwiceRepeatTheStatusCommandBeforeEveryPoll) {
    sim::NandFaults stuck;
    stuck.stuckBusy = sim::kStuckAtPowerOn;
    Replace(0, stuck);
    parms.algFlags = ALG_COMMANDS_TWICE;
    Init();
    const u64 writes = GangWrites();
    EXPECT_EQ(alg->BusyWait(10, AlgorithmTypes::READ, 0, false), 0);
    // Ten polls bring ten status commands, and one more is sent at the start of the wait. Without
    // the flag the command is not repeated for each poll.
    EXPECT_EQ(GangWrites() - writes, 11u);
}

TEST_F(StdNandAccessTest, ResetDieClearsTheDevicesAndReleasesChipEnable) {
    sim::NandFaults failing;
    // The program of block 2, page 0 fails in every device, which leaves a FAIL bit in the status
    // that only the reset is expected to clear.
    failing.programFailures.push_back({2, 0, 0, 0});
    for (u32 s = 0; s < 4; ++s) Replace(s, failing);
    Init();
    u32 dieBlk[4] = {2, 2, 2, 2};
    std::vector<u8> data = PagePattern(2, 1056);
    ProgramPage(2, dieBlk, 0, data);
    for (u16 st : StatusOfSockets()) EXPECT_EQ(st & 0x41, 0x41);  // ready, FAIL

    const size_t ev = host.PinEvents().size();
    EXPECT_EQ(alg->ResetDie(), 0);
    EXPECT_EQ(Joined(CeLevelsSince(ev)), Joined({"8:H", "8:L", "8:H"}));
    for (u32 s = 0; s < 4; ++s) EXPECT_FALSE(Dev(s).CE());
    // ResetDie ended with chip enable high, and a deselected device does not answer a status read.
    alg->m_nand_api_p->PinSet(kCE, PIN_LOW);
    for (u16 st : StatusOfSockets()) EXPECT_EQ(st & 0x41, 0x40);  // FAIL cleared by the reset

    const size_t ev2 = host.PinEvents().size();
    EXPECT_EQ(alg->ResetDevice(), 0);
    // The extra high level at the end comes from ResetDevice, which otherwise makes the same
    // requests as ResetDie on a device with one die.
    EXPECT_EQ(Joined(CeLevelsSince(ev2)), Joined({"8:H", "8:L", "8:H", "8:H"}));
    EXPECT_TRUE(host.Failures().empty());
}

TEST_F(StdNandAccessTest, ResetThatLeavesASocketBusyFailsThatSocketOnly) {
    sim::NandFaults stuck;
    // This socket works normally until it gets a reset, so Init can finish before the fault shows.
    stuck.stuckBusy = sim::kStuckOnReset;
    Replace(3, stuck);
    Init();
    EXPECT_EQ(alg->ResetDie(), 0);
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.Failures()[0].mask, 0x8);
    EXPECT_EQ(host.Failures()[0].address, 0u);
    EXPECT_EQ(host.ActiveMask(), 0x7);

    // The last socket stuck: the reset fails and chip enable stays low.
    host.SetSocketsInJob(0x8);
    Replace(3, stuck);
    EXPECT_EQ(alg->ResetDie(), 1);
    EXPECT_EQ(board.Fpga().PinLevel(kCE), 0u);
    // The previous failure took the socket out of the job, so it is put back with a new device
    // before ResetDevice is tried.
    host.SetSocketsInJob(0x8);
    Replace(3, stuck);
    EXPECT_EQ(alg->ResetDevice(), 1);
}

class StdNandTwoDieTest : public StdNandAccessTest {
protected:
    // The base SetUp must come first, as it prepares the board whose devices are replaced here. A
    // test that needs faults replaces them once more before its Init.
    void SetUp() override {
        StdNandAccessTest::SetUp();
        for (u32 s = 0; s < 4; ++s) Replace(s, {}, sim::NandDescription::TestTwoDieOtp(sim::NandTiming::Fast()));
        parms.algFlags = 1u << 8 | SUBTRACT_STARTBLK;
    }
    NandDieInfo dies[2] = {{0xB3, kCE, 0, 4095, {}}, {0xB4, kCEDie1, 4096, 8191, {}}};
};

TEST_F(StdNandTwoDieTest, ResetDeviceResetsEveryDieInTurn) {
    sim::NandFaults failing;
    failing.programFailures.push_back({10, 0, 0, 0});
    // Faults are given in block numbers of the whole device: 4106 is 4096 + 10, that is block 10
    // of die 1. Both dies thus end up with a failed program at the same block number within the
    // die.
    failing.programFailures.push_back({4106, 0, 0, 0});
    for (u32 s = 0; s < 4; ++s) Replace(s, failing, sim::NandDescription::TestTwoDieOtp(sim::NandTiming::Fast()));
    Init(dies);
    std::vector<u8> data = PagePattern(10, 1056);
    // Die 1 goes first so that die 0 is the selected one when the reset starts, as the check of
    // m_pinCE after the loop confirms.
    for (u32 blk : {4106u, 10u}) {
        u32 dieBlk[4], dieIdx[4];
        alg->BlockNumTranslate(blk, nullptr, dieBlk, dieIdx);
        EXPECT_EQ(dieBlk[0], 10u);
        ASSERT_TRUE(alg->SwitchToDie(dieIdx[0], nullptr));
        // The pin is taken from m_pinCE, which SwitchToDie has just moved to the chosen die; a
        // fixed pin would select the wrong die in one of the passes.
        alg->m_nand_api_p->PinSet(alg->m_pinCE, PIN_LOW);
        ProgramPage(blk, dieBlk, 0, data);
        for (u16 st : StatusOfSockets()) EXPECT_EQ(st & 0x41, 0x41);
    }
    EXPECT_EQ(alg->m_pinCE, kCE);

    const size_t ev = host.PinEvents().size();
    EXPECT_EQ(alg->ResetDevice(), 0);
    EXPECT_EQ(Joined(CeLevelsSince(ev)), Joined({"8:H", "8:L", "8:H", "8:L", "8:H",        // die 0
                                                 "8:H", "15:L", "15:H", "15:L", "15:H",    // die 1
                                                 "15:H", "8:L", "8:H"}));                  // back at die 0
    EXPECT_EQ(alg->m_pinCE, kCE);
    // The device ID in parms follows the selected die, so it must be back at that of die 0 after
    // the reset has visited both.
    EXPECT_EQ(parms.deviceId, 0xB3);
    for (u32 die : {1u, 0u}) {
        ASSERT_TRUE(alg->SwitchToDie(die, nullptr));
        for (u16 st : StatusOfSockets()) EXPECT_EQ(st & 0x41, 0x40) << "die " << die;
    }
    EXPECT_EQ(alg->ResetDevice(), 0);
    EXPECT_TRUE(host.Failures().empty());
}

TEST_F(StdNandTwoDieTest, SwitchToDieSelectsTheDieAndTheSocketsWhoseBlockIsOnIt) {
    Init(dies);
    // One die index per socket: sockets 0 and 3 have their block on die 0, sockets 1 and 2 on die
    // 1. Selecting die 1 therefore leaves 0b0110 active and records 0b1001 as set aside.
    u32 mixed[4] = {0, 1, 1, 0};
    u32 die0[4] = {0, 0, 0, 0};
    EXPECT_TRUE(alg->CheckDieExist(1, mixed));
    EXPECT_FALSE(alg->CheckDieExist(1, die0));
    EXPECT_TRUE(alg->CheckDieExist(1, nullptr));

    ASSERT_TRUE(alg->SwitchToDie(1, mixed));
    EXPECT_EQ(host.ActiveMask(), 0b0110);
    EXPECT_EQ(alg->m_DisabledDutMask, 0b1001u);
    EXPECT_EQ(alg->m_pinCE, kCEDie1);
    EXPECT_EQ(board.Fpga().PinLevel(kCEDie1), 0u);
    EXPECT_EQ(board.Fpga().PinLevel(kCE), 1u);
    EXPECT_EQ(parms.deviceId, 0xB4);

    // Sockets 1 and 2 leave and 0 and 3 return in one call, so SwitchToDie must bring back what it
    // set aside earlier before it applies the new selection.
    ASSERT_TRUE(alg->SwitchToDie(0, mixed));
    EXPECT_EQ(host.ActiveMask(), 0b1001);
    EXPECT_EQ(parms.deviceId, 0xB3);
    EXPECT_EQ(board.Fpga().PinLevel(kCEDie1), 1u);

    EXPECT_FALSE(alg->SwitchToDie(1, die0));  // no socket has its block there
    EXPECT_FALSE(alg->SwitchToDie(2, nullptr));  // the device has no third die
    ASSERT_TRUE(alg->SwitchToDie(0, nullptr));
    EXPECT_EQ(host.ActiveMask(), 0xF);
    EXPECT_EQ(alg->m_DisabledDutMask, 0u);
}

TEST_F(StdNandAccessTest, OneDieSelectionTouchesNeitherPinsNorSockets) {
    Init();
    u32 die0[4] = {0, 0, 0, 0};
    const size_t ev = host.PinEvents().size();
    EXPECT_TRUE(alg->SwitchToDie(0, die0));
    EXPECT_TRUE(alg->SwitchToDie(0, nullptr));
    // On a one-die device the die number does not decide: die 3 is accepted because the sockets do
    // have a block. Only a block that no socket has is refused, as the test with kNoDie shows.
    EXPECT_TRUE(alg->CheckDieExist(3, die0));
    EXPECT_EQ(host.PinEvents().size(), ev);
    EXPECT_EQ(host.ActiveMask(), 0xF);
}

TEST_F(StdNandAccessTest, SocketSelectionHelpers) {
    Init();
    EXPECT_TRUE(alg->SetDutsState(0b0011));
    EXPECT_EQ(host.ActiveMask(), 0b0011);
    EXPECT_FALSE(board.SocketEnabled(2));
    // Sockets taken out are remembered in m_DisabledDutMask, from which a later SetDutsState knows
    // which ones it may put back.
    EXPECT_EQ(alg->m_DisabledDutMask, 0b1100u);
    // The result says whether a socket is left on the bus, so an empty selection gives false.
    EXPECT_FALSE(alg->SetDutsState(0));
    EXPECT_EQ(host.ActiveMask(), 0);
    EXPECT_TRUE(alg->SetDutsState(0xFF));
    EXPECT_EQ(host.ActiveMask(), 0xF);
    EXPECT_EQ(alg->m_DisabledDutMask, 0u);

    // A socket that failed while set aside, or that never was in the job, is not put back.
    host.SetSocketsInJob(0b0111);
    EXPECT_TRUE(alg->SetDutsState(0b0101));
    // Socket 2 fails while it is in the bus but socket 1 is set aside. Asking for all sockets then
    // restores socket 1 only: 2 has failed and 3 was not in the job, which gives 0b0011.
    host.SktFailReport(AlgorithmTypes::READ, 0x4, 0, 1);
    EXPECT_TRUE(alg->SetDutsState(0xFF));
    EXPECT_EQ(host.ActiveMask(), 0b0011);
    EXPECT_EQ(alg->m_DisabledDutMask, 0u);

    // Taking all but one out and back, without the die-selection record.
    bool disabled[4];
    // The array records only the sockets this call took out itself. Socket 0 was active and is
    // marked; 2 and 3 were already out and are not. EnableDutsExcept needs the same array to put
    // back socket 0 and nothing more.
    alg->DisableAllDutsExcept(1, disabled);
    EXPECT_EQ((std::array<bool, 4>{disabled[0], disabled[1], disabled[2], disabled[3]}),
              (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(host.ActiveMask(), 0b0010);
    EXPECT_EQ(alg->m_DisabledDutMask, 0u);
    alg->EnableDutsExcept(1, disabled);
    EXPECT_EQ(host.ActiveMask(), 0b0011);

    // Words 1 to 4 map to themselves, and any other value to 0.
    const u16 words[] = {0, 1, 2, 3, 4, 5, 0xFFFF};
    const u8 enums[] = {0, 1, 2, 3, 4, 0, 0};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(alg->GetSocketEnumFromWord(words[i]), enums[i]);
}

TEST_F(StdNandAccessTest, SocketChangeCanPutAnFFOnTheBus) {
    parms.resetFlags = RST_FF_ON_SOCKET_CHANGE;
    Init();
    const u64 writes = GangWrites();
    EXPECT_TRUE(alg->SetDutsState(0b0001));
    EXPECT_EQ(GangWrites() - writes, 1u);
    expectCleanBus = false;  // the devices see a data cycle outside a program
}

TEST_F(StdNandAccessTest, DutsValueIsWhatEachSocketDroveLast) {
    sim::NandFaults otherId;
    otherId.idBytes = std::vector<u8>{0xEC, 0xD3};
    Replace(1, otherId);
    Init();
    alg->m_nand_api_p->PinSet(kCE, PIN_LOW);
    alg->CommandCycle(0x90);
    alg->m_nand_api_p->SetALE(true);
    HwWrite16(host.GangSktPortAddrGet(), 0);
    alg->m_nand_api_p->SetALE(false);
    (void)HwRead16(host.GangSktPortAddrGet());
    u16 out[4];
    alg->GetDutsValue(out);
    EXPECT_EQ((std::array<u16, 4>{out[0], out[1], out[2], out[3]}), (std::array<u16, 4>{0xAD, 0xEC, 0xAD, 0xAD}));
    EXPECT_EQ(alg->ResetDie(), 0);
}

TEST_F(StdNandAccessTest, MisCompareReportsFailingSocketsUntilNoneIsLeft) {
    Init();
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::VERIFY, 0, 0x1234, 0xBEEF), 0);
    EXPECT_TRUE(host.Failures().empty());
    EXPECT_TRUE(alg->SetDutsState(0b0111));
    // With no flags set the result depends on the sockets set aside: 0 while all four are active,
    // 1 while socket 3 is out.
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::VERIFY, 0, 0x1234, 0xBEEF), 1);
    EXPECT_TRUE(alg->SetDutsState(0xFF));

    EXPECT_NE(alg->MisCompare(AlgorithmTypes::VERIFY, 0x2, 0x1234, 0xBEEF), 0);
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(host.Failures()[0].address, 0x1234u);
    EXPECT_EQ(host.Failures()[0].data, 0xBEEF);
    // The flags accumulate to the full mask: 0x2, then 0x9, then 0x4. The result stays non-zero
    // while a socket remains, and the call that fails the last one returns 0.
    EXPECT_NE(alg->MisCompare(AlgorithmTypes::ERASE, 0x9, 2u << 12, 0xC0), 0);
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::ERASE, 0x4, 3u << 12, 0xC0), 0);
    EXPECT_EQ(host.FailedMask(), 0xF);
}

TEST_F(StdNandAccessTest, SequencerTimeOutBitsFailTheirOwnSocket) {
    Init();
    // Bit 4+i of a sequencer result is socket i's time-out.
    EXPECT_NE(alg->MisCompare(AlgorithmTypes::PROGRAM, 0x40, 7u << 12, 0xC0), 0);
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].mask, 0x4);
    EXPECT_EQ(host.FailedMask(), 0x4);
    // Bits 0 and 4 both stand for socket 0, a miscompare and a time-out. They are folded into the
    // single mask 0x1.
    EXPECT_NE(alg->MisCompare(AlgorithmTypes::VERIFY, 0x11, 8u << 12, 0), 0);
    EXPECT_EQ(host.Failures()[1].mask, 0x1);
    EXPECT_EQ(host.FailedMask(), 0x5);
}

TEST_F(StdNandAccessTest, SetAsideSocketsKeepAnOperationGoingOnlyWhileOneCanComeBack) {
    Init();
    host.SetSocketsInJob(0b0011);
    u32 dieBlk[4] = {5, 5, 5, 5};
    // Socket 1 is set aside for a page, and fails meanwhile (a scheme reports it).
    EXPECT_TRUE(alg->SetDutsState(0b0001));
    host.SktFailReport(AlgorithmTypes::READ, 0x2, 0, 1);
    // Socket 0 fails its page: the host has none left, but the page goes on.
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::PROGRAM, 0x1, 5u << 12 | 3, 0xC0), 1);
    alg->SetDutsState(0xFF);
    EXPECT_EQ(host.ActiveMask(), 0);
    // Once the sockets are back, the next addressing ends the operation.
    EXPECT_EQ(alg->BlkAddSet(0x80, false, 5, dieBlk, 4, parms.progPollMax, false), 1);
}

// A host that answers how many sockets are still on the bus, set-aside ones not counted.
class EnabledCountHost : public sim::SimHost {
public:
    u8 SktFailReport(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data) override {
        // The base class records the failure first, so that the sockets named in the mask are no
        // longer active when the rest are counted.
        sim::SimHost::SktFailReport(op, mask, address, data);
        return static_cast<u8>(__builtin_popcount(ActiveMask()));
    }
};

TEST_F(StdNandAccessTest, SetAsideSocketsThatComeBackCarryTheOperationOn) {
    EnabledCountHost h;
    // The algorithm is created by hand instead of through Init because it must talk to this host,
    // which takes the board link over from the fixture's host.
    h.AttachBoard(&link);
    h.SetFeature("Bad block handling type", StdNandTestScheme::kId);
    alg = StdNandProbe::Create(&parms, &params, nullptr);
    ASSERT_NE(alg, nullptr);
    alg->ProgApiPtrSet(&h);
    alg->Initialize();
    alg->m_nand_api_p->PinSet(kCE, PIN_LOW);

    EXPECT_TRUE(alg->SetDutsState(0b0001));
    // Socket 0 was the only active one, so the host answers 0. Sockets 1 to 3 are merely set
    // aside, and MisCompare returns 1 to keep the operation going.
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::PROGRAM, 0x1, 5u << 12 | 3, 0xC0), 1);
    alg->SetDutsState(0xFF);
    EXPECT_EQ(h.ActiveMask(), 0b1110);
    u32 dieBlk[4] = {5, 5, 5, 5};
    std::vector<u8> data = PagePattern(5, 1056);
    ASSERT_EQ(alg->BlkAddSet(0x80, false, 5, dieBlk, 4, parms.progPollMax, false), 0);
    alg->PageProgramGang(data.data(), 1056);
    alg->CommandCycle(0x10);
    EXPECT_EQ(alg->ProgStatusCheck(), RES_OK);
    for (u32 s = 1; s < 4; ++s) EXPECT_EQ(Dev(s).ReadPageRaw(5, 4), data) << "socket " << s;
    EXPECT_TRUE(Dev(0).ProgrammedBlocks().empty());

    // The algorithm has to go before its host does, and only then can the host's allocations be
    // counted as zero.
    Destroy();
    EXPECT_EQ(h.OutstandingAllocations(), 0u);
    h.AttachBoard(nullptr);
    host.AttachBoard(&link);
    // ProgApiPtrSet had registered the local host, which dies at the end of this test. The
    // registration must go back to the fixture's host, or later code would use a dangling pointer.
    LM_Phapi::LMRegisterAPI(&host);
}

TEST_F(StdNandAccessTest, PageProgramDutProgramsOneSocketAndPutsTheOthersBack) {
    Init();
    host.SktFailReport(AlgorithmTypes::READ, 0x1, 0, 1);  // socket 0 has left the job
    u32 dieBlk[4] = {3, 3, 3, 3};
    std::vector<u8> data = PagePattern(3, 1056);
    const size_t ev = host.PinEvents().size();
    // Socket 2 is programmed alone. The others are taken off the bus for the page and put back,
    // except socket 0, which has already failed, so the mask ends at 0b1110.
    EXPECT_EQ(alg->PageProgramDut(2, 3, dieBlk, 5, data.data(), 1056), 0);
    EXPECT_EQ(Dev(2).ReadPageRaw(3, 5), data);
    for (u32 s : {0u, 1u, 3u}) EXPECT_TRUE(Dev(s).ProgrammedBlocks().empty()) << "socket " << s;
    EXPECT_EQ(host.ActiveMask(), 0b1110);
    EXPECT_EQ(Joined(CeLevelsSince(ev)), Joined({"8:H", "8:H", "8:L", "8:H", "8:L"}));

    // An abort before the data leaves the page unprogrammed.
    host.AbortAtCall(host.SysEventCalls() + 1);
    EXPECT_EQ(alg->PageProgramDut(1, 3, dieBlk, 6, data.data(), 1056), RES_ABORT);
    EXPECT_EQ(Dev(1).ProgramCount(3, 6), 0u);
    EXPECT_EQ(host.ActiveMask(), 0b1110);
    host.AbortAtCall(0);
    // The aborted program was addressed but not confirmed, so the devices are reset to leave that
    // state.
    EXPECT_EQ(alg->ResetDie(), 0);
}

TEST_F(StdNandAccessTest, PageProgramDutOnALateLastSocketReportsTheAddressing) {
    sim::NandFaults stuck;
    stuck.stuckBusy = sim::kStuckAtPowerOn;
    Replace(2, stuck);
    // With socket 2 alone in the job, its time-out leaves nobody to program. The result must name
    // the addressing and not a failed program, and the failure carries the address 3 << 12 | 5.
    host.SetSocketsInJob(0x4);
    Init();
    u32 dieBlk[4] = {3, 3, 3, 3};
    std::vector<u8> data = PagePattern(3, 1056);
    EXPECT_EQ(alg->PageProgramDut(2, 3, dieBlk, 5, data.data(), 1056), RES_ADDR_TIMEOUT);
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.Failures()[0].address, 3u << 12 | 5);
}

TEST_F(StdNandAccessTest, EightBitPagesGoOutByteByByteWithInterruptsMaskedOnRequest) {
    sim::NandDescription desc = sim::NandDescription::ThisDevice(sim::NandTiming::Fast());
    desc.busWidth = 8;
    // On an 8-bit bus a word is one byte, so the page is 2048 + 64 = 2112 units long and
    // PageProgramGang is given that count, where the 16-bit tests give 1056.
    desc.mainWords = 2048;
    desc.spareWords = 64;
    for (u32 s = 0; s < 4; ++s) Replace(s, {}, desc);
    parms.dataWidth = 8;
    params.mainWords = 2048;
    params.spareWords = 64;
    std::vector<u8> data(2112);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + 1);
    for (u32 busFlags : {0x1u, 0x11u}) {
        SCOPED_TRACE(busFlags);
        parms.busFlags = busFlags;
        Init();
        // Using the flags as the block number gives the two passes different blocks, 1 and 17, so
        // the second does not program over the first.
        const u32 blk = busFlags;
        u32 dieBlk[4] = {blk, blk, blk, blk};
        const u32 irq = board.Cpu().ExtIrqMaskCount();
        ASSERT_EQ(alg->BlkAddSet(0x80, false, blk, dieBlk, 0, parms.progPollMax, false), 0);
        alg->PageProgramGang(data.data(), 2112);
        // Flag 0x10 masks the external interrupts once around the whole page, not once per byte.
        EXPECT_EQ(board.Cpu().ExtIrqMaskCount() - irq, busFlags & 0x10 ? 1u : 0u);
        EXPECT_EQ(board.Cpu().ExtIrqOutstanding(), 0u);
        alg->CommandCycle(0x10);
        EXPECT_EQ(alg->ProgStatusCheck(), RES_OK);
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Dev(s).ReadPageRaw(blk, 0), data) << "socket " << s;
        Destroy();
    }
}

TEST_F(StdNandAccessTest, ResetBeforeInitializeIsRefusedThroughTheHost) {
    // Create builds the object without running Initialize, the one state in which ResetDevice must
    // answer with a host error instead of touching the bus.
    Create();
    const ProgApiError e = testsupport::ExpectHostError([&] { alg->ResetDevice(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_INTERNAL);
    EXPECT_EQ(e.Text(), "StdNand::Initialize has not run");
    EXPECT_EQ(e.File(), "..\\StdNand");
}

TEST_F(StdNandAccessTest, ReportAddressAndCacheFlushRanges) {
    Init();
    // The page takes the low 12 bits and the block the bits above, so the last page of the device
    // gives 0x1FFF03F.
    EXPECT_EQ(alg->DeviceAddrCompute(8191, 63), (8191u << 12) | 63);
    EXPECT_EQ(alg->DeviceAddrCompute(5, 3), 0x5003u);
    EXPECT_EQ(alg->DeviceAddrCompute(0, 0), 0u);

    struct Case {
        u32 pvr;
        u32 addr, len;
        u32 flushes, bytes;
    };
    // The range is widened to whole cache lines. From 0x1008, 0x20 bytes reach 0x1027: with
    // 16-byte lines that touches 0x1000, 0x1010 and 0x1020, three flushes or 48 bytes, and with
    // 32-byte lines two flushes or 64 bytes. A length of 0 flushes nothing, and a range whose end
    // wraps past zero must still stop after two lines.
    const Case cases[] = {
        {0x00500000, 0x1008, 0x20, 3, 48},      // 16-byte lines
        {0x00200000, 0x1000, 0x10, 1, 16},
        {0x00800000, 0x1008, 0x20, 2, 64},      // 32-byte lines
        {0x00800000, 0x1000, 0, 0, 0},
        {0x00800000, 0xFFFFFFF0, 0x20, 2, 64},  // at the top of the address range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        // The processor version decides the line size, so it is set before each call, and the
        // flush has to look it up anew every time.
        board.Cpu().SetPvr(c.pvr);
        const u32 flushes = board.Cpu().CacheFlushCount();
        const u64 bytes = board.Cpu().CacheFlushBytes();
        alg->_FLUSH_CACHE(c.addr, c.len);
        EXPECT_EQ(board.Cpu().CacheFlushCount() - flushes, c.flushes);
        EXPECT_EQ(board.Cpu().CacheFlushBytes() - bytes, c.bytes);
    }
}

}  // namespace
