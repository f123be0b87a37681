// The controller board's bus address map: the processor's internal-register window and the
// FPGA window, with every register the module reaches. The host hands out these addresses
// (HwRegAddrGet and the port calls); the module derives the rest (REG_SCOPE, the sequencer
// block, the memory-controller registers) by the board's fixed rules, so the layout below keeps
// those rules true.
#pragma once
#include "basetypes.h"
#include "hwaccess.h"

namespace sim {

// ---- Processor internal registers ----------------------------------------------------------
// IMMR's upper half is the internal-register base (TCN1's fixed address puts it here); its
// lower half holds the part and mask numbers, which callers must mask off.
constexpr u32 kImmrValue = 0xFA200021u;
constexpr u32 kImmrBase = kImmrValue & 0xFFFF0000u;
constexpr u32 kImmrWindowSize = 0x10000u;
constexpr u32 kBr0Addr = kImmrBase + PPC_BR0_OFFSET;
constexpr u32 kOr0Addr = kImmrBase + PPC_OR0_OFFSET;
constexpr u32 kBr3Addr = kImmrBase + PPC_BR3_OFFSET;
constexpr u32 kOr3Addr = kImmrBase + PPC_OR3_OFFSET;
constexpr u32 kTcn1Addr = PPC_TCN1_ADDR;
static_assert((kTcn1Addr & 0xFFFF0000u) == kImmrBase, "TCN1 lies in the internal-register window");

// ---- FPGA window -----------------------------------------------------------------------------
constexpr u32 kFpgaBase = 0xFA400000u;
constexpr u32 kFpgaWindowSize = 0x20000u;

// Register offsets inside the FPGA window.
enum FpgaOffset : u32 {
    kOffCtrl = 0x00,        // REG_CTRL, u32
    kOffPinCtrl = 0x04,     // REG_PIN_CTRL, u32
    kOffOsc = 0x08,         // REG_OSC, u32
    kOffScope = 0x0C,       // REG_SCOPE, u16
    kOffDutSel = 0x10,      // REG_DUT_SEL, u16
    kOffMode = 0x12,        // REG_MODE, u16
    kOffNandMode = 0x14,    // REG_NAND_MODE, u16
    kOffSktOutEn = 0x16,    // REG_SKT_OUT_EN, u16
    kOffPinCtrl2 = 0x18,    // REG_PIN_CTRL2, u16
    kOffFpgaVer = 0x1C,     // REG_FPGA_VER, u32, read-only
    kOffSktOut0 = 0x20,     // REG_SKT_OUT1..4, u16 each, 2 apart
    kOffSktIn0 = 0x30,      // REG_SKT_IN1..4, u16 each, read-only
    kOffGangPort = 0x40,    // u16
    kOffSinglePort = 0x42,  // u16
    kOffCmpData = 0x44,     // u16
    kOffCmpMask = 0x46,     // u16
    kOffPortTarget = 0x48,  // PortAddrGet target: stored only, any width
    // Sequencer block, relative to B = REG_CTRL address & 0xFFFF0000 (= the window base).
    kOffSmControl = 0x80,
    kOffSmCount = 0x84,
    kOffSmStartAddr = 0x88,
    kOffSmCompQ = 0x8C,
    kOffSmSwitchMask0 = 0x90,
    kOffSmSwitchMask1 = 0x94,
    kOffSmSwitchMask2 = 0x98,
    kOffSmPinRoute = 0xA0,
    kOffSmBitErr = 0xA4,
    kOffSmExtPin = 0xA8,
    kOffSmBusyWait = 0xAC,
    kOffBram = 0x10000,
    kOffBramSecondHalf = 0x11000,  // second buffer of revisions below 4, inside SM_BRAM
    kOffAddrRam = 0x12000,
    kOffAddrRamSet1 = 0x12020,
    kOffBram2 = 0x14000,
};

// Block RAM sizes in bytes (32-bit words x 4).
constexpr u32 kBramBytes = 2048u * 4u;
constexpr u32 kAddrRamBytes = 16u * 4u;
constexpr u32 kBram2Bytes = 2048u * 4u;

constexpr u32 kRegCtrlAddr = kFpgaBase + kOffCtrl;
constexpr u32 kRegDutSelAddr = kFpgaBase + kOffDutSel;
constexpr u32 kRegScopeAddr = kFpgaBase + kOffScope;
constexpr u32 kSmBase = kRegCtrlAddr & 0xFFFF0000u;
constexpr u32 kGangPortAddr = kFpgaBase + kOffGangPort;
constexpr u32 kSinglePortAddr = kFpgaBase + kOffSinglePort;
constexpr u32 kCmpDataAddr = kFpgaBase + kOffCmpData;
constexpr u32 kCmpMaskAddr = kFpgaBase + kOffCmpMask;
constexpr u32 kPortTargetAddr = kFpgaBase + kOffPortTarget;
constexpr u32 kSmControlAddr = kSmBase + kOffSmControl;
constexpr u32 kSmCountAddr = kSmBase + kOffSmCount;
constexpr u32 kSmStartAddrAddr = kSmBase + kOffSmStartAddr;
constexpr u32 kSmCompQAddr = kSmBase + kOffSmCompQ;
constexpr u32 kSmSwitchMask0Addr = kSmBase + kOffSmSwitchMask0;
constexpr u32 kSmSwitchMask1Addr = kSmBase + kOffSmSwitchMask1;
constexpr u32 kSmSwitchMask2Addr = kSmBase + kOffSmSwitchMask2;
constexpr u32 kSmPinRouteAddr = kSmBase + kOffSmPinRoute;
constexpr u32 kSmBitErrAddr = kSmBase + kOffSmBitErr;
constexpr u32 kSmExtPinAddr = kSmBase + kOffSmExtPin;
constexpr u32 kSmBusyWaitAddr = kSmBase + kOffSmBusyWait;
constexpr u32 kSmBramAddr = kSmBase + kOffBram;
constexpr u32 kSmAddrRamAddr = kSmBase + kOffAddrRam;
constexpr u32 kSmBram2Addr = kSmBase + kOffBram2;

// The board's fixed derivations hold for this layout.
static_assert(((kRegDutSelAddr & 0xFFFF0000u) | 0x000Cu) == kRegScopeAddr, "REG_SCOPE derivation");
static_assert(kSmBase == kFpgaBase, "sequencer block base");
static_assert((kFpgaBase & 0xFFF00000u) == 0xFA400000u, "board detection looks for the FPGA here");

// Host register identifiers (HwRegAddrGet ids).
enum FpgaRegId : u32 {
    kIdSktOut1 = 0,
    kIdSktOut2 = 1,
    kIdSktOut3 = 2,
    kIdSktOut4 = 3,
    kIdCtrl = 4,
    kIdMode = 5,
    kIdDutSel = 6,
    kIdSktOutEn = 7,
    kIdPinCtrl = 8,
    kIdPinCtrl2 = 9,
    kIdFpgaVer = 12,
    kIdSktIn1 = 13,
    kIdSktIn2 = 14,
    kIdSktIn3 = 15,
    kIdSktIn4 = 16,
    kIdOsc = 21,
    kIdNandMode = 26,
};

// Bus address of the FPGA register with host identifier id; 0 for an identifier the board does
// not have (address 0 is unmapped, so a later access to it is recorded as a violation).
constexpr u32 FpgaRegAddr(u32 id) {
    switch (id) {
    case kIdSktOut1: case kIdSktOut2: case kIdSktOut3: case kIdSktOut4:
        return kFpgaBase + kOffSktOut0 + 2u * (id - kIdSktOut1);
    case kIdCtrl: return kFpgaBase + kOffCtrl;
    case kIdMode: return kFpgaBase + kOffMode;
    case kIdDutSel: return kFpgaBase + kOffDutSel;
    case kIdSktOutEn: return kFpgaBase + kOffSktOutEn;
    case kIdPinCtrl: return kFpgaBase + kOffPinCtrl;
    case kIdPinCtrl2: return kFpgaBase + kOffPinCtrl2;
    case kIdFpgaVer: return kFpgaBase + kOffFpgaVer;
    case kIdSktIn1: case kIdSktIn2: case kIdSktIn3: case kIdSktIn4:
        return kFpgaBase + kOffSktIn0 + 2u * (id - kIdSktIn1);
    case kIdOsc: return kFpgaBase + kOffOsc;
    case kIdNandMode: return kFpgaBase + kOffNandMode;
    default: return 0;
    }
}

// The addresses of the host's port and comparator calls.
constexpr u32 GangSktPortAddr() { return kGangPortAddr; }
constexpr u32 SingleSktPortAddr() { return kSinglePortAddr; }
constexpr u32 CmpDataRegAddr() { return kCmpDataAddr; }
constexpr u32 CmpMaskRegAddr() { return kCmpMaskAddr; }
constexpr u32 PortAddr() { return kPortTargetAddr; }

}  // namespace sim
