// A NAND hardware API object on a simulated board with four devices of this programmer's type,
// reached through a SimHost, and the NAND cycles a test needs to put data on the devices and
// read them back through the API.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hwaccess.h"
#include "platform/NANDAPI.h"
#include "sim/board/Board.h"
#include "sim/board/BoardHostLink.h"
#include "sim/nand/NandDevice.h"
#include "support/ModuleTest.h"

namespace nandapitest {

// This adapter's pins (the board's default wiring).
constexpr PIN_NAME_E kCE = static_cast<PIN_NAME_E>(8);
constexpr PIN_NAME_E kWE = static_cast<PIN_NAME_E>(6);
constexpr PIN_NAME_E kOE = static_cast<PIN_NAME_E>(187);
constexpr PIN_NAME_E kALE = static_cast<PIN_NAME_E>(188);
constexpr PIN_NAME_E kCLE = static_cast<PIN_NAME_E>(189);
// Legacy adapters' fixed pins.
constexpr PIN_NAME_E kLegacyWE = static_cast<PIN_NAME_E>(166);
constexpr PIN_NAME_E kLegacyOE = static_cast<PIN_NAME_E>(167);
constexpr PIN_NAME_E kLegacyALE = static_cast<PIN_NAME_E>(165);
constexpr PIN_NAME_E kLegacyCLE = static_cast<PIN_NAME_E>(164);

constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = 2 * kPageWords;
constexpr u32 kPagesPerBlock = 64;
constexpr u16 kReadyBit = 0x40;

inline PIN_NAME_E Pin(u32 p) { return static_cast<PIN_NAME_E>(p); }

// A page of bus words, each high byte first.
inline std::vector<u8> PageBytes(u32 seed, u32 words = kPageWords) {
    std::vector<u8> b(2 * words);
    for (u32 k = 0; k < words; ++k) {
        const u16 w = static_cast<u16>(seed * 0x9E37u + k * 0x0101u + (k >> 8));
        b[2 * k] = static_cast<u8>(w >> 8);
        b[2 * k + 1] = static_cast<u8>(w);
    }
    return b;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Runs f and checks the report it raised: this API's source file, code, line and text (null: the
// report has no text).
inline void ExpectReport(const std::function<void()>& f, u32 code, u16 line, const char* text) {
    const ProgApiError e = testsupport::ExpectHostError(f);
    EXPECT_EQ(e.Code(), code);
    EXPECT_EQ(e.Line(), line);
    EXPECT_EQ(e.File(), "..\\NANDAPI");
    EXPECT_EQ(e.HasText(), text != nullptr);
    EXPECT_EQ(e.Text(), text ? text : "");
}

class NandApiTest : public testsupport::ModuleTest {
protected:
    NandApiTest() : installed(board), link(board) {}

    void SetUp() override {
        ModuleTest::SetUp();
        for (u32 s = 0; s < sim::Board::kSockets; ++s) board.InsertDevice(s, sim::NandDescription::ThisDevice(sim::NandTiming::Fast()));
        board.SetAllSocketsPower(true);
        host.AttachBoard(&link);
        RegisterHost();
    }

    void TearDown() override {
        if (api) api->DeleteObj();
        api = nullptr;
        if (expectCleanBus) {
            EXPECT_EQ(Joined(board.Violations()), "");
        }
        EXPECT_TRUE(sim::Board::UnboardedViolations().empty());
        sim::Board::ClearUnboardedViolations();
        EXPECT_TRUE(host.MemoryProblems().empty());
        ModuleTest::TearDown();
    }

    // An initialised object on an FPGA of this version and revision.
    NANDHardwareAPI& Create(u16 version = 0x0010, u8 revision = 1, bool legacy = false) {
        board.Fpga().SetVersion(version, revision);
        api = NANDHardwareAPI::CreateObj();
        EXPECT_NE(api, nullptr);
        EXPECT_EQ(api->Initialize(&host, legacy), 0);
        return *api;
    }

    // Created, with this adapter's pins set up and chip enable low.
    NANDHardwareAPI& Open(u16 version = 0x0010, u8 revision = 1) {
        Create(version, revision);
        api->InitPins(kCE, kWE, kOE, kALE, kCLE);
        api->PinSet(kCE, PIN_LOW);
        return *api;
    }

    sim::NandDevice& Dev(u32 socket) { return *board.Device(socket); }

    // ---- NAND cycles through the API ----
    void Command(u8 c) {
        api->SetCLE(true);
        HwWrite16(api->m_GangSktPort, c);
        api->SetCLE(false);
    }
    void AddressAll(u8 a) {
        api->SetALE(true);
        HwWrite16(api->m_GangSktPort, a);
        api->SetALE(false);
    }
    // Column 0 (two common cycles) and three row cycles, socket s at rows[s].
    void PageAddress(const u32 rows[4]) {
        AddressAll(0);
        AddressAll(0);
        for (u32 shift = 0; shift < 24; shift += 8) {
            u16 bytes[4];
            for (u32 s = 0; s < 4; ++s) bytes[s] = static_cast<u16>((rows[s] >> shift) & 0xFF);
            api->AddrWriteSet(bytes);
        }
    }
    // Status polls through the comparator; the sockets still busy (with `result`, also those
    // whose program or erase failed). The compare mask is cleared again for data compares.
    u16 WaitReady(u32 polls = 200, bool result = false) {
        HwWrite16(host.CmpDataRegAddrGet(), result ? 0xC0 : kReadyBit);
        HwWrite16(host.CmpMaskRegAddrGet(), static_cast<u16>(~(result ? 0xC1 : kReadyBit)));
        Command(0x70);
        u16 flags = 0;
        for (u32 i = 0; i < polls; ++i) {
            flags = HwRead16(api->m_GangSktPort);
            if (!flags) break;
        }
        HwWrite16(host.CmpMaskRegAddrGet(), 0);
        return flags;
    }
    u16 ProgramPage(const u32 rows[4], const std::vector<u8>& bytes) {
        Command(0x80);
        PageAddress(rows);
        api->DataWriteBuff16(bytes.data(), static_cast<u32>(bytes.size() / 2));
        Command(0x10);
        return WaitReady(200, true);
    }
    // 00h-address-30h, the busy wait and 00h back to data output.
    u16 OpenPage(const u32 rows[4]) {
        Command(0x00);
        PageAddress(rows);
        Command(0x30);
        const u16 late = WaitReady();
        Command(0x00);
        return late;
    }
    static void SameRow(u32 row, u32 rows[4]) {
        for (u32 s = 0; s < 4; ++s) rows[s] = row;
    }

    sim::Board board;
    sim::Board::Installation installed;
    sim::BoardHostLink link;
    NANDHardwareAPI* api = nullptr;
    bool expectCleanBus = true;
};

}  // namespace nandapitest
