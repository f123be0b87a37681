// A board installed for the test's lifetime, with devices of this programmer's type whose busy
// times count polls (the tests count cycles).
#pragma once
#include <gtest/gtest.h>

#include "sim/board/Board.h"
#include "sim/nand/NandDevice.h"

namespace boardtest {

constexpr u32 kCePin = 8;

inline sim::NandDescription FastDevice() { return sim::NandDescription::ThisDevice(sim::NandTiming::Fast()); }

class BoardTest : public ::testing::Test {
protected:
    BoardTest() : installed(board) {}

    // Devices in the sockets of mask, powered and enabled, chip enable low.
    void Populate(u32 mask = 0xF) {
        for (u32 i = 0; i < sim::Board::kSockets; ++i) {
            if (!(mask & (1u << i))) continue;
            board.InsertDevice(i, FastDevice());
            board.SetSocketPower(i, true);
            board.SetSocketEnabled(i, true);
        }
        board.Fpga().SetHostPinLevel(kCePin, 0);
    }
    sim::NandDevice& Dev(u32 socket) { return *board.Device(socket); }

    sim::Board board;
    sim::Board::Installation installed;
};

}  // namespace boardtest
