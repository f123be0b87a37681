// FPGA registers as bus locations: the address map, read-back, widths, read-only registers,
// and which registers each FPGA version and revision has.
#include <gtest/gtest.h>

#include <set>

#include "hwaccess.h"
#include "sim/board/AddressMap.h"
#include "tests/sim/board/BoardFixture.h"

namespace {

using boardtest::BoardTest;
using namespace sim;

// Narrow reads are zero-extended to 32 bits, so results can be compared without regard to the
// width. The return after the switch is reached only by a value that is none of the three widths.
u32 Rd(u32 addr, Width w) {
    switch (w) {
    case Width::W8: return HwRead8(addr);
    case Width::W16: return HwRead16(addr);
    case Width::W32: return HwRead32(addr);
    }
    return 0;
}

// Keeps only the low bits that fit the width: 0x5A5A5A5A goes out as 0x5A on 8 bits and 0x5A5A on
// 16.
void Wr(u32 addr, Width w, u32 v) {
    switch (w) {
    case Width::W8: HwWrite8(addr, static_cast<u8>(v)); break;
    case Width::W16: HwWrite16(addr, static_cast<u16>(v)); break;
    case Width::W32: HwWrite32(addr, v); break;
    }
}

TEST(AddressMap, HostIdentifiersNameDistinctRegistersOfTheWindow) {
    const u32 ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 21, 26};
    // Shared by the identifiers and the port addresses below, so a port that falls on a numbered
    // register is caught as well as two identifiers with one address.
    std::set<u32> seen;
    for (u32 id : ids) {
        const u32 a = FpgaRegAddr(id);
        EXPECT_GE(a, kFpgaBase) << id;
        EXPECT_LT(a, kFpgaBase + 0x80) << id;
        EXPECT_TRUE(seen.insert(a).second) << id;
    }
    for (u32 port : {GangSktPortAddr(), SingleSktPortAddr(), CmpDataRegAddr(), CmpMaskRegAddr(), PortAddr()})
        EXPECT_TRUE(seen.insert(port).second);
    // Identifiers in the gaps of the list above, and ones past its end, must map to 0 and not to a
    // neighbouring register.
    for (u32 id : {10u, 11u, 17u, 20u, 22u, 27u, 1000u}) EXPECT_EQ(FpgaRegAddr(id), 0u) << id;
    // The module's derivations from the host's addresses.
    EXPECT_EQ((FpgaRegAddr(kIdDutSel) & 0xFFFF0000u) | 0x000Cu, kRegScopeAddr);
    // Masking with 0xFFFF0000 removes the register's own offset, so the result depends only on the
    // upper half of the host's address. Moving the window or the sequencer control register
    // without the other breaks this.
    EXPECT_EQ((FpgaRegAddr(kIdCtrl) & 0xFFFF0000u) + 0x80, kSmControlAddr);
}

struct RegCase {
    u32 addr;
    Width width;
    u32 pattern;
};

class ReadBack : public BoardTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(ReadBack, RegisterReadsBackWhatWasWritten) {
    // Version 0xF111 at revision 6 has all the optional registers that VersionMatrix checks, so
    // none of the cases is refused for want of one.
    board.Fpga().SetVersion(0xF111, 6);
    const RegCase& c = GetParam();
    // The pattern and its complement drive each bit both to 1 and to 0; the last write leaves the
    // register at 0. On 16 bits 0xA123 is followed by 0x5EDC, the low half of the complement.
    for (u32 v : {c.pattern, ~c.pattern, 0u}) {
        const u32 expected = c.width == Width::W32 ? v : v & 0xFFFFu;
        Wr(c.addr, c.width, v);
        EXPECT_EQ(Rd(c.addr, c.width), expected) << std::hex << c.addr;
    }
    EXPECT_TRUE(board.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fpga, ReadBack,
    ::testing::Values(RegCase{FpgaRegAddr(kIdCtrl), Width::W32, 0x0F0000C3}, RegCase{FpgaRegAddr(kIdPinCtrl), Width::W32, 0x8000003F},
                      RegCase{FpgaRegAddr(kIdOsc), Width::W32, 0x0A5A0800}, RegCase{kRegScopeAddr, Width::W16, 0x0080},
                      RegCase{FpgaRegAddr(kIdDutSel), Width::W16, 0xA123}, RegCase{FpgaRegAddr(kIdMode), Width::W16, 0x5280},
                      RegCase{FpgaRegAddr(kIdNandMode), Width::W16, 0x0118}, RegCase{FpgaRegAddr(kIdSktOutEn), Width::W16, 0x55AA},
                      RegCase{FpgaRegAddr(kIdPinCtrl2), Width::W16, 0x00FC}, RegCase{FpgaRegAddr(kIdSktOut1), Width::W16, 0x1234},
                      RegCase{FpgaRegAddr(kIdSktOut4), Width::W16, 0xBEEF}, RegCase{kCmpDataAddr, Width::W16, 0xABCD},
                      RegCase{kCmpMaskAddr, Width::W16, 0xFF3E}, RegCase{kPortTargetAddr, Width::W32, 0xDEADBEEF},
                      RegCase{kSmCountAddr, Width::W32, 0x7435}, RegCase{kSmStartAddrAddr, Width::W32, 0x30000420},
                      RegCase{kSmSwitchMask0Addr, Width::W32, 0xFFFF}, RegCase{kSmSwitchMask1Addr, Width::W32, 0x38000000},
                      RegCase{kSmSwitchMask2Addr, Width::W32, 0x2}, RegCase{kSmPinRouteAddr, Width::W32, 0x0E400000},
                      RegCase{kSmExtPinAddr, Width::W32, 0x00F0F0F0}, RegCase{kSmBusyWaitAddr, Width::W32, 480},
                      RegCase{kSmBramAddr + 0x1FFC, Width::W32, 0x12345678}, RegCase{kSmAddrRamAddr + 0x3C, Width::W32, 0x0A0B0C0D},
                      RegCase{kSmBram2Addr, Width::W32, 0x55AA55AA}));

struct BadAccess {
    u32 addr;
    Width width;
    bool write;
};

class RefusedAccess : public BoardTest, public ::testing::WithParamInterface<BadAccess> {};

TEST_P(RefusedAccess, IsRecordedReadsZeroAndChangesNothing) {
    // At revision 4 the sequencer is there but the external pin and busy-wait registers are not,
    // which the last two cases rely on.
    board.Fpga().SetVersion(0xF110, 4);
    const BadAccess& c = GetParam();
    // Peek takes an offset into the window, not a bus address, and adds no violation of its own,
    // or the count of one below would not hold. For address 0 the unsigned subtraction wraps to a
    // large offset.
    const u32 before = board.Fpga().Peek(c.addr - kFpgaBase);
    if (c.write)
        Wr(c.addr, c.width, 0x5A5A5A5A);
    else
        EXPECT_EQ(Rd(c.addr, c.width), 0u);
    EXPECT_EQ(board.Violations().size(), 1u) << std::hex << c.addr;
    EXPECT_EQ(board.Fpga().Peek(c.addr - kFpgaBase), before);
}

// Each case breaks one rule: a write to a read-only register, a wrong width or alignment, an
// address with nothing behind it, or a register this revision lacks.
INSTANTIATE_TEST_SUITE_P(
    Fpga, RefusedAccess,
    ::testing::Values(
        // read-only
        BadAccess{FpgaRegAddr(kIdFpgaVer), Width::W32, true}, BadAccess{FpgaRegAddr(kIdSktIn2), Width::W16, true},
        BadAccess{kSmCompQAddr, Width::W32, true}, BadAccess{kSmBitErrAddr, Width::W32, true},
        // wrong width
        BadAccess{FpgaRegAddr(kIdDutSel), Width::W8, false}, BadAccess{FpgaRegAddr(kIdMode), Width::W32, true},
        BadAccess{FpgaRegAddr(kIdCtrl), Width::W16, false}, BadAccess{kGangPortAddr, Width::W8, true},
        BadAccess{kSmControlAddr, Width::W16, false}, BadAccess{kSmBramAddr + 2, Width::W16, true},
        BadAccess{kSmBramAddr + 2, Width::W32, false},
        // nothing there
        BadAccess{kFpgaBase + 0x02, Width::W16, false}, BadAccess{kFpgaBase + 0x4C, Width::W32, true},
        BadAccess{kSmBase + 0x12040, Width::W32, false}, BadAccess{kFpgaBase + 0x1FFFC, Width::W32, true},
        BadAccess{0xFA600000, Width::W16, false}, BadAccess{0, Width::W32, true},
        // not on revision 4
        BadAccess{kSmExtPinAddr, Width::W32, false}, BadAccess{kSmBusyWaitAddr, Width::W32, true}));

// The four flags say which optional groups the FPGA must answer for; the test expects accesses to
// the others to be refused.
struct VersionCase {
    u16 version;
    u8 revision;
    bool sequencer, bram2, extPins, busyWait;
};

class VersionMatrix : public BoardTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionMatrix, RegistersFollowVersionAndRevision) {
    const VersionCase& c = GetParam();
    board.Fpga().SetVersion(c.version, c.revision);
    // The revision sits in the top byte and the version in the low half: 0xF111 at revision 6
    // reads 0x0600F111.
    EXPECT_EQ(HwRead32(FpgaRegAddr(kIdFpgaVer)), static_cast<u32>(c.revision) << 24 | c.version);
    EXPECT_EQ(board.Fpga().HasSequencer(), c.sequencer);
    // Clears the list first, so the answer is about this address alone. It tries a write and a
    // read, and either one being recorded counts as refused.
    const auto refused = [&](u32 addr) {
        board.ClearViolations();
        HwWrite32(addr, 0);
        HwRead32(addr);
        return !board.Violations().empty();
    };
    EXPECT_FALSE(refused(kSmPinRouteAddr));  // the pin set-up writes it on every FPGA
    EXPECT_EQ(refused(kSmControlAddr), !c.sequencer);
    EXPECT_EQ(refused(kSmCountAddr), !c.sequencer);
    EXPECT_EQ(refused(kSmBramAddr), !c.sequencer);
    EXPECT_EQ(refused(kSmAddrRamAddr), !c.sequencer);
    EXPECT_EQ(refused(kSmBram2Addr), !c.bram2);
    EXPECT_EQ(refused(kSmExtPinAddr), !c.extPins);
    EXPECT_EQ(refused(kSmBusyWaitAddr), !c.busyWait);
}

// The 0xF110 rows at revisions 2 and 3 differ only in the revision, and that alone brings in the
// sequencer. The second RAM follows at 4, the external pins at 5 and the busy wait at 6.
INSTANTIATE_TEST_SUITE_P(Fpga, VersionMatrix,
                         ::testing::Values(VersionCase{0x0010, 0, false, false, false, false},
                                           VersionCase{0x0007, 0, false, false, false, false},
                                           VersionCase{0xF019, 1, false, false, false, false},
                                           VersionCase{0xF110, 2, false, false, false, false},
                                           VersionCase{0xF110, 3, true, false, false, false},
                                           VersionCase{0xF111, 4, true, true, false, false},
                                           VersionCase{0xF110, 5, true, true, true, false},
                                           VersionCase{0xF111, 6, true, true, true, true}));

TEST_F(BoardTest, StuckBitsAndRamFaultsBreakReadBack) {
    board.Fpga().SetVersion(0xF111, 4);
    // The first mask holds bits at 1, the second at 0: 0x00FF becomes 0x01FF with bit 8 stuck
    // high, then 0x01FE with bit 0 stuck low.
    board.Fpga().InjectStuckBits(kOffSktOut0 + 2, 0x0100, 0x0001);
    HwWrite16(FpgaRegAddr(kIdSktOut2), 0x00FF);
    EXPECT_EQ(HwRead16(FpgaRegAddr(kIdSktOut2)), 0x01FE);
    // The register next to the faulty one must still read back correctly, so the fault is tied to
    // a single offset.
    HwWrite16(FpgaRegAddr(kIdSktOut1), 0x00FF);
    EXPECT_EQ(HwRead16(FpgaRegAddr(kIdSktOut1)), 0x00FF);

    // Only bit 31 of this one word is stuck low; the word 4 bytes further on has to stay whole.
    board.Fpga().InjectRamFault(kOffBram2 + 0x40, 0, 0x80000000);
    HwWrite32(kSmBram2Addr + 0x40, 0xFFFFFFFF);
    EXPECT_EQ(HwRead32(kSmBram2Addr + 0x40), 0x7FFFFFFFu);
    HwWrite32(kSmBram2Addr + 0x44, 0xFFFFFFFF);
    EXPECT_EQ(HwRead32(kSmBram2Addr + 0x44), 0xFFFFFFFFu);

    board.Fpga().ClearFaults();
    // Written again after the faults are cleared, so the check covers a fresh write and does not
    // depend on what the register kept from the faulty one.
    HwWrite16(FpgaRegAddr(kIdSktOut2), 0x00FF);
    EXPECT_EQ(HwRead16(FpgaRegAddr(kIdSktOut2)), 0x00FF);
    // Faulty bits change data only. The accesses themselves were valid, so nothing is recorded and
    // a fault shows only in the value read back.
    EXPECT_TRUE(board.Violations().empty());
}

}  // namespace
