// The host software's programming API as the module sees it. The host owns one object that
// implements both interfaces; the module keeps its pointer and never frees it.
#pragma once
#include <cstring>
#include <exception>
#include <string>

#include "AlgorithmTypes.h"
#include "basetypes.h"

// Host pin resources are numbered; the names below are the ones the module uses by number.
enum PIN_NAME_E : u32 { PIN_NONE = 0 };
enum PIN_LEVEL_E : u32 { PIN_LOW = 0, PIN_HIGH = 1 };

enum : u32 {
    SKT_ENABLE = 1,
    SKT_DISABLE = 4,
    BLK_FLAG_ERASE = 0,
    BLK_FLAG_PROGRAM = 1,
    JOB_OP_PROGRAM = 3,
    JOB_OP_PROGRAM_VERIFY = 10,
    JOB_OP_VERIFY_READ = 13,
    JOB_TYPE_PROGRAM = 1,
    HOST_FLAG_BYTE_ORDER = 8,
    PARAM_IMAGE_SIZE = 18,
    PARAM_IMAGE_SIZE_2 = 19,
};

// What ErrorThrow raises. The report is copied in: callers format their texts into local
// buffers that are gone once the exception unwinds past them.
class ProgApiError : public std::exception {
public:
    ProgApiError(u32 code, u16 line, const char* file, const char* text)
        : m_code(code), m_line(line), m_file(file ? file : ""), m_hasText(text != nullptr),
          m_text(text ? text : "") {
        m_what = "error " + std::to_string(code) + " at " + m_file + " line " + std::to_string(line);
        if (m_hasText) m_what += ": " + m_text;
    }
    u32 Code() const { return m_code; }
    u16 Line() const { return m_line; }
    const std::string& File() const { return m_file; }
    bool HasText() const { return m_hasText; }
    const std::string& Text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    u32 m_code;
    u16 m_line;
    std::string m_file;
    bool m_hasText;
    std::string m_text;
    std::string m_what;
};

// Supplies, pins, addresses and services: what a plain algorithm needs.
class ProgAPI {
public:
    virtual ~ProgAPI() = default;

    virtual void Supply1Set(u16 level, bool apply) = 0;
    virtual void Supply2Set(u16 level, bool apply) = 0;
    virtual void Supply3Set(u16 level, bool apply) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32 a = 0, u32 b = 0) = 0;
    virtual void PinModeSet(PIN_NAME_E pin, u32 mode, PIN_LEVEL_E idle) = 0;
    virtual int PinValidChk(PIN_NAME_E pin) = 0;
    virtual void PinSetupNotify(u32 value) = 0;
    virtual void HWDefaultsSet(u32 value) = 0;

    // Bus addresses of the FPGA registers and ports.
    virtual u32 HwRegAddrGet(u32 id) = 0;
    virtual u32 GangSktPortAddrGet() = 0;
    virtual u32 SingleSktPortAddrGet() = 0;
    virtual u32 CmpDataRegAddrGet() = 0;
    virtual u32 CmpMaskRegAddrGet() = 0;
    virtual u32 PortAddrGet() = 0;

    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* p) = 0;
    virtual void EvtLogPost(const char* line) = 0;
    [[noreturn]] virtual void ErrorThrow(u32 code, u16 line, const char* file, const char* text) = 0;
    virtual void DelayLong(u32 time) = 0;
    virtual void DelayShort(u32 time) = 0;
};

// Job, sockets, image and settings: what a flash algorithm needs on top.
class FlashProgAPI : public ProgAPI {
public:
    virtual int SysEventChk() = 0;
    virtual const u32* JobInfoGet() = 0;
    virtual u32 JobTypeGet() = 0;
    virtual u8 SktFailReport(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data) = 0;
    virtual void SktStateSet(u32 state, u32 socket) = 0;
    virtual int SktActiveChk(u16 socket) = 0;
    virtual int BlockFlagGet(u32 kind, u32 block) = 0;
    virtual void BlockFlagSet(u32 kind, u32 block, bool selected) = 0;
    virtual void BlockFlagCommit() = 0;
    virtual void BBScanNotify(bool done) = 0;
    virtual void PowerStateNotify(bool on) = 0;

    virtual int SFValueGet(const char* name, u32* value) = 0;
    virtual void SFStringGet(const char* name, char** text) = 0;
    virtual const char* ParamStrGet(u32 id) = 0;
    virtual int HostFlagGet(u32 id) = 0;
    virtual u32 ImageBufGet(u32 offset, u8** buf, u32 length) = 0;
    virtual u32 WorkSpaceGet(u8** buf) = 0;
};
