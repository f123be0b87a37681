/*
 * Runs the static platform layer against a simulated board: detection of the board type, wait
 * states, socket selection, scope and oscillator control, and error reports. The host is
 * registered in SetUp, before a call can report to it. Several members run Initialize themselves
 * on first use, with m_initialized recording that it succeeded, whereas a direct call to
 * Initialize detects the board anew. The line numbers expected in reports are values handed to the
 * host, not lines of this file.
 */
#include <gtest/gtest.h>

#include "hwaccess.h"
#include "sim/board/Board.h"
#include "support/ModuleTest.h"

using testsupport::ExpectHostError;

namespace {

class LmPhapiTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        RegisterHost();
    }
    sim::Board board;
    // Declared after board, so it is destroyed first and never refers to a board that is gone.
    sim::Board::Installation installed{board};
};

TEST_F(LmPhapiTest, DetectsTheBoardFromTheChipSelects) {
    const struct {
        sim::BoardType type;
        u32 ws;
        int expectType;
    } cases[] = {{sim::BoardType::FpgaOnCs3, 3, 1}, {sim::BoardType::FpgaOnCs0, 11, 2}};
    for (const auto& c : cases) {
        LM_Phapi::m_initialized = false;
        board.Cpu().PresetBoardType(c.type, c.ws);
        LM_Phapi::Initialize();
        EXPECT_TRUE(LM_Phapi::m_initialized);
        EXPECT_EQ(theLM_Phapi.m_BoardType, c.expectType);
        EXPECT_EQ(theLM_Phapi.m_WaitStates, static_cast<int>(c.ws));
        // The scope register address is derived: the upper 16 bits of the DUT select address with
        // the offset 0xC.
        EXPECT_EQ(theLM_Phapi.m_REG_SCOPE, (theLM_Phapi.m_REG_DUT_SEL & 0xFFFF0000u) | 0xCu);
        EXPECT_EQ(theLM_Phapi.m_GangSktPort, host.GangSktPortAddrGet());
    }
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(LmPhapiTest, UndeterminedBoardIsReportedAndSetUpRunsAgainNextTime) {
    board.Cpu().PresetBoardType(sim::BoardType::Undetermined);
    const ProgApiError e = ExpectHostError([] { LM_Phapi::Initialize(); });
    EXPECT_EQ(e.Code(), ERR_BOARD_TYPE);
    EXPECT_EQ(e.Line(), 232);
    EXPECT_EQ(e.File(), "..\\LM_Phapi");
    EXPECT_EQ(e.Text(), "unable to determine Controller Board type");
    // The flag must stay false after a failure. Otherwise later calls would work with a board type
    // that was not determined.
    EXPECT_FALSE(LM_Phapi::m_initialized);
    // The free mask query sets the platform up first and so reports the board again.
    EXPECT_EQ(ExpectHostError([] { ActiveDUTMaskGet(); }).Code(), ERR_BOARD_TYPE);
    board.Cpu().PresetBoardType(sim::BoardType::FpgaOnCs3);
    board.Fpga().SetDutSel(0xA123);
    // The mask comes from the top four bits of the register: 0xA123 gives 0xA, and the digits 123
    // play no part.
    EXPECT_EQ(ActiveDUTMaskGet(), 0xA) << "socket indexes 1 and 3";
    EXPECT_TRUE(LM_Phapi::m_initialized);
}

TEST_F(LmPhapiTest, DebugMessagesFeatureSetsTheFlag) {
    const struct {
        bool present;
        u32 value;
        bool flag;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, 5, true}};
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value shows whether Initialize wrote the
        // flag. When the feature is absent, the flag starts true and has to stay true.
        theLM_Phapi.m_bDebugToEvtLog = !c.flag;
        if (c.present)
            host.SetFeature("Debug Messages in Eventlog", c.value);
        else
            host.ClearFeature("Debug Messages in Eventlog");
        LM_Phapi::Initialize();
        if (c.present) EXPECT_EQ(theLM_Phapi.m_bDebugToEvtLog, c.flag) << c.value;
        else EXPECT_EQ(theLM_Phapi.m_bDebugToEvtLog, !c.flag) << "absent: left as it was";
    }
}

TEST_F(LmPhapiTest, SetFPGAAccessWSWritesTheScyFieldOfTheFpgaChipSelect) {
    board.Cpu().PresetBoardType(sim::BoardType::FpgaOnCs3, 8, /*orPatchBit=*/true);
    LM_Phapi::SetFPGAAccessWS(-1);  // the stored wait states, 8
    EXPECT_EQ(sim::Cpu850::Scy(board.Cpu().Or3()), 8u);
    // Bit 0x8000 must be clear after the call, which also traces that it patched the setup.
    EXPECT_EQ(board.Cpu().Or3() & 0x8000u, 0u);
    EXPECT_TRUE(sim::DebugChannel::Contains("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"));
    LM_Phapi::SetFPGAAccessWS(2);
    EXPECT_EQ(sim::Cpu850::Scy(board.Cpu().Or3()), 2u);

    // The SCY field has four bits, so 15 is the largest value it can hold and 16 is refused.
    const ProgApiError e = ExpectHostError([] { LM_Phapi::SetFPGAAccessWS(16); });
    EXPECT_EQ(e.Code(), ERR_PARAM_RANGE);
    EXPECT_EQ(e.Line(), 283);
    theLM_Phapi.m_WaitStates = 20;
    // An unusable stored value is caught by a check of its own, which is why the reported line
    // differs from that of a bad argument.
    EXPECT_EQ(ExpectHostError([] { LM_Phapi::SetFPGAAccessWS(-1); }).Line(), 305);

    board.Cpu().PresetBoardType(sim::BoardType::FpgaOnCs0, 4);
    // The board type is remembered, so it has to be detected again before the write can go to OR0
    // instead of OR3.
    LM_Phapi::Initialize();
    LM_Phapi::SetFPGAAccessWS(7);
    EXPECT_EQ(sim::Cpu850::Scy(board.Cpu().Or0()), 7u);

    theLM_Phapi.m_BoardType = 0;
    const ProgApiError u = ExpectHostError([] { LM_Phapi::SetFPGAAccessWS(3); });
    EXPECT_EQ(u.Line(), 276);
    EXPECT_EQ(u.Text(), "unknown Controller Board type");
}

TEST_F(LmPhapiTest, RegisterMembersSetUpThePlatformThemselves) {
    // Legacy mode can be asked for before anything else touched the platform.
    LM_Phapi::SetNandLegacyMode(true);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffNandMode) & 0x10u, 0x10u);
    LM_Phapi::SetNandLegacyMode(false);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffNandMode) & 0x10u, 0u);

    LM_Phapi::SetSingleSktMode(3);
    u16 dut = 0, socket = 0;
    EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 3);
    EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
    // DUT 3 is bit 2 of the mask. Sockets count the other way round, so bit 2 becomes bit 1, which
    // is socket 2.
    EXPECT_EQ(socket, 2);
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet() & 0x4, 0x4);
    EXPECT_EQ(ExpectHostError([] { LM_Phapi::SetSingleSktMode(5); }).Line(), 387);
    LM_Phapi::SetGangSktMode(0x9);
    // With the mask 0x9 two DUTs are active, so there is no single one to read from and the getter
    // returns false.
    EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x9);
    EXPECT_EQ(LM_Phapi::ActiveSocketMaskGet(), 0x9) << "bits reversed: 0 -> 3, 3 -> 0";
    LM_Phapi::SetGangSktMode(0x1);
    // 0x9 reads the same in both directions; 0x1 becoming 0x8 is what shows the reversal.
    EXPECT_EQ(ActiveSocketMaskGet(), 0x8);
    // The mask has one bit for each of four sockets, so 15 is the largest valid value.
    EXPECT_EQ(ExpectHostError([] { LM_Phapi::SetGangSktMode(16); }).Line(), 423);

    LM_Phapi::ScopePinSet(true);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffScope) & 0x80u, 0x80u);
    LM_Phapi::OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x21));
    EXPECT_EQ((board.Fpga().Peek(sim::kOffOsc) >> 16) & 0xFFu, 0x21u);
    // Bit 31 works inverted: it is clear while the oscillator is on and set when it is off. The
    // frequency code goes to bits 16 to 23 of the oscillator register.
    EXPECT_EQ(board.Fpga().Peek(sim::kOffPinCtrl) & 0x80000000u, 0u);
    LM_Phapi::OSC_Control_A31(false, static_cast<AlgorithmTypes::OSC_FREQ_E>(0));
    EXPECT_EQ(board.Fpga().Peek(sim::kOffPinCtrl) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(LM_Phapi::FPGAVerGet(), board.Fpga().Version());
    EXPECT_TRUE(board.Violations().empty());
}

TEST_F(LmPhapiTest, AssertionReportsReachTheHost) {
    const ProgApiError e = ExpectHostError([] { ExcErrorMsg(ERR_ASSERT, 77, "unit", "broken"); });
    EXPECT_EQ(e.Code(), ERR_ASSERT);
    EXPECT_EQ(e.Line(), 77);
    EXPECT_EQ(e.Text(), "broken");
    LM_Phapi::m_flashapi_p = nullptr;
    // Without a host the report is traced and the call returns. A null text also drops the colon
    // that otherwise follows the line number.
    LM_Phapi::ExceptionThrow(ERR_ASSERT, 9, "unit", nullptr);
    EXPECT_TRUE(sim::DebugChannel::Contains("Error at unit line 9\n"));
}

}  // namespace
