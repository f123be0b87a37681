// The module's hardware seam on the development host: every access goes to the installed
// board. Without one the access is recorded and reads give 0, so a forgotten installation
// shows up as a violation rather than a crash.
#include "hwaccess.h"

#include "sim/board/Board.h"

using sim::Board;

u8 HwRead8(u32 addr) {
    if (Board* b = Board::Active()) return b->Read8(addr);
    Board::RecordUnboarded("8-bit read", addr);
    return 0;
}

u16 HwRead16(u32 addr) {
    if (Board* b = Board::Active()) return b->Read16(addr);
    Board::RecordUnboarded("16-bit read", addr);
    return 0;
}

u32 HwRead32(u32 addr) {
    if (Board* b = Board::Active()) return b->Read32(addr);
    Board::RecordUnboarded("32-bit read", addr);
    return 0;
}

void HwWrite8(u32 addr, u8 value) {
    if (Board* b = Board::Active()) return b->Write8(addr, value);
    Board::RecordUnboarded("8-bit write", addr);
}

void HwWrite16(u32 addr, u16 value) {
    if (Board* b = Board::Active()) return b->Write16(addr, value);
    Board::RecordUnboarded("16-bit write", addr);
}

void HwWrite32(u32 addr, u32 value) {
    if (Board* b = Board::Active()) return b->Write32(addr, value);
    Board::RecordUnboarded("32-bit write", addr);
}

u32 HwImmrGet() {
    if (Board* b = Board::Active()) return b->Cpu().Immr();
    Board::RecordUnboarded("IMMR read", 0);
    return 0;
}

u32 HwPvrGet() {
    if (Board* b = Board::Active()) return b->Cpu().Pvr();
    Board::RecordUnboarded("PVR read", 0);
    return 0;
}

u32 HwExtIrqDisable() {
    if (Board* b = Board::Active()) return b->Cpu().ExtIrqDisable();
    Board::RecordUnboarded("external interrupt disable", 0);
    return 0;
}

void HwExtIrqRestore(u32 previous) {
    if (Board* b = Board::Active()) return b->Cpu().ExtIrqRestore(previous);
    Board::RecordUnboarded("external interrupt restore", 0);
}

// The pacing loops and cache flushes touch no register: without a board they just do nothing.
void HwSpin(u32 rounds) {
    if (Board* b = Board::Active()) b->Spin(rounds);
}

void HwCacheFlush(const void* p, u32 bytes) {
    if (Board* b = Board::Active()) b->Cpu().CacheFlush(p, bytes);
}
