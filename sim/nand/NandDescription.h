// What a simulated NAND package looks like: geometry, bus, address cycles, dies, the optional
// one-time-programmable area and the busy times. A NandDevice is built from one of these.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "basetypes.h"

namespace sim {

// One die (LUN) of a package. Each die has its own chip enable, ID and state machine; together
// the dies' block ranges cover the package's blocks, which the raw-access functions of
// NandDevice number physically (0 .. blocks - 1) whatever die they sit on.
struct NandDieDesc {
    // Bytes the die answers to 90h-00h, in order; further ID reads give 0x00.
    std::vector<u8> idBytes{0xAD, 0xB3};
    // Adapter pin that drives this die's CE#, for the board's wiring only; the device itself
    // is told through NandDevice::SetCE.
    u32 cePin = 8;
    u32 firstBlk = 0;
    u32 lastBlk = 8191;
    // true: the row address carries the die-local block (physical block - firstBlk);
    // false: it carries the physical block, which must lie in [firstBlk, lastBlk].
    bool localBlocks = false;
};

// Vendor OTP area of a die: a few extra pages reached after an entry sequence of commands,
// programmable (bits only cleared) and never erasable. The die leaves OTP mode at a reset or
// power-off. The page is selected by the row address (row 0 .. pages - 1).
struct NandOtpDesc {
    std::vector<u8> entry;              // command bytes that enter OTP mode; empty: no OTP area
    u32 pages = 0;
    std::optional<u8> readConfirm;      // absent: the page loads after the last address cycle
    std::optional<u8> progConfirm;      // absent: every data word is programmed as it arrives
};

// Busy periods of a die and the clock count they run on. The presets:
// - "fast": counted in polls (read cycles of the device and pacing rounds): N polls see the
//   die busy and poll N + 1 sees it ready. Far below the algorithm's poll budgets (read 300,
//   program 500, erase 3000, reset 500), for tests that count cycles.
// - "typical" and "max": nanoseconds, the datasheet figures of this device class: tR up to
//   25 us (given only as a limit), tPROG 250 us typical and 700 us at most, tBERS 2 ms
//   typical and 10 ms at most, tRST 5 us idle or reading, 10 us programming, 500 us erasing.
struct NandTiming {
    enum class Unit : u8 { Polls, Ns };
    const char* preset = "typical";
    Unit unit = Unit::Ns;
    u64 read = 25'000;
    u64 program = 250'000;
    u64 erase = 2'000'000;
    u64 reset = 5'000;            // of a die that is idle or reading
    u64 resetProgram = 10'000;    // of a die that is programming (the program is cut off)
    u64 resetErase = 500'000;     // of a die that is erasing (the erase is cut off)
    // The OTP area's operations are waited for by a fixed delay of the algorithm, never
    // polled: they take no time in any preset.
    u64 otpRead = 0;
    u64 otpProgram = 0;
    // A data cycle (tRC, tWC) in ns: what a device on its own advances its clock by per read
    // cycle, and the slowest pace a sequencer may clock it at. 0 in "fast": nothing but polls
    // counts there.
    u64 cycle = 25;

    static NandTiming Fast();
    static NandTiming Typical() { return NandTiming{}; }
    static NandTiming Max();
    // The preset of that name ("fast", "typical", "max"); false for any other.
    static bool Preset(const std::string& name, NandTiming& out);
};

struct NandDescription {
    u32 mainWords = 1024;      // bus words (cells) per page, main area
    u32 spareWords = 32;       // bus words per page, spare area
    u32 pagesPerBlock = 64;
    u32 blocks = 8192;         // all dies together
    u32 busWidth = 16;         // 16, or 8 (data cycles use the low byte; columns count bytes)
    u32 colCycles = 2;         // column address cycles (column in bus words), LSB first
    u32 rowCycles = 3;         // row address cycles (block * pagesPerBlock + page), LSB first
    bool readConfirm = true;   // large-page read: 00h-address-30h; false: the read starts after the address
    u32 markWord = 0;          // spare word that carries the factory bad-block mark
    std::vector<NandDieDesc> dies{NandDieDesc{}};
    NandOtpDesc otp;
    NandTiming timing;

    u32 PageWords() const { return mainWords + spareWords; }
    u32 BytesPerWord() const { return busWidth / 8; }
    u32 PageBytes() const { return PageWords() * BytesPerWord(); }
    u32 BlockBytes() const { return PageBytes() * pagesPerBlock; }
    // The value of an erased cell: every data line of the bus width high.
    u16 ErasedWord() const { return busWidth == 16 ? 0xFFFF : 0x00FF; }

    // Throws std::invalid_argument naming the first inconsistent field.
    void Validate() const;

    // The device this programmer is built for: 1024+32 words a page, 64 pages, 8192 blocks,
    // 16-bit bus, ID 0xAD 0xB3, one die, 2 column + 3 row cycles, no OTP area; typical
    // datasheet busy times unless told otherwise.
    static NandDescription ThisDevice(const NandTiming& timing = NandTiming::Typical());
    // Test-only: the same geometry split into two dies of 4096 blocks (die-local row
    // addresses; die 0 ID 0xAD 0xB3 on CE pin 8, die 1 ID 0xAD 0xB4 on CE pin 15), each with
    // a 4-page OTP area entered by commands A5h 5Ah, with 30h read and 10h program confirms.
    static NandDescription TestTwoDieOtp(const NandTiming& timing = NandTiming::Typical());
};

}  // namespace sim
