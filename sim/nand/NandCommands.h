// Command bytes of the NAND interface the algorithm drives.
#pragma once
#include "basetypes.h"

namespace sim {

constexpr u8 kCmdRead = 0x00;            // read setup, or back to data output after 70h
constexpr u8 kCmdReadConfirm = 0x30;     // large-page read: start the array read
constexpr u8 kCmdProgram = 0x80;         // program setup
constexpr u8 kCmdProgramConfirm = 0x10;  // program the page register into the array
constexpr u8 kCmdErase = 0x60;           // block erase setup
constexpr u8 kCmdEraseConfirm = 0xD0;    // start the erase
constexpr u8 kCmdReadId = 0x90;
constexpr u8 kCmdStatus = 0x70;
constexpr u8 kCmdReset = 0xFF;

// Status register bits.
constexpr u8 kStatusFail = 0x01;          // the last program or erase failed
constexpr u8 kStatusArrayReady = 0x20;
constexpr u8 kStatusReady = 0x40;
constexpr u8 kStatusNotProtected = 0x80;  // WP# high

}  // namespace sim
