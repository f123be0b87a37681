// Device description records: the host-defined tables handed back to the host through the
// algorithm interface, and the NAND algorithm's own description of the device.
#pragma once
#include "ProgAPI.h"
#include "basetypes.h"

struct DEVPARMS {
    u32 reserved00;
    u32 adapterId;
    u16 reserved08;
    u16 makerId;
    u16 deviceId;
    u8 dataWidth;
    u8 reserved0F;
    u32 devWords;
    u32 numSectors;
    u16 numPins;
    u16 supply1Level;
    u16 supply2Level;
    u16 supply3Level;
    u32 reserved20;
    u32 erasePollMax;
    u32 progPollMax;
    u32 reserved2C;
    u32 bbMarkPos;
    u32 busFlags;
    u32 resetFlags;
    u32 algFlags;
    u32 reserved40[5];
};
static_assert(sizeof(DEVPARMS) == 84, "the host reads DEVPARMS by its fixed layout");

// bbMarkPos
enum : u32 { BBMARKPOS_OFFSET_VALID = 0x8000, BBMARKPOS_OFFSET_MASK = 0xFF };

// busFlags
enum : u32 {
    BUS_LARGE_PAGE_READ = 0x1,
    BUS_READ_CONFIRM_TWICE = 0x10,
    BUS_DIRECT_ADDR_REGS = 0x100,
    BUS_PROG_STATUS_EVERY_PAGE = 0x1000,
    BUS_CE_PULSE_AFTER_CMD = 0x10000,
    BUS_CE_PULSE_BEFORE_ID = 0x20000,
    BUS_READY_BIT_SHIFT = 20,
    BUS_READY_BIT_MASK = 0x700000,
    BUS_READY_BIT_VALID = 0x800000,
};

// resetFlags
enum : u32 {
    RST_BEFORE_PROGRAM = 0x1,
    RST_AFTER_SAFETY_ID = 0x2,
    RST_BEFORE_READ = 0x4,
    RST_ONCE_AFTER_ERASE = 0x8,
    RST_AFTER_VERIFY_BLOCK = 0x10,
    RST_FF_ON_SOCKET_CHANGE = 0x20,
    RST_BEFORE_MARK_READ = 0x40,
    RST_BUSY_POLL_EXP_SHIFT = 8,
    RST_BUSY_POLL_EXP_MASK = 0xF00,
};

// algFlags
enum : u32 {
    ALG_ERASE_THROUGH_SCHEME = 0x1,
    ALG_COMMANDS_TWICE = 0x2,
    ALG_FORCE_STD_PATH = 0x4,
    ALG_MARK_LAST_PAGE = 0x10,
    ALG_MARK_SECOND_LAST_PAGE = 0x20,
    ALG_MARK_FIRST_PAGE = 0x40,
    ALG_DIES_MINUS1_SHIFT = 8,
    ALG_DIES_MINUS1_MASK = 0xF00,
    SUBTRACT_STARTBLK = 0x1000,
    ALG_VERIFY_IRQ_MASKED = 0x40000000,
    ALG_SUPPLY3_FIRST = 0x80000000,
};

struct DEVPINS {
    u32 pinId;
    u32 pinKind;
};

struct DEVSECTORS {
    u32 startAddr;  // bus-word address of the sector's first word
    u32 endAddr;    // bus-word address of its last word
};

struct DEVSECTORGROUPS {
    u64 startAddr;
    u32 sectorSize;
    u32 numSectors;
};

// Parameters of the 64-bit interface; the host defines the layout, the algorithm only keeps it.
struct DEVPARMS_64;

struct StdNandParams {
    u32 devBlocks;
    u32 imageBlocks;
    u32 pagesPerBlock;
    u32 blkBadMax;
    u32 mainWords;
    u32 spareWords;
    u32 aleStyle;
    u32 readTimeout;
    u32 resetTimeout;
};

struct StdNandParamsPins {
    u32 devBlocks;
    u32 imageBlocks;
    u32 pagesPerBlock;
    u32 blkBadMax;
    u32 mainWords;
    u32 spareWords;
    u32 aleStyle;
    u32 readTimeout;
    u32 resetTimeout;
    PIN_NAME_E pinWE;
    PIN_NAME_E pinOE;
    PIN_NAME_E pinALE;
    PIN_NAME_E pinCLE;
    PIN_NAME_E pinCE;
    PIN_NAME_E pinSE;
    const char* bbTypeSFName_p;
    u32 hostBlkOffset;
    u8 reserved44;
    u8 waitStates;
};

struct NandDieInfo {
    u32 dieId;
    PIN_NAME_E cePin;
    u32 firstBlk;
    u32 lastBlk;
    u32 reserved10[4];
};

struct NAND_OTP_Entry {
    u32 sector;
    u32 block;
    u32 page;
    u32 column;
};

struct NAND_OTP_Info {
    s32 numEntries;
    u8 cmdPrefixLen;
    u8 cmdPrefix[14];
    u8 cmdFlags;
    u8 readConfirmCmd;
    u8 progConfirmCmd;
    u8 reserved16[14];
    const NAND_OTP_Entry* entries_p;
};
enum : u8 { OTP_SEND_READ_CONFIRM = 0x1, OTP_SEND_PROG_CONFIRM = 0x2 };

// Socket adapters of the maker's catalogue that change the algorithm's pin rules.
bool IsLegacyAdapter(u32 adapterId);
enum : u32 {
    ADAPTER_NEEDS_SE_PIN_169 = 208,   // the V208 adapter routes SE to pin A9 (169)
    ADAPTER_NO_PIN179_RULE = 244,     // exempt from the power-up pin-179 rule
};
