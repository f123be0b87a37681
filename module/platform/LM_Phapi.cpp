/*
 * Drives the controller board through memory-mapped registers whose addresses come from the host
 * API object. LMRegisterAPI must store that object first. Initialize then copies the addresses
 * into theLM_Phapi, finds which chip select decodes the FPGA and sets m_initialized last. The
 * register calls trigger this set-up on first use and then mostly change single bits by
 * read-modify-write. Errors go through ExceptionThrow to the host and the debug channel, while
 * text goes through qp_printf or Post2EvtLog. Separate static state serves the stack-like aligned
 * buffer, the allocation list and the millisecond clock.
 */
#include "platform/LM_Phapi.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hwaccess.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\LM_Phapi";

// Adding the unit less one and masking the low bits works only while kAlignedBufRounding is a
// power of two. With a unit of 8, 13 becomes 16 and 16 stays 16.
std::uintptr_t RoundUp(std::uintptr_t v) {
    return (v + kAlignedBufRounding - 1) & ~static_cast<std::uintptr_t>(kAlignedBufRounding - 1);
}

// Top 12 bits of a chip select's base register name the region it decodes.
constexpr u32 kChipSelectRegionMask = 0xFFF00000u;
// The wait-state field takes bits 4 to 7 of an option register, hence the range 0 to 15 that
// SetFPGAAccessWS enforces.
constexpr u32 kScyShift = 4;
constexpr u32 kScyMask = 0xF0u;
constexpr u32 kOr3PatchBit = 0x8000u;
}  // namespace

LM_Phapi theLM_Phapi;

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
const char* LM_Phapi::SFDebugMsg = "Debug Messages in Eventlog";
alignas(std::max_align_t) u8 LM_Phapi::PsHeapBuff[kAlignedBufBytes];
// One entry more than the block limit, because n blocks have n + 1 boundaries.
std::uintptr_t LM_Phapi::pPsElements[kAlignedBufMaxBlocks + 1];
// Counts the live blocks and is also the index of the boundary where the next block starts.
u32 LM_Phapi::pPSCurPtrNum = 0;
LM_Phapi::MallocRecord** LM_Phapi::MallocInfo = nullptr;
u16 LM_Phapi::MallocInfoCount = 0;
// Last raw microsecond reading; a smaller one after it tells ClockMS that the 32-bit count has
// wrapped.
u32 LM_Phapi::s_clockPrev = 0;
u32 LM_Phapi::s_clockExt = 0;
char LM_Phapi::s_printBuf[1000];

// Board type 0 makes SetFPGAAccessWS refuse to work until Initialize has found the board. The 8
// wait states are replaced by the value read from the chip select at that time.
LM_Phapi::LM_Phapi()
    : m_WaitStates(8), m_BoardType(0), m_REG_DUT_SEL(0), m_REG_MODE(0), m_REG_PIN_CTRL(0),
      m_REG_OSC(0), m_REG_NAND_MODE(0), m_REG_FPGA_VER(0), m_REG_SCOPE(0), m_SingleSktPort(0),
      m_GangSktPort(0), m_CmpDataReg(0), m_CmpMaskReg(0), m_bDebugToEvtLog(false) {}

// Frees the tracking records and their array, not the memory blocks that the records point to.
LM_Phapi::~LM_Phapi() {
    for (u16 i = 0; i < MallocInfoCount; ++i) delete MallocInfo[i];
    delete[] MallocInfo;
    MallocInfo = nullptr;
    MallocInfoCount = 0;
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) { m_flashapi_p = api; }

// The host is told first. Its error call throws, so the trace below is reached when no host is
// registered. A null text gets its own format, because %s must not be given a null pointer.
void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
    if (m_flashapi_p) m_flashapi_p->ErrorThrow(code, line, file, text);
    if (text)
        dbgprintf("Error at %s line %d: %s\n", file, line, text);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

// A failed attempt leaves m_initialized false, so the next call that needs the registers tries
// again from the start.
void LM_Phapi::Initialize() {
    LM_Phapi& t = theLM_Phapi;
    FlashProgAPI* api = m_flashapi_p;
    if (!api) {
        // Set-up needs the host's register addresses, which only the handshake brings.
        dbgprintf("LM_Phapi::Initialize: no host API registered\n");
        return;
    }
    t.m_REG_DUT_SEL = api->HwRegAddrGet(HWREG_DUT_SEL);
    t.m_REG_MODE = api->HwRegAddrGet(HWREG_MODE);
    t.m_REG_NAND_MODE = api->HwRegAddrGet(HWREG_NAND_MODE);
    t.m_REG_FPGA_VER = api->HwRegAddrGet(HWREG_FPGA_VER);
    // The scope register's address is not asked for but derived: same 64 KB block as the DUT
    // select register, offset 0x000C. A DUT select address of 0xFA400020 would give 0xFA40000C.
    t.m_REG_SCOPE = (t.m_REG_DUT_SEL & 0xFFFF0000u) | 0x000Cu;
    t.m_SingleSktPort = api->SingleSktPortAddrGet();
    t.m_GangSktPort = api->GangSktPortAddrGet();
    t.m_CmpDataReg = api->CmpDataRegAddrGet();
    t.m_CmpMaskReg = api->CmpMaskRegAddrGet();
    t.m_REG_PIN_CTRL = api->HwRegAddrGet(HWREG_PIN_CTRL);
    t.m_REG_OSC = api->HwRegAddrGet(HWREG_OSC);

    // Only the upper half of the value is the base to which the chip select register offsets are
    // added.
    const u32 base = HwImmrGet() & 0xFFFF0000u;
    // Comparing the top 12 bits asks whether this chip select decodes the 1 MB region at
    // 0xFA400000. Chip select 3 is tried before 0, and the match also decides which option
    // register SetFPGAAccessWS changes later.
    if ((HwRead32(base + PPC_BR3_OFFSET) & kChipSelectRegionMask) == (FPGA_BASE_ADDR & kChipSelectRegionMask)) {
        t.m_BoardType = 1;
        // Remembers the wait states found at set-up, so that SetFPGAAccessWS(-1) can bring them
        // back. A low byte of 0x80 gives 8.
        t.m_WaitStates = static_cast<int>((HwRead32(base + PPC_OR3_OFFSET) & kScyMask) >> kScyShift);
    } else if ((HwRead32(base + PPC_BR0_OFFSET) & kChipSelectRegionMask) == (FPGA_BASE_ADDR & kChipSelectRegionMask)) {
        t.m_BoardType = 2;
        t.m_WaitStates = static_cast<int>((HwRead32(base + PPC_OR0_OFFSET) & kScyMask) >> kScyShift);
    } else {
        // Recorded before the error is raised, because the host's error call may not return.
        t.m_BoardType = 0;
        ExceptionThrow(ERR_BOARD_TYPE, 232, kFile, "unable to determine Controller Board type");
        return;
    }

    // When the host has no such setting, the debug flag keeps its present value.
    u32 value = 0;
    if (api->SFValueGet(SFDebugMsg, &value)) t.m_bDebugToEvtLog = value != 0;
    // Set only after the addresses and the board type are known, since other calls take this flag
    // as leave to use them.
    m_initialized = true;
}

void LM_Phapi::InitializeIfNeeded() {
    if (!m_initialized) Initialize();
}

// The top four bits of the register are the mask, bit 0 for DUT 1. A register value of 0x5000
// gives 5, which means DUTs 1 and 3.
u16 LM_Phapi::ActiveDUTMaskGet() {
    InitializeIfNeeded();
    return static_cast<u16>(HwRead16(theLM_Phapi.m_REG_DUT_SEL) >> DUT_SEL_MASK_SHIFT);
}

u16 ActiveDUTMaskGet() {
    if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
    return LM_Phapi::ActiveDUTMaskGet();
}

// Sets the wait states for FPGA accesses, 0 to 15, or restores those found at set-up when ws is
// -1. An unknown board or a value out of range is reported and leaves the hardware untouched.
void LM_Phapi::SetFPGAAccessWS(int ws) {
    InitializeIfNeeded();
    LM_Phapi& t = theLM_Phapi;
    if (t.m_BoardType == 0) {
        ExceptionThrow(ERR_BOARD_TYPE, 276, kFile, "unknown Controller Board type");
        return;
    }
    if (ws == -1) {
        ws = t.m_WaitStates;
        if (ws < 0 || ws > 15) {
            ExceptionThrow(ERR_PARAM_RANGE, 305, kFile, nullptr);
            return;
        }
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(ERR_PARAM_RANGE, 283, kFile, nullptr);
        return;
    }
    // The base is read afresh here, as Initialize does not keep it.
    const u32 base = HwImmrGet() & 0xFFFF0000u;
    const u32 orAddr = base + (t.m_BoardType == 1 ? PPC_OR3_OFFSET : PPC_OR0_OFFSET);
    // Replaces the wait-state field alone and keeps the other option bits. With ws 5, a low byte
    // of 0x84 becomes 0x54.
    u32 orValue = (HwRead32(orAddr) & ~kScyMask) | (static_cast<u32>(ws) << kScyShift);
    // This bit is cleared on chip select 3 boards only; on chip select 0 it is written back as
    // read.
    if (t.m_BoardType == 1 && (orValue & kOr3PatchBit)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        orValue &= ~kOr3PatchBit;
    }
    HwWrite32(orAddr, orValue);
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    InitializeIfNeeded();
    if (on)
        HwSetBits16(theLM_Phapi.m_REG_NAND_MODE, NAND_MODE_LEGACY);
    else
        HwClearBits16(theLM_Phapi.m_REG_NAND_MODE, NAND_MODE_LEGACY);
}

// Hands out blocks like a stack from a fixed buffer. With a rounding of 8, a first request for 20
// bytes returns boundary 0 and puts boundary 1 at 24 bytes past it, where the next block starts.
// Returns null on failure if the error call comes back.
void* LM_Phapi::AlignedBufGet(u32 size) {
    // Boundary 0 is worked out whenever the buffer is empty, so no separate set-up call is needed.
    if (pPSCurPtrNum == 0) pPsElements[0] = RoundUp(reinterpret_cast<std::uintptr_t>(PsHeapBuff));
    if (pPSCurPtrNum >= kAlignedBufMaxBlocks) {
        ExceptionThrow(ERR_ALIGNED_BUF, 128, kFile, "too many elements allocated");
        return nullptr;  // only reached when no host is there to end the operation
    }
    const std::uintptr_t start = pPsElements[pPSCurPtrNum];
    // A request for zero bytes still takes one rounding unit, so two live blocks never share an
    // address.
    const u32 want = size == 0 ? 1 : size;
    const std::uintptr_t bufEnd = reinterpret_cast<std::uintptr_t>(PsHeapBuff) + kAlignedBufBytes;
    // Compared in the pointer's width, so a huge request cannot wrap round into the buffer.
    const std::uintptr_t room = bufEnd - start;
    const std::uintptr_t rounded = RoundUp(want);
    if (rounded > room) {
        char text[64];
        std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(want));
        ExceptionThrow(ERR_ALIGNED_BUF, 145, kFile, text);
        return nullptr;
    }
    // The count moves only after both checks have passed, so a refused request changes nothing.
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = start + rounded;
    return reinterpret_cast<void*>(start);
}

// Releases the newest block whatever pointer is passed, so callers must free in reverse order of
// allocation. No destructor runs here; the caller runs it first.
void LM_Phapi::AlignedBufFree(void*) {
    // Blocks go back in reverse order, so the pointer needs no looking at; an extra release
    // must not wrap the count and hand out a boundary that was never set.
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

u16 LM_Phapi::FPGAVerGet() {
    InitializeIfNeeded();
    return static_cast<u16>(HwRead32(theLM_Phapi.m_REG_FPGA_VER) & 0xFFFF);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
    InitializeIfNeeded();
    if (on)
        HwSetBits16(theLM_Phapi.m_REG_DUT_SEL, DUT_SEL_HW_BYTE_SWAP);
    else
        HwClearBits16(theLM_Phapi.m_REG_DUT_SEL, DUT_SEL_HW_BYTE_SWAP);
}

// The shift bit is set when the request equals the present byte-swap state and cleared when they
// differ. With swap on, true sets it; with swap off, true clears it. A later change of the swap
// bit does not update it.
void LM_Phapi::EnableAddressShift(bool on) {
    InitializeIfNeeded();
    const bool swapOn = (HwRead16(theLM_Phapi.m_REG_DUT_SEL) & DUT_SEL_HW_BYTE_SWAP) != 0;
    if (on == swapOn)
        HwSetBits16(theLM_Phapi.m_REG_NAND_MODE, NAND_MODE_ADDR_SHIFT);
    else
        HwClearBits16(theLM_Phapi.m_REG_NAND_MODE, NAND_MODE_ADDR_SHIFT);
}

void LM_Phapi::Set32BitAddressShift(int a) {
    InitializeIfNeeded();
    const u32 reg = theLM_Phapi.m_REG_NAND_MODE;
    // Both bits are cleared first so that the two shifts are never selected together. Any value
    // other than 0 or 1 leaves both off.
    HwClearBits16(reg, NAND_MODE_ADDR_SHIFT32 | NAND_MODE_ADDR_SHIFT);
    if (a == 1)
        HwSetBits16(reg, NAND_MODE_ADDR_SHIFT32);
    else if (a == 0)
        HwSetBits16(reg, NAND_MODE_ADDR_SHIFT);
}

// Sockets are numbered opposite to DUTs, so the four bits are mirrored: mask 0x3, DUTs 1 and 2,
// becomes 0xC, sockets 4 and 3.
u16 LM_Phapi::ActiveSocketMaskGet() {
    const u16 dut = ActiveDUTMaskGet();
    u16 sockets = 0;
    for (int i = 0; i < 4; ++i)
        if (dut & (1u << i)) sockets |= static_cast<u16>(1u << (3 - i));
    return sockets;
}

u16 ActiveSocketMaskGet() { return LM_Phapi::ActiveSocketMaskGet(); }

// The two-bit field holds the DUT less one, so 0x0200 in the register gives DUT 3. The result is
// true in single-socket mode; *dut is filled in either way.
bool LM_Phapi::ActiveReadDUTGet(u16* dut) {
    InitializeIfNeeded();
    const u16 sel = HwRead16(theLM_Phapi.m_REG_DUT_SEL);
    *dut = static_cast<u16>(((sel & DUT_SEL_READ_DUT_MASK) >> DUT_SEL_READ_DUT_SHIFT) + 1);
    return (HwRead16(theLM_Phapi.m_REG_MODE) & MODE_SINGLE_SOCKET) != 0;
}

// Same mirrored numbering as ActiveSocketMaskGet: DUT 1 is socket 4 and DUT 4 is socket 1.
bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    *socket = static_cast<u16>(5 - dut);
    return single;
}

void LM_Phapi::SetGNGWSBit(bool on) {
    InitializeIfNeeded();
    if (on)
        HwSetBits16(theLM_Phapi.m_REG_MODE, MODE_GNG_WS);
    else
        HwClearBits16(theLM_Phapi.m_REG_MODE, MODE_GNG_WS);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f) {
    InitializeIfNeeded();
    LM_Phapi& t = theLM_Phapi;
    if (on) {
        // Switching on lifts the off bit, sets the frequency and enables the output last, so the
        // output starts at the chosen frequency. Switching off disables the output first.
        HwClearBits32(t.m_REG_PIN_CTRL, PIN_CTRL_OSC_OFF);
        // The low 8 bits of f go to bits 16 to 23; the rest of the register is kept, as the NAND
        // layer uses its upper half for strobe routing too.
        HwWrite32(t.m_REG_OSC, (HwRead32(t.m_REG_OSC) & ~0x00FF0000u) | ((static_cast<u32>(f) & 0xFF) << 16));
        HwSetBits16(t.m_REG_MODE, MODE_OSC_ENABLE);
    } else {
        HwClearBits16(t.m_REG_MODE, MODE_OSC_ENABLE);
        HwSetBits32(t.m_REG_PIN_CTRL, PIN_CTRL_OSC_OFF);
    }
}

void LM_Phapi::SetGangSktMode(u16 mask) {
    InitializeIfNeeded();
    if (mask > 15) {
        ExceptionThrow(ERR_PARAM_RANGE, 423, kFile, nullptr);
        return;
    }
    LM_Phapi& t = theLM_Phapi;
    HwClearBits16(t.m_REG_MODE, MODE_SINGLE_SOCKET);
    // Replaces the four mask bits and keeps the rest: mask 5 turns 0x2800 into 0x5800. The limit
    // of 15 keeps the mask within its field.
    HwWrite16(t.m_REG_DUT_SEL, static_cast<u16>((HwRead16(t.m_REG_DUT_SEL) & 0x0FFF) | (mask << DUT_SEL_MASK_SHIFT)));
}

// Selects one DUT, 1 to 4, both in the mask and as the one to read. With 0 the mask stays empty,
// so no DUT is active.
void LM_Phapi::SetSingleSktMode(u16 dut) {
    InitializeIfNeeded();
    if (dut > 4) {
        ExceptionThrow(ERR_PARAM_RANGE, 387, kFile, nullptr);
        return;
    }
    LM_Phapi& t = theLM_Phapi;
    HwSetBits16(t.m_REG_MODE, MODE_SINGLE_SOCKET);
    // 0x0CFF clears the mask and the read-DUT field but keeps the byte-swap bit. For DUT 3 the
    // next line adds 0x0200 and 0x4000.
    u16 sel = static_cast<u16>(HwRead16(t.m_REG_DUT_SEL) & 0x0CFF);
    if (dut >= 1) sel = static_cast<u16>(sel | ((dut - 1) << DUT_SEL_READ_DUT_SHIFT) | (1u << (DUT_SEL_MASK_SHIFT + dut - 1)));
    HwWrite16(t.m_REG_DUT_SEL, sel);
}

void LM_Phapi::ScopePinSet(bool on) {
    InitializeIfNeeded();
    if (on)
        HwSetBits16(theLM_Phapi.m_REG_SCOPE, SCOPE_TRIGGER);
    else
        HwClearBits16(theLM_Phapi.m_REG_SCOPE, SCOPE_TRIGGER);
}

void ScopePinSet(bool on) { LM_Phapi::ScopePinSet(on); }

int LM_Phapi::SysEvtChk() { return m_flashapi_p ? m_flashapi_p->SysEventChk() : 0; }
// The address getters do not start the set-up themselves, so they return 0 until Initialize has
// filled the fields.
u32 LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_SingleSktPort; }
u32 LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_GangSktPort; }
u32 GangSktBaseAddrGet() { return LM_Phapi::GangSktBaseAddrGet(); }

u32 LM_Phapi::ClockMS() {
    // A monotonic microsecond count in 32 bits, as the board's run-time clock gives it.
    const u32 now = static_cast<u32>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    // A 32-bit microsecond count wraps after about 71.6 minutes, which is 4294967 whole
    // milliseconds. The wrap shows only as a smaller reading, so the clock must be called at least
    // once in each such period.
    if (now < s_clockPrev) s_clockExt += 4294967u;
    s_clockPrev = now;
    return now / 1000 + s_clockExt;
}

void LM_Phapi::AddMallocInfo(void* ptr, int line, const char* file) {
    MallocRecord* rec = new MallocRecord{ptr, line, {}};
    // The name is copied, cut to 100 characters, so the caller's string need not outlive the
    // record. A null name is stored as empty text.
    std::snprintf(rec->file, sizeof rec->file, "%s", file ? file : "");
    // The array grows by one on each call, and the old one is deleted only after its pointers have
    // been copied.
    MallocRecord** grown = new MallocRecord*[MallocInfoCount + 1];
    for (u16 i = 0; i < MallocInfoCount; ++i) grown[i] = MallocInfo[i];
    grown[MallocInfoCount] = rec;
    delete[] MallocInfo;
    MallocInfo = grown;
    ++MallocInfoCount;
}

void LM_Phapi::RemoveMallocInfo(void* ptr) {
    for (u16 i = 0; i < MallocInfoCount; ++i) {
        if (MallocInfo[i]->ptr != ptr) continue;
        delete MallocInfo[i];
        // Closes the gap and keeps the order. The array is not shrunk; the count alone marks its
        // end, and the next AddMallocInfo allocates a fitting one.
        for (u16 k = i; k + 1 < MallocInfoCount; ++k) MallocInfo[k] = MallocInfo[k + 1];
        --MallocInfoCount;
        return;
    }
    dbgprintf("DynPtrArray::Remove: element not in list\n");
}

void LM_Phapi::DumpMallocInfo() {
    dbgprintf("DumpMallocInfo:\n");
    for (u16 i = 0; i < MallocInfoCount; ++i)
        dbgprintf("MALLOC: p=0x%lX, %s line %d\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(MallocInfo[i]->ptr)),
                  MallocInfo[i]->file, MallocInfo[i]->line);
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text) {
    if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
    LM_Phapi::ExceptionThrow(code, line, file, text);
}

namespace {
// Needs a registered host, which Post2EvtLog checks beforehand. A line of 200 characters goes out
// as pieces of 85, 85 and 30.
void PostLinePieces(const char* line, size_t len) {
    // The event log takes at most 85 characters a line.
    constexpr size_t kPiece = 85;
    char piece[kPiece + 1];
    while (len > 0) {
        const size_t n = len > kPiece ? kPiece : len;
        std::memcpy(piece, line, n);
        piece[n] = '\0';
        LM_Phapi::m_flashapi_p->EvtLogPost(piece);
        line += n;
        len -= n;
    }
}
}  // namespace

// Splits text into lines and posts each to the host's event log. Null text or a missing host makes
// it do nothing.
void Post2EvtLog(const char* text) {
    if (!text) return;
    if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
    if (!LM_Phapi::m_flashapi_p) return;
    const size_t total = std::strlen(text);
    // Works on a copy because line ends are overwritten below and the caller's text is const.
    char* copy = new char[total + 1];
    std::memcpy(copy, text, total + 1);
    size_t pos = 0;
    while (pos < total) {
        char* rest = copy + pos;
        char* end = std::strchr(rest, '\n');
        if (!end) end = std::strchr(rest, '\r');
        size_t lineLen;
        size_t next;
        if (end) {
            lineLen = static_cast<size_t>(end - rest);
            next = pos + lineLen;
            while (next < total && (copy[next] == '\n' || copy[next] == '\r')) copy[next++] = '\0';
        } else {
            lineLen = total - pos;
            next = total;
        }
        // Text that begins with a line end gives a length of 0 here, and no empty entry is posted.
        // Runs of line ends were swallowed above, so "a\n\nb" makes two entries.
        if (lineLen > 0) PostLinePieces(rest, lineLen);
        pos = next;
    }
    delete[] copy;
}

int qp_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // Text beyond 999 characters is cut, yet n is the length the full text would have had, as
    // vsnprintf defines it.
    const int n = std::vsnprintf(LM_Phapi::s_printBuf, sizeof LM_Phapi::s_printBuf, format, ap);
    va_end(ap);
    // The event log is used only once set-up is complete and the host's debug setting is on.
    // Otherwise the text goes out through "%s", so percent signs in it are not read as formats
    // again.
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugToEvtLog)
        Post2EvtLog(LM_Phapi::s_printBuf);
    else
        dbgprintf("%s", LM_Phapi::s_printBuf);
    return n;
}
