// The module's layer over the controller board: FPGA socket and mode registers, the memory
// controller's chip selects, the active-socket mask, error reports, event-log lines and the
// aligned object buffer in which the long-lived objects live.
#pragma once
#include <cstdint>
#include <new>
#include <utility>

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "basetypes.h"

// The buffer was sized for a 32-bit target whose placed objects hold 4-byte pointers. Here
// pointers are wider, so the capacity scales with them and every block ends on the alignment
// those pointers need.
constexpr u32 kAlignedBufTargetBytes = 14336;
constexpr u32 kAlignedBufBytes = kAlignedBufTargetBytes * (sizeof(void*) / 4);
constexpr u32 kAlignedBufRounding = alignof(void*) > 4 ? alignof(void*) : 4;
constexpr u32 kAlignedBufMaxBlocks = 14;

// FPGA register identifiers as the host numbers them.
enum : u32 {
    HWREG_SKT_OUT1 = 0,
    HWREG_SKT_OUT2 = 1,
    HWREG_SKT_OUT3 = 2,
    HWREG_SKT_OUT4 = 3,
    HWREG_CTRL = 4,
    HWREG_MODE = 5,
    HWREG_DUT_SEL = 6,
    HWREG_SKT_OUT_EN = 7,
    HWREG_PIN_CTRL = 8,
    HWREG_PIN_CTRL2 = 9,
    HWREG_FPGA_VER = 12,
    HWREG_SKT_IN1 = 13,
    HWREG_SKT_IN2 = 14,
    HWREG_SKT_IN3 = 15,
    HWREG_SKT_IN4 = 16,
    HWREG_OSC = 21,
    HWREG_NAND_MODE = 26,
};

// Register bits.
enum : u16 {
    DUT_SEL_MASK_SHIFT = 12,
    DUT_SEL_READ_DUT_SHIFT = 8,
    DUT_SEL_READ_DUT_MASK = 0x0300,
    DUT_SEL_HW_BYTE_SWAP = 0x0800,
    MODE_SINGLE_SOCKET = 0x0200,
    MODE_GNG_WS = 0x0080,
    MODE_OSC_ENABLE = 0x1000,
    NAND_MODE_LEGACY = 0x0010,
    NAND_MODE_ADDR_SHIFT = 0x0002,
    NAND_MODE_ADDR_SHIFT32 = 0x0400,
    SCOPE_TRIGGER = 0x0080,
};
enum : u32 { PIN_CTRL_OSC_OFF = 0x80000000u, FPGA_BASE_ADDR = 0xFA400000u };

class LM_Phapi {
public:
    LM_Phapi();
    ~LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    static void Initialize();
    static u16 ActiveDUTMaskGet();
    static void SetFPGAAccessWS(int ws);
    static void SetNandLegacyMode(bool on);
    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* p);

    // Members no operation of this module calls; kept with the class.
    static u16 FPGAVerGet();
    static void EnableHWByteSwap(bool on);
    static void EnableAddressShift(bool on);
    static void Set32BitAddressShift(int a);
    static u16 ActiveSocketMaskGet();
    static bool ActiveReadDUTGet(u16* dut);
    static bool ActiveReadSocketGet(u16* socket);
    static void SetGNGWSBit(bool on);
    static void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f);
    static void SetGangSktMode(u16 mask);
    static void SetSingleSktMode(u16 dut);
    static void ScopePinSet(bool on);
    static int SysEvtChk();
    static u32 SingleSktBaseAddrGet();
    static u32 GangSktBaseAddrGet();
    static u32 ClockMS();
    static void AddMallocInfo(void* ptr, int line, const char* file);
    static void RemoveMallocInfo(void* ptr);
    static void DumpMallocInfo();

    // Instance state of theLM_Phapi, in its order.
    int m_WaitStates;
    int m_BoardType;        // 0 not determined, 1 FPGA on chip select 3, 2 on chip select 0
    u32 m_REG_DUT_SEL;
    u32 m_REG_MODE;
    u32 m_REG_PIN_CTRL;
    u32 m_REG_OSC;
    u32 m_REG_NAND_MODE;
    u32 m_REG_FPGA_VER;
    u32 m_REG_SCOPE;
    u32 m_SingleSktPort;
    u32 m_GangSktPort;
    u32 m_CmpDataReg;
    u32 m_CmpMaskReg;
    bool m_bDebugToEvtLog;

    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static const char* SFDebugMsg;

    // The aligned object buffer: boundary k is the end of block k and the start of block k+1.
    alignas(std::max_align_t) static u8 PsHeapBuff[kAlignedBufBytes];
    static std::uintptr_t pPsElements[kAlignedBufMaxBlocks + 1];
    static u32 pPSCurPtrNum;

    // Allocation tracking.
    struct MallocRecord {
        void* ptr;
        int line;
        char file[101];
    };
    static MallocRecord** MallocInfo;
    static u16 MallocInfoCount;

    static u32 s_clockPrev;
    static u32 s_clockExt;
    static char s_printBuf[1000];

private:
    static void InitializeIfNeeded();
};

extern LM_Phapi theLM_Phapi;

// Free functions of the platform layer.
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
u32 GangSktBaseAddrGet();
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);
void Post2EvtLog(const char* text);
int qp_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Builds a T in a block of the aligned object buffer. A constructor that reports an error
// (the host's error call throws) gives its block back, so a failed build leaves no block behind.
template <class T, class... Args>
T* AlignedBufConstruct(Args&&... args) {
    void* block = LM_Phapi::AlignedBufGet(static_cast<u32>(sizeof(T)));
    if (!block) return nullptr;
    try {
        return new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        LM_Phapi::AlignedBufFree(block);
        throw;
    }
}
