// The FPGA's NAND interface as the NAND algorithm drives it: pins, command, address and data
// cycles to up to four sockets at once (with a per-socket address byte), the comparator with
// per-socket mismatch flags and bit-error counting, and on the accelerated FPGA the NAND
// sequencer that streams pages from block RAM, with the FPGA self-tests.
//
// Socket index i (0..3) is bit i of every socket mask and FPGA DUT number i+1.
#pragma once
#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "basetypes.h"

// Source-file name of every error this class reports.
inline constexpr char kNandApiFile[] = "..\\NANDAPI";

// What the NAND algorithm hands the sequencer set-up.
struct NAND_API_PARMS {
    u32 PageSize;         // page length in bus words, spare included
    u32 NumAddrBytes;     // 3 to 5
    u32 DataWidth;        // 8 or 16
    u32 WaitStates;
    u8 TwoByteReadCmd;    // nonzero: reads use 00h ... 30h
    u32 uSdelayBusyPoll;  // microseconds before busy polling
};

class NANDHardwareAPI {
public:
    NANDHardwareAPI();
    // Restores the hardware defaults. A destroy request always completes: an error the host
    // raises while the defaults are restored is traced, not passed on.
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    // The object lives in the platform's aligned object buffer; null when no block was given.
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();

    // 1 when api is null, else 0 once the registers are known and the FPGA checked.
    int Initialize(FlashProgAPI* api, bool legacy);

    // ---- Pins and bus cycles ------------------------------------------------------------------
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle in which socket i receives addr[i].
    void AddrWriteSet(const u16 addr[4]);
    // n data cycles to every enabled socket. The 16-bit forms take n bus words: from a byte
    // buffer word k is buf[2k] << 8 | buf[2k+1] (the page-buffer rule), from a word array
    // word k is buf[k].
    void DataWriteBuff8(const u8* buf, u32 n);
    void DataWriteBuff16(const u8* buf, u32 n);
    void DataWriteBuff16(const u16* buf, u32 n);
    // n read cycles compared with buf; the OR of the per-socket mismatch flags.
    u16 DataCompareBuff8(const u8* buf, u32 n);
    u16 DataCompareBuff16(const u8* buf, u32 n);
    u16 DataCompareBuff16(const u16* buf, u32 n);
    // The same with bit-error counting: bit i of the result is set when socket i had more than
    // `allowed` differing bits in this call. For such a socket out[i] (when out is given) is
    // the position at which it went over, or-ed with its count there in bits 24-31 (the count
    // saturates at 255); out[i] of the other sockets is left alone.
    u16 DataCompareBuff8(const u8* buf, u32 n, int allowed, u32* out);
    u16 DataCompareBuff16(const u8* buf, u32 n, int allowed, u32* out);
    u16 DataCompareBuff16(const u16* buf, u32 n, int allowed, u32* out);
    // Legacy adapters only: one data cycle driving value, or one read cycle.
    void SetDataPins(u16 value, bool drive);

    bool SpeedUpInstalled() const { return m_bAccelerated; }
    bool IsDUTSpecificCESupported() const { return m_bAccelerated && m_FPGARevision >= 5; }
    void RestoreHWDefaults();
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    // ---- Sequencer (accelerated FPGA) ---------------------------------------------------------
    void SM_InitNandParameters(const NAND_API_PARMS* p);
    // Address set 0 (first buffer) or 1 (second buffer): one word per address cycle, the byte
    // for socket s in bits 8s to 8s+7.
    void SM_SetNandAddr(const u32 addr[5], bool second);
    // Copies n bytes into the first or second buffer as 32-bit words, first byte most
    // significant; a last partial word is built from the bytes there are.
    void CopyData2BRAM(const u8* buf, bool second, u32 n);
    // The n bytes a buffer holds, in the order CopyData2BRAM put them there.
    void CopyBRAM2Data(u8* buf, bool second, u32 n);
    // Start a program or compare transfer of n bus words from that buffer.
    void SM_DataWriteBuff8(u32 n, bool second);
    int SM_DataCompareBuff8(u32 n, bool second, bool variant);
    // Wait for the transfer. Result 0: passed. Otherwise bits 0-3 are the sockets that failed
    // (compare mismatch or time-out) and bits 4-7 mark those that timed out; 0xFF is a
    // sequencer time-out or unexplained failure, which fails every socket. Callers report only
    // bits 0-3 to the host.
    // What the interleaved verify of a program transfer found, taken before a failed result's
    // reset clears it: the sockets whose data differed (SM_COMP_Q_REG) and their bit-error
    // counts (SM_BITERR_REG, 4 bits a socket, 15 meaning 15 or more).
    struct SM_COMPARE_RESULT {
        u32 mismatch;
        u32 bitErrors;
    };
    u8 SM_ProgData_GetResult(SM_COMPARE_RESULT* compare = nullptr);
    u8 SM_VerData_GetResult();
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask();
    void SM_ResetSwitchMask();
    void SM_Clear();
    void SetFPGADefaults();
    void ExtPinEnable(bool on);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 value);
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // ---- State, in its order. Every register member is a bus address. -------------------------
    u32 m_SingleSktPort = 0;
    u32 m_GangSktPort = 0;
    u32 m_CmpDataReg = 0;
    u32 m_REG_CTRL = 0;
    u32 m_REG_SKT_OUT[4] = {0, 0, 0, 0};
    u32 m_REG_SKT_IN[4] = {0, 0, 0, 0};
    u32 m_REG_SKT_OUT_EN = 0;
    u32 m_REG_NAND_MODE = 0;
    u32 m_REG_OSC = 0;
    u32 m_REG_PIN_CTRL = 0;
    u32 m_REG_PIN_CTRL2 = 0;
    u32 m_REG_MODE = 0;
    u32 SM_EXT_PIN_REG = 0;
    u32 SM_BRAM = 0;
    u32 SM_ADDR_RAM = 0;
    u32 SM_BRAM2 = 0;
    u32 SM_CONTROL_REG = 0;
    u32 SM_COUNT_REG = 0;
    u32 m_SM_START_ADDR_REG = 0;
    u32 SM_SWITCH_MASK0_REG = 0;
    u32 SM_SWITCH_MASK1_REG = 0;
    u32 SM_SWITCH_MASK2_REG = 0;
    u32 SM_PIN_ROUTE_REG = 0;
    u32 SM_COMP_Q_REG = 0;
    u32 SM_BITERR_REG = 0;
    u32 m_SM_BUSYWAIT_REG = 0;
    u32 m_DataMask = 0;
    u32 m_CtrlBitMask = 0;   // REG_CTRL bits owned by the chosen pins
    u32 m_StrobeFlags = 0;   // bit 0: OE on pin 5 or 9; bit 1: WE on pin 6 or 10
    u32 m_ALEMask = 0;
    u32 m_CLEMask = 0;
    u32 m_BuffOffset = 0;    // second-buffer offset of the sequencer's transfers
    FlashProgAPI* m_api_p = nullptr;
    bool m_bLegacy = false;
    bool m_bAccelerated = false;
    u16 m_FPGAVersion = 12;
    u8 m_FPGARevision = 0;
    PIN_NAME_E m_pinCE = PIN_NONE;
    PIN_NAME_E m_pinWE = PIN_NONE;
    PIN_NAME_E m_pinOE = PIN_NONE;
    PIN_NAME_E m_pinALE = PIN_NONE;
    PIN_NAME_E m_pinCLE = PIN_NONE;

private:
    void SequencerAddressesSet();
    u32 SecondBufferAddr() const;
    void SM_TransferStart(u32 n, bool second, u32 startCode);
    u8 SM_ResultCollect(u32 polls, const char* who, bool* gaveUp);
    bool SM_TimerTickWait();
};

// FPGA control-register bit of pins 160..191 (bit p-160); 0 for any other pin.
u32 GetAdxRegValue(PIN_NAME_E p);
