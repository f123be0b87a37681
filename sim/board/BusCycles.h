// NAND bus cycles issued through the hardware seam the way the module issues them on this
// board (CLE/ALE bits in REG_CTRL, the gang port, per-socket address registers, the
// comparator). Board tests and benchmarks use them to drive the installed board like the
// module would, without the module.
#pragma once
#include "basetypes.h"
#include "hwaccess.h"
#include "sim/board/AddressMap.h"

namespace sim::cycles {

// This adapter: ALE on FPGA pin 188, CLE on 189.
constexpr u32 kAleBit = 1u << (188 - 160);
constexpr u32 kCleBit = 1u << (189 - 160);
constexpr u16 kReadyBit = 0x40;
// A program or erase result: ready, not write-protected, and FAIL (bit 0) clear.
constexpr u16 kResultPass = 0xC0;
constexpr u16 kResultCompared = 0xC1;

inline void Command(u8 c) {
    HwSetBits32(kRegCtrlAddr, kCleBit);
    HwWrite16(kGangPortAddr, c);
    HwClearBits32(kRegCtrlAddr, kCleBit);
}

inline void AddressAll(u8 a) {
    HwSetBits32(kRegCtrlAddr, kAleBit);
    HwWrite16(kGangPortAddr, a);
    HwClearBits32(kRegCtrlAddr, kAleBit);
}

// One address cycle with socket s taking bytes[s].
inline void AddressPerSocket(const u8 bytes[4]) {
    for (u32 s = 0; s < 4; ++s) HwWrite16(FpgaRegAddr(kIdSktOut1 + s), bytes[s]);
    const u16 savedEnable = HwRead16(FpgaRegAddr(kIdSktOutEn));
    HwWrite16(FpgaRegAddr(kIdSktOutEn), 0xFFFF);
    HwSetBits32(kRegCtrlAddr, kAleBit);
    HwWrite16(kGangPortAddr, 0);
    HwClearBits32(kRegCtrlAddr, kAleBit);
    HwWrite16(FpgaRegAddr(kIdSktOutEn), savedEnable);
    for (u32 s = 0; s < 4; ++s) HwWrite16(FpgaRegAddr(kIdSktOut1 + s), 0);
}

// Three row cycles, least significant byte first; socket s takes rows[s].
inline void RowAddress(const u32 rows[4]) {
    for (u32 shift = 0; shift < 24; shift += 8) {
        u8 bytes[4];
        for (u32 s = 0; s < 4; ++s) bytes[s] = static_cast<u8>(rows[s] >> shift);
        AddressPerSocket(bytes);
    }
}

// Column (2 cycles, common) and row of a page.
inline void PageAddress(const u32 rows[4], u16 column = 0) {
    AddressAll(static_cast<u8>(column));
    AddressAll(static_cast<u8>(column >> 8));
    RowAddress(rows);
}

// Status polls until every enabled socket is ready; returns the sockets still busy. With
// `result` the FAIL bit is compared too, as a program or erase is waited for: the sockets still
// busy or failed.
inline u16 WaitReady(u32 polls = 100, bool result = false) {
    HwWrite16(kCmpDataAddr, result ? kResultPass : kReadyBit);
    HwWrite16(kCmpMaskAddr, static_cast<u16>(~(result ? kResultCompared : kReadyBit)));
    Command(0x70);
    u16 flags = 0;
    for (u32 i = 0; i < polls; ++i) {
        flags = HwRead16(kGangPortAddr);
        if (!flags) break;
        HwSpin(10);
    }
    return flags;
}

inline void WriteWords(const u16* words, u32 n) {
    for (u32 i = 0; i < n; ++i) HwWrite16(kGangPortAddr, words[i]);
}

// n read cycles compared with words; the OR of the flags.
inline u16 CompareWords(const u16* words, u32 n) {
    u16 flags = 0;
    for (u32 i = 0; i < n; ++i) {
        HwWrite16(kCmpDataAddr, words[i]);
        flags = static_cast<u16>(flags | HwRead16(kGangPortAddr));
    }
    return flags;
}

// 80h-address-data-10h, then the wait for its result.
inline u16 ProgramPage(const u32 rows[4], const u16* words, u32 n) {
    Command(0x80);
    PageAddress(rows);
    WriteWords(words, n);
    Command(0x10);
    return WaitReady(1000, true);
}

// 00h-address-30h, the busy wait, and 00h back to data output.
inline u16 OpenPage(const u32 rows[4], u16 column = 0) {
    Command(0x00);
    PageAddress(rows, column);
    Command(0x30);
    const u16 late = WaitReady();
    Command(0x00);
    return late;
}

inline u16 EraseBlock(const u32 rows[4]) {
    Command(0x60);
    RowAddress(rows);
    Command(0xD0);
    return WaitReady(10000, true);
}

}  // namespace sim::cycles
