// The NAND hardware API on the simulated board: FPGA identification, pins, address and data
// cycles to four sockets, and the comparator with per-socket flags and bit-error counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byteorder.h"
#include "module/platform/test_nandapi_fixture.h"
#include "sim/nand/NandFaults.h"

namespace {

using namespace nandapitest;

// ---- FPGA identification -----------------------------------------------------------------------

struct VersionCase {
    // Both numbers are put into the simulated FPGA before the object is created, and Initialize
    // has to store them unchanged.
    u16 version;
    u8 revision;
    u32 errorCode;  // 0: Initialize succeeds
    u16 errorLine;
    const char* errorText;
    const char* logLine;  // the line after the version line; null: none
    // What SpeedUpInstalled answers. It stays false for 0xF110 at revision 2, although the log
    // line already names the accelerated kind, because Initialize gives up on that revision.
    bool accelerated;
    // Depends on the revision as well: in the table 0xF110 has it at revision 6 but not at 3.
    bool dutSpecificCE;
};

class NandApiVersionTest : public NandApiTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NandApiVersionTest, VersionAndRevisionDecideTheFpgaKind) {
    const VersionCase& c = GetParam();
    board.Fpga().SetVersion(c.version, c.revision);
    api = NANDHardwareAPI::CreateObj();
    ASSERT_NE(api, nullptr);
    if (c.errorCode) {
        ExpectReport([&] { api->Initialize(&host, false); }, c.errorCode, c.errorLine, c.errorText);
    } else {
        EXPECT_EQ(api->Initialize(&host, false), 0);
    }
    char first[80];
    std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
    // The version line is expected in the failing cases too, so Initialize logs and stores version
    // and revision before it judges them.
    std::vector<std::string> expected{first};
    if (c.logLine) expected.push_back(c.logLine);
    EXPECT_EQ(host.EventLog(), expected);
    EXPECT_EQ(api->m_FPGAVersion, c.version);
    EXPECT_EQ(api->m_FPGARevision, c.revision);
    EXPECT_EQ(api->SpeedUpInstalled(), c.accelerated);
    EXPECT_EQ(api->IsDUTSpecificCESupported(), c.dutSpecificCE);
}

// Neighbouring values mark the limits: standard version 7 is refused and 8 accepted, accelerated
// revision 2 is refused and 3 accepted. 0xF200 matches none of the kinds, which is no error: it
// gets no second log line and neither feature.
INSTANTIATE_TEST_SUITE_P(
    Matrix, NandApiVersionTest,
    ::testing::Values(
        VersionCase{0x0010, 1, 0, 0, nullptr, "Using standard FPGA (0x10)\n", false, false},
        VersionCase{0x0008, 0, 0, 0, nullptr, "Using standard FPGA (0x8)\n", false, false},
        VersionCase{0x0123, 7, 0, 0, nullptr, "Using standard FPGA (0x123)\n", false, false},
        VersionCase{0x0007, 1, ERR_ALGO_JOB, 189, "wrong FPGA version",
                    "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false, false},
        VersionCase{0xF019, 1, 0, 0, nullptr, "Using Nandx16 TSOP FPGA (0xF019)\n", false, false},
        VersionCase{0xF110, 2, ERR_ASSERT, 218, "obsolete FPGA revision 0x2",
                    "Using Nand accelerated FPGA (0xF110; revision 2)\n", false, false},
        VersionCase{0xF110, 3, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF110; revision 3)\n", true, false},
        VersionCase{0xF111, 5, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF111; revision 5)\n", true, true},
        VersionCase{0xF110, 6, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF110; revision 6)\n", true, true},
        VersionCase{0xF200, 9, 0, 0, nullptr, nullptr, false, false}));

TEST_F(NandApiTest, WithoutAHostInitializeFailsAndTheObjectGoesAwayQuietly) {
    api = NANDHardwareAPI::CreateObj();
    ASSERT_NE(api, nullptr);
    // The object lives in the aligned buffer, so creating it takes one block and DeleteObj must
    // give that block back.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    // This is the value held before Initialize has read the register.
    EXPECT_EQ(api->m_FPGAVersion, 12);
    EXPECT_EQ(api->m_GangSktPort, 0u);
    // With no host there is nobody to report to, so failure shows as the return value 1. The
    // legacy flag is stored even so.
    EXPECT_EQ(api->Initialize(nullptr, true), 1);
    EXPECT_TRUE(api->m_bLegacy);
    // Nothing was set up, so destroying it touches no register.
    const u64 ticks = board.Ticks();
    api->DeleteObj();
    api = nullptr;
    EXPECT_EQ(board.Ticks(), ticks);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

TEST_F(NandApiTest, InitializeTakesTheHostsAddresses) {
    Create();
    EXPECT_EQ(api->m_GangSktPort, host.GangSktPortAddrGet());
    EXPECT_EQ(api->m_SingleSktPort, host.SingleSktPortAddrGet());
    EXPECT_EQ(api->m_CmpDataReg, host.CmpDataRegAddrGet());
    EXPECT_EQ(api->m_REG_CTRL, host.HwRegAddrGet(HWREG_CTRL));
    for (u32 i = 0; i < 4; ++i) {
        // Relies on the register numbers for the four sockets following one another, both for
        // output and for input.
        EXPECT_EQ(api->m_REG_SKT_OUT[i], host.HwRegAddrGet(HWREG_SKT_OUT1 + i));
        EXPECT_EQ(api->m_REG_SKT_IN[i], host.HwRegAddrGet(HWREG_SKT_IN1 + i));
    }
    // These addresses are not taken from the host one by one. They lie at fixed offsets from the
    // 64 KB base of the control register, so clearing its low 16 bits gives b.
    const u32 b = host.HwRegAddrGet(HWREG_CTRL) & 0xFFFF0000u;
    EXPECT_EQ(api->SM_CONTROL_REG, b + 0x80);
    EXPECT_EQ(api->m_SM_START_ADDR_REG, b + 0x88);
    EXPECT_EQ(api->SM_BITERR_REG, b + 0xA4);
    EXPECT_EQ(api->SM_BRAM2, b + 0x14000);
}

// ---- Object lifecycle ----------------------------------------------------------------------

TEST_F(NandApiTest, DestroyingRestoresTheHardwareDefaults) {
    Create(0x0010, 1, true);
    api->InitPins(kCE, kLegacyWE, kLegacyOE, kLegacyALE, kLegacyCLE);
    const u32 found = sim::Cpu850::Scy(board.Cpu().Or3());
    // If the field were 3 already, the restored value could not be told from the one set below.
    ASSERT_NE(found, 3u);
    LM_Phapi::SetFPGAAccessWS(3);
    ASSERT_EQ(sim::Cpu850::Scy(board.Cpu().Or3()), 3u);
    // Both mode bits that InitPins sets on a legacy adapter must be there first, or finding them
    // clear after DeleteObj would prove nothing.
    ASSERT_EQ(board.Fpga().Peek(sim::kOffNandMode) & 0x0110, 0x0110u);
    api->DeleteObj();
    api = nullptr;
    EXPECT_EQ(board.Fpga().Peek(sim::kOffNandMode) & 0x0110, 0u);
    EXPECT_EQ(sim::Cpu850::Scy(board.Cpu().Or3()), found);  // what the platform set-up found
    EXPECT_EQ(link.HardwareDefaultsCount(), 1u);
    // The host is told as well, and this notice is the last pin event it sees.
    EXPECT_EQ(host.PinEvents().back().kind, sim::PinEvent::HW_DEFAULTS);
    EXPECT_EQ(host.PinEvents().back().a, 0u);
}

TEST_F(NandApiTest, DestroyingCompletesWhenRestoringTheDefaultsReportsAnError) {
    Create();
    // The platform layer has not been set up yet and now cannot find the FPGA's chip select.
    board.Cpu().PresetBoardType(sim::BoardType::Undetermined);
    // An exception leaving this call would fail the test. The error has to be kept inside, with
    // the host informed, the failure traced and the block still released.
    api->DeleteObj();
    api = nullptr;
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    ASSERT_TRUE(host.LastError().has_value());
    EXPECT_EQ(host.LastError()->code, ERR_BOARD_TYPE);
    EXPECT_TRUE(sim::DebugChannel::Contains("restoring the hardware defaults failed"));
}

// ---- Pins --------------------------------------------------------------------------------------

TEST(NandApiPins, AdxRegisterBitOfAPin) {
    // Pins 160 to 191 map to bits 0 to 31, so pin 177 gives 1 << 17 = 0x20000. Pins outside that
    // range give 0, which InitPins takes as unsupported for ALE and CLE.
    const std::pair<u32, u32> cases[] = {{159, 0}, {160, 1}, {177, 0x20000}, {188, 0x10000000},
                                         {191, 0x80000000u}, {192, 0}, {8, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetAdxRegValue(Pin(c.first)), c.second) << c.first;
}

struct PinCase {
    bool accelerated;
    u32 we, oe, ale, cle;
    // Expected results. The masks hold register bits as given by GetAdxRegValue, so pin 188
    // appears as 1 << 28.
    u32 ctrlBitMask, strobeFlags, aleMask, cleMask, pinRoute;
};

class NandApiPinSetUpTest : public NandApiTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(NandApiPinSetUpTest, PinsChooseTheControlBitsAndRouting) {
    const PinCase& c = GetParam();
    if (c.accelerated)
        Create(0xF110, 4);
    else
        Create();
    // Five strobe bits used by rows of the table start high, so the check that ALE and CLE end low
    // shows that InitPins clears them.
    board.Fpga().Poke(sim::kOffCtrl, (1u << 28) | (1u << 29) | (1u << 17) | (1u << 18) | (1u << 30));
    // Starting from all ones shows that routing bits left over from before are removed, not merely
    // added to.
    board.Fpga().Poke(sim::kOffSmPinRoute, 0xFFFFFFFFu);
    api->InitPins(kCE, Pin(c.we), Pin(c.oe), Pin(c.ale), Pin(c.cle));
    EXPECT_EQ(api->m_CtrlBitMask, c.ctrlBitMask);
    EXPECT_EQ(api->m_StrobeFlags, c.strobeFlags);
    EXPECT_EQ(api->m_ALEMask, c.aleMask);
    EXPECT_EQ(api->m_CLEMask, c.cleMask);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmPinRoute), c.pinRoute);
    EXPECT_EQ(board.Fpga().Ctrl() & (c.aleMask | c.cleMask), 0u);  // both strobes left low
    EXPECT_EQ(api->m_pinCE, kCE);
    EXPECT_EQ(api->m_pinWE, Pin(c.we));
    EXPECT_EQ(api->m_pinOE, Pin(c.oe));
    EXPECT_EQ(api->m_pinALE, Pin(c.ale));
    EXPECT_EQ(api->m_pinCLE, Pin(c.cle));
    using sim::PinEvent;
    const std::vector<PinEvent>& ev = host.PinEvents();
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].kind, PinEvent::SETUP_NOTIFY);
    EXPECT_EQ(ev[0].a, 16u);
    // ALE and CLE are set up first, with 0, then CE, WE and OE with 1. Event 0 is the notice, so
    // row k is compared with event k + 1.
    const u32 order[5][3] = {{c.ale, 1, 0}, {c.cle, 1, 0}, {kCE, 1, 1}, {c.we, 4, 1}, {c.oe, 4, 1}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(ev[k + 1].kind, PinEvent::MODE) << k;
        EXPECT_EQ(ev[k + 1].pin, order[k][0]) << k;
        EXPECT_EQ(ev[k + 1].a, order[k][1]) << k;
        EXPECT_EQ(ev[k + 1].b, order[k][2]) << k;
    }
}

// WE on 186 and OE on 187 are strobed through the control register and add bits 26 and 27 to
// m_CtrlBitMask. Where WE is another pin, flag 0x2 is set instead, and for OE flag 0x1; pins 10
// and 9 thus give mask 0 and flags 0x3. On the accelerated FPGA the mask also takes in ALE and
// CLE: 0x08000000 | 0x10000000 | 0x20000000 = 0x38000000.
INSTANTIATE_TEST_SUITE_P(
    Adapters, NandApiPinSetUpTest,
    ::testing::Values(
        // This adapter on a standard FPGA: ALE and CLE are plain control bits.
        PinCase{false, 6, 187, 188, 189, 0x08000000u, 0x2, 0x10000000u, 0x20000000u, 0x00400000u},
        PinCase{false, 186, 5, 170, 171, 0x04000000u, 0x1, 1u << 10, 1u << 11, 0},
        PinCase{false, 10, 9, 160, 191, 0, 0x3, 1u, 0x80000000u, 0},
        // The accelerated FPGA hands its ALE and CLE bits to the sequencer.
        PinCase{true, 6, 187, 188, 189, 0x38000000u, 0x2, 0x10000000u, 0x20000000u, 0x0E400000u},
        PinCase{true, 186, 9, 178, 177, 0x04060000u, 0x1, 0x00040000u, 0x00020000u, 0},
        PinCase{true, 6, 5, 190, 189, 0x60000000u, 0x3, 0x40000000u, 0x20000000u, 0x2C000000u}));

TEST_F(NandApiTest, StrobeRoutingKeepsTheOtherOscillatorBits) {
    Create();
    // The upper half 0xABCD becomes 0xA800 in the OE step and 0xA900 in the WE step; the lower
    // half 0x1234 is not touched.
    board.Fpga().Poke(sim::kOffOsc, 0xABCD1234u);
    api->InitPins(kCE, Pin(186), Pin(187), kALE, kCLE);
    // OE keeps bits 12-15 of the upper half and sets 0x0800; WE then keeps 10-15 and sets 0x0100.
    EXPECT_EQ(board.Fpga().Peek(sim::kOffOsc), 0xA9001234u);
}

struct PinErrorCase {
    bool accelerated;
    u32 we, oe, ale, cle;
    u16 line;
    const char* text;
};

class NandApiPinErrorTest : public NandApiTest, public ::testing::WithParamInterface<PinErrorCase> {};

// The standard FPGA refuses ALE on 159 and CLE on 192, which have no register bit. The accelerated
// one also refuses ALE on 189 and CLE on 188, though both have a bit. The reported line tells
// which check fired.
TEST_P(NandApiPinErrorTest, AnUnsupportedPinIsReported) {
    const PinErrorCase& c = GetParam();
    if (c.accelerated)
        Create(0xF111, 3);
    else
        Create();
    ExpectReport([&] { api->InitPins(kCE, Pin(c.we), Pin(c.oe), Pin(c.ale), Pin(c.cle)); }, ERR_NOT_SUPPORTED, c.line,
                 c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Pins, NandApiPinErrorTest,
    ::testing::Values(PinErrorCase{false, 6, 6, 188, 189, 528, "unsupported setting for OE pin"},
                      PinErrorCase{false, 187, 187, 188, 189, 548, "unsupported setting for WE pin"},
                      PinErrorCase{false, 6, 187, 159, 189, 558, "unsupported setting for ALE pin"},
                      PinErrorCase{false, 6, 187, 188, 192, 564, "unsupported setting for CLE pin"},
                      PinErrorCase{true, 6, 187, 189, 189, 590, "unsupported setting for ALE pin"},
                      PinErrorCase{true, 6, 187, 188, 188, 608, "unsupported setting for CLE pin"}));

TEST_F(NandApiTest, LegacyAdapterPinSetUp) {
    Create(0x0010, 1, true);
    // The start values are chosen to show changes in both directions: 0xC0 turns into 0x3F, so
    // bits 6 and 7 are cleared and bits 0 to 5 set, and 0xFF turns into 0xFC, so bits 0 and 1 are
    // cleared.
    board.Fpga().Poke(sim::kOffPinCtrl, 0x000000C0u);
    board.Fpga().Poke(sim::kOffPinCtrl2, 0x00FF);
    board.Fpga().Poke(sim::kOffCtrl, 0x30);
    api->InitPins(kCE, kLegacyWE, kLegacyOE, kLegacyALE, kLegacyCLE);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffNandMode), 0x0110u);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffPinCtrl), 0x3Fu);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffPinCtrl2), 0xFCu);
    EXPECT_EQ(api->m_CLEMask, 0x10u);
    EXPECT_EQ(api->m_ALEMask, 0x20u);
    // Covers the CLE bit 0x10 and the ALE bit 0x20 as well as bits 0x40 and 0x80.
    EXPECT_EQ(api->m_CtrlBitMask, 0xF0u);
    EXPECT_EQ(board.Fpga().Ctrl() & 0x30, 0u);
    // The legacy adapter's pins are fixed: no driver is configured.
    ASSERT_EQ(host.PinEvents().size(), 1u);
    EXPECT_EQ(host.PinEvents()[0].kind, sim::PinEvent::SETUP_NOTIFY);
}

TEST_F(NandApiTest, LegacyAdapterWithOtherPinsIsReportedAfterItsSettings) {
    Create(0x0010, 1, true);
    ExpectReport([&] { api->InitPins(kCE, kWE, kOE, kALE, kCLE); }, ERR_ASSERT, 503, nullptr);
    // The mode register and the masks are written before the pins are checked, so they keep the
    // legacy values after the report.
    EXPECT_EQ(board.Fpga().Peek(sim::kOffNandMode), 0x0110u);
    EXPECT_EQ(api->m_CLEMask, 0x10u);
}

TEST_F(NandApiTest, LegacyChipEnableGoesThroughTheControlRegister) {
    Create(0x0010, 1, true);
    api->InitPins(kCE, kLegacyWE, kLegacyOE, kLegacyALE, kLegacyCLE);
    // The host numbers sockets from 1 in the opposite direction, so index s here is its socket 4 -
    // s.
    host.SktStateSet(SKT_DISABLE, 4 - 2);  // socket 2 out: its chip enable stays high
    api->PinSet(kCE, PIN_HIGH);
    EXPECT_EQ(board.Fpga().Ctrl() & 0xF, 0xFu);
    api->PinSet(kCE, PIN_LOW);
    // Low clears the bits of the sockets still in the job, 0, 1 and 3. Bit 2 stays set, which
    // leaves 0x4.
    EXPECT_EQ(board.Fpga().Ctrl() & 0xF, 0x4u);
    // A level that is neither high nor low is reported.
    ExpectReport([&] { api->PinSet(kCE, static_cast<PIN_LEVEL_E>(2)); }, ERR_ALGO_JOB, 362, nullptr);
    // Other pins, and every pin of other adapters, are the host's.
    api->PinSet(kLegacyWE, PIN_LOW);
    EXPECT_EQ(host.PinEvents().back().kind, sim::PinEvent::LEVEL);
    EXPECT_EQ(host.PinEvents().back().pin, 166u);
    EXPECT_EQ(host.PinEvents().back().a, 0u);
}

TEST_F(NandApiTest, DataPinsAreDrivenOnlyOnLegacyAdapters) {
    Create();
    const u64 before = board.Ticks();
    api->SetDataPins(0xFFFF, true);
    // Board time has not moved, so the call made no bus access at all.
    EXPECT_EQ(board.Ticks(), before);
    api->DeleteObj();

    Create(0x0010, 1, true);
    api->InitPins(kCE, kLegacyWE, kLegacyOE, kLegacyALE, kLegacyCLE);
    host.SetSocketsInJob(0);  // the cycles reach no device
    const sim::FpgaStats s0 = board.Fpga().Stats();
    // Driving the pins costs one gang write. Releasing them costs one gang read and leaves bit
    // 0x40 set in the control register but clear in the pin control register.
    api->SetDataPins(0xFFFF, true);
    EXPECT_EQ(board.Fpga().Stats().gangWrites, s0.gangWrites + 1);
    api->SetDataPins(0, false);
    EXPECT_EQ(board.Fpga().Stats().gangReads, s0.gangReads + 1);
    EXPECT_EQ(board.Fpga().Ctrl() & 0x40, 0x40u);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffPinCtrl) & 0x40, 0u);
}

// ---- Address and data cycles -----------------------------------------------------------------

TEST_F(NandApiTest, EachSocketTakesItsOwnAddressBytes) {
    Open();
    const std::vector<u8> data = PageBytes(3);
    // Blocks whose row bytes differ per socket in every address cycle.
    const u32 blocks[4] = {10, 300, 1029, 8191};
    u32 rows[4];
    // A row address counts pages through the whole device: block times pages per block, plus the
    // page, here 5.
    for (u32 s = 0; s < 4; ++s) rows[s] = blocks[s] * kPagesPerBlock + 5;
    ASSERT_EQ(ProgramPage(rows, data), 0);
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(Dev(s).ReadPageRaw(blocks[s], 5), data) << "socket " << s;
        // The blocks meant for the other three sockets must still be erased, which shows that no
        // socket took an address byte of another.
        for (u32 o = 0; o < 4; ++o) EXPECT_TRUE(o == s || Dev(s).IsBlockErased(blocks[o])) << s << " " << o;
        // Address bytes go out through these registers, so they have to be zero again afterwards.
        EXPECT_EQ(board.Fpga().SktOut(s), 0u);
    }
}

TEST_F(NandApiTest, AnAddressCycleLeavesTheOutputRegistersAsItFoundThem) {
    Open();
    host.SetSocketsInJob(0);  // no socket sees the cycle
    // An arbitrary pattern, so that restoring the old value differs from simply clearing or
    // setting the register.
    board.Fpga().Poke(sim::kOffSktOutEn, 0x00A5);
    const sim::FpgaStats s0 = board.Fpga().Stats();
    const u16 bytes[4] = {0x11, 0x22, 0x33, 0x44};
    api->AddrWriteSet(bytes);
    // One gang write clocks the address byte of all four sockets at once.
    EXPECT_EQ(board.Fpga().Stats().gangWrites, s0.gangWrites + 1);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSktOutEn), 0x00A5u);
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(board.Fpga().SktOut(s), 0u);
    // ALE must be low again, or the next write would be latched as one more address byte.
    EXPECT_EQ(board.Fpga().Ctrl() & api->m_ALEMask, 0u);
}

struct WriteCase {
    const char* form;  // "8", "16 bytes" or "16 words"
    u32 offset;        // buffer start in the source array
    u32 n;
};

TEST_F(NandApiTest, GangDataWritesPutTheSameWordsOnEverySocket) {
    Open();
    // Besides full pages the table has short and odd counts, a buffer that starts at an odd
    // address, and n = 0, which must cause no bus write.
    const WriteCase cases[] = {{"8", 0, 8}, {"8", 0, 6}, {"8", 1, 8}, {"16 bytes", 0, kPageWords},
                               {"16 bytes", 2, 7}, {"16 words", 0, kPageWords}, {"8", 0, 0}};
    const std::vector<u8> src = PageBytes(9, kPageWords + 4);
    u32 page = 0;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " n=" + std::to_string(c.n) + " offset=" + std::to_string(c.offset));
        // What each form puts on the bus: bytes zero-extended, or words high byte first.
        std::vector<u16> expected(kPageWords, 0xFFFF);
        // Words past n are expected as 0xFFFF, the erased state, since nothing is written there.
        std::vector<u16> words(c.n);
        for (u32 k = 0; k < c.n; ++k) {
            const u8* p = src.data() + c.offset;
            // The bytes 0x12 0x34 go out as the word 0x1234 in the 16-bit forms. The 8-bit form
            // sends 0x12 alone, as 0x0012.
            words[k] = std::string(c.form) == "8" ? p[k] : static_cast<u16>(p[2 * k] << 8 | p[2 * k + 1]);
            expected[k] = words[k];
        }
        u32 rows[4];
        SameRow(page, rows);
        // 0x80 opens a page program and takes address and data; 0x10 further down starts the
        // programming itself.
        Command(0x80);
        PageAddress(rows);
        // Read after the address cycles, so the difference below counts data writes alone.
        const u64 writes = board.Fpga().Stats().gangWrites;
        if (std::string(c.form) == "8")
            api->DataWriteBuff8(src.data() + c.offset, c.n);
        else if (std::string(c.form) == "16 bytes")
            api->DataWriteBuff16(src.data() + c.offset, c.n);
        else
            api->DataWriteBuff16(words.data(), c.n);
        EXPECT_EQ(board.Fpga().Stats().gangWrites - writes, c.n);
        Command(0x10);
        ASSERT_EQ(WaitReady(200, true), 0);
        for (u32 s = 0; s < 4; ++s)
            for (u32 k = 0; k < kPageWords; ++k)
                ASSERT_EQ(Dev(s).ReadWordRaw(0, page, k), expected[k]) << "socket " << s << " word " << k;
        // Programming can only clear bits, so each case needs a page that is still erased.
        ++page;
    }
}

// ---- Compare -----------------------------------------------------------------------------------

struct Flip {
    u32 socket, word;
    u8 bit;
};

struct CompareCase {
    const char* name;
    std::vector<Flip> flips;
    // The number of wrong bits a socket may have over the whole compare. It is flagged when its
    // total goes above this, not when it reaches it.
    int allowed;
    u16 plain;     // flags of the plain compare
    // One bit per socket, bit 0 for socket 0. A socket whose errors stay within the allowance is
    // missing here although the plain compare flags it.
    u16 counting;  // sockets over the allowance
    // The low bits hold the index of the word at which the allowance was exceeded, the top byte
    // the wrong bits counted up to and including that word.
    u32 out[4];    // kUntouched: not written
};

// A pattern that no expected result equals, so an entry that was written can be told from one left
// alone.
constexpr u32 kUntouched = 0xDEADBEEFu;

class NandApiCompareTest : public NandApiTest {
protected:
    // A fresh page on every socket, read back with the flips of `flips`, opened for data output.
    void Prepare(u32 page, const std::vector<u8>& data, const std::vector<Flip>& flips) {
        u32 rows[4];
        SameRow(page, rows);
        ASSERT_EQ(ProgramPage(rows, data), 0);
        // Faults go in after programming, so the cells hold good data and only the reads are
        // wrong. Each Inject adds to the faults already there, which lets one socket collect
        // several flips.
        for (const Flip& f : flips) {
            sim::NandFaults faults;
            faults.bitFlips.push_back(sim::ReadBitFlip{0, page, f.word, f.bit});
            Dev(f.socket).Inject(faults);
        }
        ASSERT_EQ(OpenPage(rows), 0);
    }
    // A compare clocks the page's data out, so the page must be opened again before it can be
    // compared a second time.
    void Reopen(u32 page) {
        u32 rows[4];
        SameRow(page, rows);
        ASSERT_EQ(OpenPage(rows), 0);
    }
};

TEST_F(NandApiCompareTest, PlainAndCountingComparesPerSocket) {
    Open();
    // With an allowance of 5, the flips 3 + 1 + 1 = 5 pass, while a sixth at word 1055 gives 1055
    // | 6 << 24. In the last case socket 0 has one wrong bit, which the allowance of 1 covers, so
    // the plain flags are 0xF and the counting ones 0xE.
    const CompareCase cases[] = {
        {"identical data", {}, 0, 0, 0, {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"one bit, allowance 0", {{2, 10, 3}}, 0, 0x4, 0x4, {kUntouched, kUntouched, 10 | 1u << 24, kUntouched}},
        // Two bits, then three: over at the second word with 5; later words are not counted.
        {"allowance 3 exceeded",
         {{1, 4, 0}, {1, 4, 1}, {1, 9, 2}, {1, 9, 3}, {1, 9, 4}, {1, 20, 5}},
         3,
         0x2,
         0x2,
         {kUntouched, 9 | 5u << 24, kUntouched, kUntouched}},
        {"allowance reached",
         {{3, 2, 0}, {3, 2, 1}, {3, 2, 2}, {3, 700, 9}, {3, 1055, 15}},
         5,
         0x8,
         0,
         {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"allowance exceeded by one",
         {{3, 2, 0}, {3, 2, 1}, {3, 2, 2}, {3, 700, 9}, {3, 1055, 15}, {3, 1055, 14}},
         5,
         0x8,
         0x8,
         {kUntouched, kUntouched, kUntouched, 1055 | 6u << 24}},
        // Socket s has s+1 bits wrong at word 3s+1.
        {"each socket its own count",
         {{1, 4, 0}, {1, 4, 8}, {2, 7, 1}, {2, 7, 2}, {2, 7, 15}, {3, 10, 0}, {3, 10, 1}, {3, 10, 2}, {3, 10, 3}, {0, 1, 6}},
         1,
         0xF,
         0xE,
         {kUntouched, 4 | 2u << 24, 7 | 3u << 24, 10 | 4u << 24}},
    };
    // Flips belong to a page number and stay injected, so every case moves on to a page of its
    // own.
    u32 page = 0;
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> data = PageBytes(page + 20);
        Prepare(page, data, c.flips);
        EXPECT_EQ(api->DataCompareBuff16(data.data(), kPageWords), c.plain);
        Reopen(page);
        u32 out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(api->DataCompareBuff16(data.data(), kPageWords, c.allowed, out), c.counting);
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(out[s], c.out[s]) << "socket " << s;
        // Without an info array the result is the same.
        Reopen(page);
        EXPECT_EQ(api->DataCompareBuff16(data.data(), kPageWords, c.allowed, nullptr), c.counting);
        ++page;
    }
}

TEST_F(NandApiCompareTest, WordArraysCompareLikeByteBuffers) {
    Open();
    const std::vector<u8> data = PageBytes(5);
    Prepare(0, data, {{0, 33, 1}});
    std::vector<u16> words(kPageWords);
    // The same high-byte-first order that the byte buffer form uses, so both forms must give equal
    // results.
    for (u32 k = 0; k < kPageWords; ++k) words[k] = static_cast<u16>(data[2 * k] << 8 | data[2 * k + 1]);
    EXPECT_EQ(api->DataCompareBuff16(words.data(), kPageWords), 0x1);
    Reopen(0);
    u32 out[4] = {0, 0, 0, 0};
    EXPECT_EQ(api->DataCompareBuff16(words.data(), kPageWords, 0, out), 0x1);
    EXPECT_EQ(out[0], 33 | 1u << 24);
}

TEST_F(NandApiCompareTest, ByteComparesCountOnlyTheLowByte) {
    Open();
    std::vector<u8> bytes(kPageWords);
    for (u32 k = 0; k < kPageWords; ++k) bytes[k] = static_cast<u8>(k * 7);
    u32 rows[4];
    SameRow(0, rows);
    Command(0x80);
    PageAddress(rows);
    // Bytes go out zero-extended, so the high byte of every word programmed here is zero.
    api->DataWriteBuff8(bytes.data(), kPageWords);
    Command(0x10);
    ASSERT_EQ(WaitReady(200, true), 0);
    sim::NandFaults faults;
    faults.bitFlips = {{0, 0, 3, 9}, {0, 0, 3, 1}, {0, 0, 5, 12}};  // socket 0
    Dev(0).Inject(faults);
    faults.bitFlips = {{0, 0, 8, 15}};  // socket 1: only the high byte
    Dev(1).Inject(faults);
    ASSERT_EQ(OpenPage(rows), 0);
    // The plain compare looks at all 16 bits, so socket 1 is flagged for bit 15 alone.
    EXPECT_EQ(api->DataCompareBuff8(bytes.data(), kPageWords), 0x3);
    ASSERT_EQ(OpenPage(rows), 0);
    u32 out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(api->DataCompareBuff8(bytes.data(), kPageWords, 0, out), 0x1);
    // Of the flips on socket 0 only bit 1 of word 3 lies in the low byte; bits 9 and 12 do not
    // count. That makes one wrong bit at word 3.
    EXPECT_EQ(out[0], 3 | 1u << 24);
    EXPECT_EQ(out[1], kUntouched);
}

TEST_F(NandApiCompareTest, AFlaggedSocketWhoseDataEqualTheExpectedValueCountsNothing) {
    Open();
    std::vector<u8> data(2 * 16);
    for (u32 k = 0; k < 16; ++k) Be16Store(&data[2 * k], 0x1234);
    Prepare(0, data, {});
    // Each socket compared with its own output register: socket 2's differs from its data.
    for (u32 s = 0; s < 4; ++s) HwWrite16(api->m_REG_SKT_OUT[s], s == 2 ? 0x1334 : 0x1234);
    // This mode bit makes the comparator check each socket against its own output register instead
    // of one common value.
    HwSetBits16(api->m_REG_NAND_MODE, 0x0008);
    EXPECT_EQ(api->DataCompareBuff16(data.data(), 16), 0x4);
    HwClearBits16(api->m_REG_NAND_MODE, 0x0008);
    Reopen(0);
    HwSetBits16(api->m_REG_NAND_MODE, 0x0008);
    u32 out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    // The comparator flags socket 2 again, but counting compares its data with the buffer and
    // finds no differing bit. A flag without wrong bits therefore does not go over an allowance of
    // 0.
    EXPECT_EQ(api->DataCompareBuff16(data.data(), 16, 0, out), 0);
    EXPECT_EQ(out[2], kUntouched);
    HwClearBits16(api->m_REG_NAND_MODE, 0x0008);
    for (u32 s = 0; s < 4; ++s) HwWrite16(api->m_REG_SKT_OUT[s], 0);
}

TEST_F(NandApiCompareTest, TheCountInTheInfoWordSaturates) {
    Open();
    const std::vector<u8> zeros(kPageBytes, 0x00);
    const std::vector<u8> ones(kPageBytes, 0xFF);
    Prepare(0, zeros, {});
    // Every word differs in all 16 bits: 16 (k + 1) bits after word k.
    u32 out[4] = {0, 0, 0, 0};
    EXPECT_EQ(api->DataCompareBuff16(ones.data(), kPageWords, 20, out), 0xF);
    // Word 0 brings 16 wrong bits, within 20; word 1 brings the total to 32, which is over.
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(out[s], 1 | 32u << 24) << s;
    Reopen(0);
    EXPECT_EQ(api->DataCompareBuff16(ones.data(), kPageWords, 300, out), 0xF);
    // After word 17 the total is 288, after word 18 it is 304 and over 300. The count field has
    // eight bits, so 304 is stored as 255.
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(out[s], 18 | 0xFFu << 24) << s;
}

// ---- Sockets out of the job ------------------------------------------------------------------

TEST_F(NandApiCompareTest, AFailedOrDisabledSocketSeesNoFurtherCycles) {
    // Both ways of leaving the job take out the socket with index 1: the failure report by the
    // mask 0x2, the disabling by the host's number 4 - 1 = 3.
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "failed" : "disabled");
        host.SetSocketsInJob(0xF);
        Open();
        if (fail)
            host.SktFailReport(AlgorithmTypes::PROGRAM, 0x2, 0, 0);
        else
            host.SktStateSet(SKT_DISABLE, 4 - 1);
        // The second round uses another page, because sockets 0, 2 and 3 already programmed page 0
        // in the first.
        const u32 page = fail ? 0 : 1;
        const std::vector<u8> data = PageBytes(40 + page);
        u32 rows[4];
        SameRow(page, rows);
        ASSERT_EQ(ProgramPage(rows, data), 0);
        EXPECT_EQ(Dev(1).ProgramCount(0, page), 0u);
        // Socket 1 missed the page in both rounds, so its whole block is still erased.
        EXPECT_TRUE(Dev(1).IsBlockErased(0));
        for (u32 s : {0u, 2u, 3u}) EXPECT_EQ(Dev(s).ReadPageRaw(0, page), data) << s;
        // Compared with other data every socket differs, but the one out of the job shows nothing.
        ASSERT_EQ(OpenPage(rows), 0);
        const std::vector<u8> other = PageBytes(99);
        // 0xD is sockets 0, 2 and 3. A clear bit for socket 1 means it was out of the job, not
        // that its data matched.
        EXPECT_EQ(api->DataCompareBuff16(other.data(), kPageWords), 0xD);
        if (!fail) {
            // Enabled again, it takes part again.
            host.SktStateSet(SKT_ENABLE, 4 - 1);
            SameRow(2, rows);
            // Page 2 is still erased on all sockets, so socket 1 can be seen taking part again.
            ASSERT_EQ(ProgramPage(rows, data), 0);
            EXPECT_EQ(Dev(1).ReadPageRaw(0, 2), data);
        }
        // Each round ends by releasing its object, since Open at the top of the loop creates a new
        // one.
        api->DeleteObj();
        api = nullptr;
    }
}

}  // namespace
