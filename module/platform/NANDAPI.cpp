// NAND hardware API: the object, FPGA identification, pins, bus cycles and the comparator.
#include "platform/NANDAPI.h"

#include <cstddef>
#include <cstdio>

#include "byteorder.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {

// FPGA versions that need more than the standard treatment.
constexpr u16 kVersionFamilyMask = 0xF000;
// Applies only to versions whose top hex digit is 0, the standard family.
constexpr u16 kMinStandardVersion = 8;
constexpr u16 kVersionNandx16Tsop = 0xF019;
constexpr u16 kVersionAccelerated = 0xF110;
constexpr u16 kVersionAcceleratedB = 0xF111;
// Accelerated FPGAs below this revision are reported as obsolete and not treated as accelerated.
constexpr u8 kMinSequencerRevision = 3;

// REG_CTRL
constexpr u32 kCtrlLegacyCeBits = 0x0000000Fu;  // CE of DUT 1-4 on legacy adapters
constexpr u32 kCtrlDataPinBit = 0x00000040u;
// These two bits follow the rule of GetAdxRegValue, bit number = pin - 160: pin 186 is bit 26 and
// pin 187 is bit 27.
constexpr u32 kCtrlWePin186 = 0x04000000u;
constexpr u32 kCtrlOePin187 = 0x08000000u;
// REG_PIN_CTRL / REG_PIN_CTRL2 on legacy adapters
constexpr u32 kPinCtrlLegacySet = 0x3Fu;
// Includes the 0x40 bit that SetDataPins later raises for the length of one bus access.
constexpr u32 kPinCtrlLegacyClear = 0xC0u;
constexpr u32 kPinCtrlDataPinBit = 0x40u;
constexpr u16 kPinCtrl2LegacyClear = 0x0003;
// REG_NAND_MODE
constexpr u16 kNandModeLegacyPins = 0x0100;
// REG_OSC upper half: the WE/OE strobe routing of pins 186 and 187.
constexpr u32 kOscOeKeep = 0xF000u, kOscOeSet = 0x0800u;
// The keep mask retains the 0x0800 that the OE set-up writes, whereas the OE mask 0xF000 would
// drop this 0x0100. OE must therefore be routed before WE.
constexpr u32 kOscWeKeep = 0xFC00u, kOscWeSet = 0x0100u;
// SM_PIN_ROUTE_REG
constexpr u32 kRouteOe187 = 0x00400000u;

// Legacy adapters have fixed control pins.
constexpr u32 kLegacyCePin = 8, kLegacyWePin = 166, kLegacyOePin = 167, kLegacyAlePin = 165,
              kLegacyClePin = 164;
// The control mask covers the CLE and ALE bits beside it, 0x10 and 0x20, together with 0x40 and
// 0x80.
constexpr u32 kLegacyCleMask = 0x10, kLegacyAleMask = 0x20, kLegacyCtrlBitMask = 0xF0;

// Pin driver modes of the host.
constexpr u32 kPinModeOutput = 1, kPinModeStrobe = 4;

// ALE and CLE pins of the accelerated FPGA: REG_CTRL bit and the routing the sequencer needs.
struct PinRoute {
    u32 pin;
    u32 ctrlMask;
    // Bits to set in the pin routing register; 0 means the pin needs no extra routing.
    u32 route;
};
// The masks again follow bit = pin - 160, so pin 178 is bit 18, 0x00040000. Pins missing from a
// table are refused by InitPins.
constexpr PinRoute kAcceleratedAle[] = {
    {178, 0x00040000u, 0}, {188, 0x10000000u, 0x02000000u}, {190, 0x40000000u, 0x20000000u}};
constexpr PinRoute kAcceleratedCle[] = {{177, 0x00020000u, 0}, {189, 0x20000000u, 0x0C000000u}};

// The REG_CTRL bit of an accelerated FPGA's ALE or CLE pin, with the routing it needs set;
// 0 for a pin the sequencer cannot drive.
template <std::size_t N>
u32 AcceleratedPinBit(const PinRoute (&table)[N], u32 pin, u32 routeReg) {
    for (const PinRoute& r : table) {
        if (r.pin != pin) continue;
        // Finding the pin also changes the hardware: its routing bits are added to those already
        // set, which is why InitPins zeroes the register first.
        if (r.route) HwSetBits32(routeReg, r.route);
        return r.ctrlMask;
    }
    return 0;
}

// Replaces the upper half of REG_OSC, keeping the bits of `keep` there.
void OscUpperHalfSet(u32 reg, u32 keep, u32 set) {
    // With keep 0xF000 and set 0x0800, 0x12345678 becomes 0x18005678: the lower half is untouched,
    // and upper bits outside keep are cleared.
    const u32 v = HwRead32(reg);
    const u32 upper = ((v >> 16) & keep) | set;
    HwWrite32(reg, (upper << 16) | (v & 0xFFFFu));
}

// Where the words of a data burst come from.
struct Bytes8 {
    // The byte is widened to 16 bits, so the upper half of the bus word is 0.
    const u8* p;
    u16 operator()(u32 k) const { return p[k]; }
};
struct BeWords16 {
    // Word k starts at byte 2k, so a burst of n words needs 2n bytes behind this pointer.
    const u8* p;
    u16 operator()(u32 k) const { return Be16Load(p + 2 * k); }
};
struct Words16 {
    const u16* p;
    u16 operator()(u32 k) const { return p[k]; }
};

// Sends n words to the same port address, one bus write for each. The count is in bus words, not
// bytes, and 0 sends nothing.
template <class Src>
void GangWrite(u32 port, Src src, u32 n) {
    for (u32 k = 0; k < n; ++k) HwWrite16(port, src(k));
}

// Lets the FPGA compare: the expected word must be in the compare register before the port is
// read, because that read returns the mismatch flags for it. The flags are ORed over all n words,
// so a DUT that failed once stays marked, and the burst is not cut short.
template <class Src>
u16 ComparePlain(u32 cmpData, u32 port, Src src, u32 n) {
    u16 flags = 0;
    for (u32 k = 0; k < n; ++k) {
        HwWrite16(cmpData, src(k));
        flags = static_cast<u16>(flags | HwRead16(port));
    }
    return flags;
}

// The count field of an info word has 8 bits; a larger count must not wrap round to a small one.
constexpr u32 kInfoCountMax = 0xFF;
// The lower 24 bits of an info word hold the word index; the count sits above them.
constexpr u32 kInfoIndexMask = 0x00FFFFFFu;

// Compares like ComparePlain but counts wrong bits for each DUT and fails a DUT only when its
// count exceeds allowed. With allowed 2, a DUT with one wrong bit in word 5 and two in word 9
// reaches 3 and fails at word 9. The result has bit i set for each failed DUT.
template <class Src>
u16 CompareCounting(const NANDHardwareAPI& api, Src src, u32 n, u16 bitsCounted, int allowed, u32* out) {
    int counts[4] = {0, 0, 0, 0};
    for (u32 k = 0; k < n; ++k) {
        HwWrite16(api.m_CmpDataReg, src(k));
        const u16 m = HwRead16(api.m_GangSktPort);
        // Most of the cost lies in the register reads below, so words that match on all DUTs skip
        // them.
        if (m == 0) continue;
        for (int i = 0; i < 4; ++i) {
            // A DUT already over its limit is left alone, so its info word keeps the place where
            // the limit was passed.
            if (!(m & (1u << i)) || counts[i] > allowed) continue;
            // XOR of the expected word with what this socket delivered leaves a 1 for each wrong
            // bit. bitsCounted then drops the upper byte in 8-bit compares.
            const u16 x = static_cast<u16>(HwRead16(api.m_CmpDataReg) ^ HwRead16(api.m_REG_SKT_IN[i]));
            counts[i] += __builtin_popcount(x & bitsCounted);
            if (out && counts[i] > allowed) {
                const u32 c = static_cast<u32>(counts[i]) > kInfoCountMax ? kInfoCountMax : static_cast<u32>(counts[i]);
                // Written only for a DUT that fails, so the caller's other entries stay as they
                // were. Three wrong bits by word 0x12 give 0x03000012.
                out[i] = (k & kInfoIndexMask) | (c << 24);
            }
        }
    }
    u16 result = 0;
    for (int i = 0; i < 4; ++i)
        if (counts[i] > allowed) result = static_cast<u16>(result | (1u << i));
    return result;
}

}  // namespace

// Maps pins 160 to 191 to bits 0 to 31, so pin 178 gives 0x00040000. Other pins give 0, which
// InitPins takes as unsupported.
u32 GetAdxRegValue(PIN_NAME_E p) {
    const u32 pin = static_cast<u32>(p);
    return (pin >= 160 && pin <= 191) ? (1u << (pin - 160)) : 0u;
}

NANDHardwareAPI::NANDHardwareAPI() = default;

NANDHardwareAPI::~NANDHardwareAPI() {
    // An exception that leaves a destructor ends the program, so a host error during the restore
    // is caught and only traced.
    try {
        RestoreHWDefaults();
    } catch (const ProgApiError& e) {
        dbgprintf("NANDHardwareAPI::~NANDHardwareAPI: restoring the hardware defaults failed: %s\n", e.what());
    }
}

// Returns null if the aligned buffer has no block to give and the error call came back.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() { return AlignedBufConstruct<NANDHardwareAPI>(); }

// The object lives in the aligned buffer, so its destructor is called by hand and delete must not
// be used. The buffer releases its newest block, so objects must be deleted in reverse order of
// creation.
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

// Uses the object's own host first. The second call covers an object that has no host yet, and
// reports through the one registered with LM_Phapi.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
    if (m_api_p) m_api_p->ErrorThrow(code, line, file, text);
    LM_Phapi::ExceptionThrow(code, line, file, text);
}

// Fetches the register addresses and identifies the FPGA; it must run before InitPins and the bus
// calls. Returns 1 if there is no host and 0 otherwise, while a wrong FPGA is reported through the
// error calls.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_bLegacy = legacy;
    m_api_p = api;
    if (!api) return 1;

    m_SingleSktPort = api->SingleSktPortAddrGet();
    m_GangSktPort = api->GangSktPortAddrGet();
    m_CmpDataReg = api->CmpDataRegAddrGet();

    m_REG_CTRL = api->HwRegAddrGet(HWREG_CTRL);
    // Adding i to the first identifier relies on the host numbering the four socket registers in
    // sequence; the input registers below do the same.
    for (u32 i = 0; i < 4; ++i) m_REG_SKT_OUT[i] = api->HwRegAddrGet(HWREG_SKT_OUT1 + i);
    for (u32 i = 0; i < 4; ++i) m_REG_SKT_IN[i] = api->HwRegAddrGet(HWREG_SKT_IN1 + i);
    m_REG_SKT_OUT_EN = api->HwRegAddrGet(HWREG_SKT_OUT_EN);
    m_REG_NAND_MODE = api->HwRegAddrGet(HWREG_NAND_MODE);
    m_REG_OSC = api->HwRegAddrGet(HWREG_OSC);
    m_REG_PIN_CTRL = api->HwRegAddrGet(HWREG_PIN_CTRL);
    m_REG_PIN_CTRL2 = api->HwRegAddrGet(HWREG_PIN_CTRL2);
    m_REG_MODE = api->HwRegAddrGet(HWREG_MODE);
    SequencerAddressesSet();

    const u32 ver = HwRead32(api->HwRegAddrGet(HWREG_FPGA_VER));
    // The version is the low 16 bits and the revision the top 8, so 0x0300F110 is version 0xF110,
    // revision 3.
    m_FPGAVersion = static_cast<u16>(ver & 0xFFFF);
    m_FPGARevision = static_cast<u8>(ver >> 24);
    char line[128];
    std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    api->EvtLogPost(line);

    if ((m_FPGAVersion & kVersionFamilyMask) == 0) {
        // Versions 0 to 7 belong to the standard family but are too old and are rejected.
        if (m_FPGAVersion < kMinStandardVersion) {
            std::snprintf(line, sizeof line,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                          m_FPGAVersion);
            api->EvtLogPost(line);
            api->ErrorThrow(ERR_ALGO_JOB, 189, kNandApiFile, "wrong FPGA version");
        }
        std::snprintf(line, sizeof line, "Using standard FPGA (0x%X)\n", m_FPGAVersion);
        api->EvtLogPost(line);
    } else if (m_FPGAVersion == kVersionNandx16Tsop) {
        std::snprintf(line, sizeof line, "Using Nandx16 TSOP FPGA (0x%X)\n", m_FPGAVersion);
        api->EvtLogPost(line);
    } else if (m_FPGAVersion == kVersionAccelerated || m_FPGAVersion == kVersionAcceleratedB) {
        std::snprintf(line, sizeof line, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_FPGAVersion,
                      m_FPGARevision);
        api->EvtLogPost(line);
        m_bAccelerated = true;
        if (m_FPGARevision < kMinSequencerRevision) {
            // Cleared before the error is raised, since that call may throw; the destructor's
            // restore then skips the sequencer steps.
            m_bAccelerated = false;
            std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", m_FPGARevision);
            dbgprintf("%s", line);
            ExcErrorMsg(ERR_ASSERT, 218, kNandApiFile, line);
        }
    }

    if (m_bAccelerated) FPGARegisterTest();
    return 0;
}

// Checks the chosen pins, works out the control masks that later calls use and puts the pins in
// their idle state. Needs an earlier Initialize with a host, because the register addresses and
// m_api_p are used without a check.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The masks below are built by ORing, so they start from 0 and a repeated call does not keep
    // bits of the former pins.
    m_CtrlBitMask = 0;
    m_StrobeFlags = 0;
    HwWrite32(SM_PIN_ROUTE_REG, 0);
    m_api_p->PinSetupNotify(16);

    if (m_bLegacy) {
        LM_Phapi::SetNandLegacyMode(true);
        // The low byte ends up as 0x3F whatever it was, and the upper 24 bits are kept.
        HwWrite32(m_REG_PIN_CTRL, (HwRead32(m_REG_PIN_CTRL) | kPinCtrlLegacySet) & ~kPinCtrlLegacyClear);
        HwClearBits16(m_REG_PIN_CTRL2, kPinCtrl2LegacyClear);
        m_CLEMask = kLegacyCleMask;
        m_ALEMask = kLegacyAleMask;
        HwSetBits16(m_REG_NAND_MODE, kNandModeLegacyPins);
        m_CtrlBitMask = kLegacyCtrlBitMask;
        // Legacy adapters have these pins wired, so the arguments can only confirm them; any other
        // choice is an error.
        if (we != kLegacyWePin || oe != kLegacyOePin || ale != kLegacyAlePin || cle != kLegacyClePin)
            ExcErrorMsg(ERR_ASSERT, 503, kNandApiFile, nullptr);
    } else {
        if (oe == 5 || oe == 9) {
            // Strobe pins 5 and 9 need no routing and are only noted in a flag, bit 0 for OE and
            // bit 1 for WE. Pins 187 and 186 need routing in REG_OSC and a control bit.
            m_StrobeFlags |= 1u;
        } else if (oe == 187) {
            OscUpperHalfSet(m_REG_OSC, kOscOeKeep, kOscOeSet);
            m_CtrlBitMask |= kCtrlOePin187;
            HwSetBits32(SM_PIN_ROUTE_REG, kRouteOe187);
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, 528, kNandApiFile, "unsupported setting for OE pin");
        }

        if (we == 6 || we == 10) {
            m_StrobeFlags |= 2u;
        } else if (we == 186) {
            // Runs after the OE routing on purpose: with both pins routed, the upper half keeps
            // its top four bits and gains 0x0900.
            OscUpperHalfSet(m_REG_OSC, kOscWeKeep, kOscWeSet);
            m_CtrlBitMask |= kCtrlWePin186;
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, 548, kNandApiFile, "unsupported setting for WE pin");
        }

        // ALE and CLE: any FPGA output pin on the standard FPGA; on the accelerated one only the
        // pins the sequencer can drive, whose bits it then owns.
        const auto strobeBit = [this](const auto& table, PIN_NAME_E pin) {
            // On the accelerated FPGA this also sets the pin's routing, so it should run once for
            // each pin after the routing register was zeroed.
            return m_bAccelerated ? AcceleratedPinBit(table, pin, SM_PIN_ROUTE_REG) : GetAdxRegValue(pin);
        };
        m_ALEMask = strobeBit(kAcceleratedAle, ale);
        if (m_ALEMask == 0)
            ExceptionThrow(ERR_NOT_SUPPORTED, m_bAccelerated ? 590 : 558, kNandApiFile, "unsupported setting for ALE pin");
        if (m_bAccelerated) m_CtrlBitMask |= m_ALEMask;
        m_CLEMask = strobeBit(kAcceleratedCle, cle);
        if (m_CLEMask == 0)
            ExceptionThrow(ERR_NOT_SUPPORTED, m_bAccelerated ? 608 : 564, kNandApiFile, "unsupported setting for CLE pin");
        if (m_bAccelerated) m_CtrlBitMask |= m_CLEMask;

        // Idle levels of a NAND bus: ALE and CLE are active high and rest low, while CE, WE and OE
        // are active low and rest high.
        m_api_p->PinModeSet(ale, kPinModeOutput, PIN_LOW);
        m_api_p->PinModeSet(cle, kPinModeOutput, PIN_LOW);
        m_api_p->PinModeSet(ce, kPinModeOutput, PIN_HIGH);
        m_api_p->PinModeSet(we, kPinModeStrobe, PIN_HIGH);
        m_api_p->PinModeSet(oe, kPinModeStrobe, PIN_HIGH);
    }

    // Done for both adapter kinds, and only now, because these calls use the masks worked out
    // above.
    SetCLE(false);
    SetALE(false);
}

// On legacy adapters CE is a set of four bits in REG_CTRL, one for each DUT; other pins are left
// to the host.
void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (m_bLegacy && pin == kLegacyCePin) {
        // Low selects only the active DUTs: mask 5 clears bits 0 and 2. High deselects all four,
        // so no DUT stays selected if the active mask has changed in between.
        if (level == PIN_LOW)
            HwClearBits32(m_REG_CTRL, LM_Phapi::ActiveDUTMaskGet() & kCtrlLegacyCeBits);
        else if (level == PIN_HIGH)
            HwSetBits32(m_REG_CTRL, kCtrlLegacyCeBits);
        else
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 362, kNandApiFile, nullptr);
        return;
    }
    m_api_p->PinLevelSet(pin, level, 0, 0);
}

// Relies on m_CLEMask from InitPins and changes only that bit of REG_CTRL, which other control
// pins share.
void NANDHardwareAPI::SetCLE(bool on) {
    if (on)
        HwSetBits32(m_REG_CTRL, m_CLEMask);
    else
        HwClearBits32(m_REG_CTRL, m_CLEMask);
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on)
        HwSetBits32(m_REG_CTRL, m_ALEMask);
    else
        HwClearBits32(m_REG_CTRL, m_ALEMask);
}

// Gives each of the four DUTs its own address value in a single write cycle, one socket output
// register for each DUT.
void NANDHardwareAPI::AddrWriteSet(const u16 addr[4]) {
    for (int i = 0; i < 4; ++i) HwWrite16(m_REG_SKT_OUT[i], addr[i]);
    // The present output enables are saved, so the call leaves them as it found them.
    const u16 outEn = HwRead16(m_REG_SKT_OUT_EN);
    HwWrite16(m_REG_SKT_OUT_EN, 0xFFFF);
    SetALE(true);
    // The write to the port makes the bus cycle and must fall between raising and lowering ALE,
    // which marks it as an address cycle.
    HwWrite16(m_GangSktPort, 0);
    SetALE(false);
    HwWrite16(m_REG_SKT_OUT_EN, outEn);
    for (int i = 0; i < 4; ++i) HwWrite16(m_REG_SKT_OUT[i], 0);
}

// The controller reads aligned buffers a 32-bit word at a time for speed; the bus cycles are
// the same either way, so one loop serves every buffer here.
void NANDHardwareAPI::DataWriteBuff8(const u8* buf, u32 n) { GangWrite(m_GangSktPort, Bytes8{buf}, n); }
// The count is in words, so buf must hold 2n bytes. The u16 overload takes words already in the
// host's own order.
void NANDHardwareAPI::DataWriteBuff16(const u8* buf, u32 n) { GangWrite(m_GangSktPort, BeWords16{buf}, n); }
void NANDHardwareAPI::DataWriteBuff16(const u16* buf, u32 n) { GangWrite(m_GangSktPort, Words16{buf}, n); }

// The plain compares return one flag word for the whole burst and allow no wrong bits; the
// overloads with allowed and out count them.
u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 n) {
    return ComparePlain(m_CmpDataReg, m_GangSktPort, Bytes8{buf}, n);
}
u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 n) {
    return ComparePlain(m_CmpDataReg, m_GangSktPort, BeWords16{buf}, n);
}
u16 NANDHardwareAPI::DataCompareBuff16(const u16* buf, u32 n) {
    return ComparePlain(m_CmpDataReg, m_GangSktPort, Words16{buf}, n);
}

// Only the low byte of each bus word is counted. out may be null; otherwise it needs room for four
// entries, one for each DUT.
u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 n, int allowed, u32* out) {
    return CompareCounting(*this, Bytes8{buf}, n, 0x00FF, allowed, out);
}
u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 n, int allowed, u32* out) {
    return CompareCounting(*this, BeWords16{buf}, n, 0xFFFF, allowed, out);
}
u16 NANDHardwareAPI::DataCompareBuff16(const u16* buf, u32 n, int allowed, u32* out) {
    return CompareCounting(*this, Words16{buf}, n, 0xFFFF, allowed, out);
}

// Has an effect on legacy adapters only. The pin control bit is raised for a single bus access,
// which either drives value or reads and drops the result.
void NANDHardwareAPI::SetDataPins(u16 value, bool drive) {
    if (!m_bLegacy) return;
    HwSetBits32(m_REG_CTRL, kCtrlDataPinBit);
    HwSetBits32(m_REG_PIN_CTRL, kPinCtrlDataPinBit);
    if (drive)
        HwWrite16(m_GangSktPort, value);
    else
        (void)HwRead16(m_GangSktPort);
    // Only the REG_PIN_CTRL bit is taken back; the bit set in REG_CTRL stays on.
    HwClearBits32(m_REG_PIN_CTRL, kPinCtrlDataPinBit);
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // An object that never reached the host has no registers to restore.
    if (!m_api_p) return;
    LM_Phapi::SetNandLegacyMode(false);
    // -1 brings back the wait states that LM_Phapi read from the chip select at set-up.
    LM_Phapi::SetFPGAAccessWS(-1);
    m_api_p->HWDefaultsSet(0);
    // Takes back the bit that InitPins sets for legacy adapters; clearing it does no harm if it
    // was never set.
    HwClearBits16(m_REG_NAND_MODE, kNandModeLegacyPins);
    // The sequencer is used only on the accelerated FPGA, so its switch mask and state are reset
    // there alone.
    if (m_bAccelerated) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}
