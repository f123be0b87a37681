#include "frame/DeviceTables.h"

#include <array>

DEVPARMS _parms = {
    /* reserved00 */ 1,
    /* adapterId */ kDeviceAdapterId,
    /* reserved08 */ 0x6400,
    /* makerId */ 0xAD,
    /* deviceId */ 0xB3,
    /* dataWidth */ 16,
    /* reserved0F */ 0,
    /* devWords */ 553648128u,
    /* numSectors */ 8192,
    /* numPins */ kDevicePinCount,
    /* supply1Level */ 180,
    /* supply2Level */ 800,
    /* supply3Level */ 175,
    /* reserved20 */ 0,
    /* erasePollMax */ 3000,
    /* progPollMax */ 500,
    /* reserved2C */ 3,
    /* bbMarkPos */ 0x8000,
    /* busFlags */ 0x1,
    /* resetFlags */ 0,
    /* algFlags */ 0,
    /* reserved40 */ {0, 0, 0, 0, 0},
};

namespace {
constexpr u32 kEmptyPin = 31;

// Package order of the FBGA137 ball map as the host lists it: the control signals, the two
// supply resources of kinds 10 and 11, the sixteen data lines; every other ball is unused.
constexpr std::array<DEVPINS, kDevicePinCount> BuildPins() {
    std::array<DEVPINS, kDevicePinCount> t{};
    for (auto& e : t) e = DEVPINS{kEmptyPin, 0};
    t[0] = {1, 10};
    t[1] = {3, 10};
    t[2] = {187, 1};
    t[3] = {189, 1};
    t[4] = {1, 11};
    t[5] = {8, 1};
    t[6] = {6, 1};
    t[7] = {3, 11};
    t[12] = {12, 1};
    t[13] = {188, 1};
    t[15] = {15, 1};
    for (u32 k = 0; k < 8; ++k) {
        t[40 + k] = {32 + k, 4};
        t[48 + k] = {96 + k, 4};
    }
    return t;
}
constexpr std::array<DEVPINS, kDevicePinCount> kPins = BuildPins();
}  // namespace

DEVPINS _pins[kDevicePinCount] = {};
namespace {
// The host reads the table as a plain array; fill it from the constant form at load.
const bool kPinsFilled = [] {
    for (u32 i = 0; i < kDevicePinCount; ++i) _pins[i] = kPins[i];
    return true;
}();
}  // namespace

DEVSECTORS _sects[kDeviceSectorEntries] = {
    {0x0, 0x107FF},
    {0x20FEF800, 0x20FFFFFF},
};

StdNandParamsPins alg_params = {
    /* devBlocks */ 8192,
    /* imageBlocks */ 8192,
    /* pagesPerBlock */ 64,
    /* blkBadMax */ 160,
    /* mainWords */ 1024,
    /* spareWords */ 32,
    /* aleStyle */ 3,
    /* readTimeout */ 300,
    /* resetTimeout */ 500,
    /* pinWE */ static_cast<PIN_NAME_E>(6),
    /* pinOE */ static_cast<PIN_NAME_E>(187),
    /* pinALE */ static_cast<PIN_NAME_E>(188),
    /* pinCLE */ static_cast<PIN_NAME_E>(189),
    /* pinCE */ static_cast<PIN_NAME_E>(8),
    /* pinSE */ static_cast<PIN_NAME_E>(0),
    /* bbTypeSFName_p */ nullptr,
    /* hostBlkOffset */ 0,
    /* reserved44 */ 0,
    /* waitStates */ 0,
};
