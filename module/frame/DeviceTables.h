// The compiled-in description of the device this module programs.
#pragma once
#include "DeviceRecords.h"

extern DEVPARMS _parms;
extern DEVPINS _pins[];
extern DEVSECTORS _sects[];
extern StdNandParamsPins alg_params;

constexpr u32 kDevicePinCount = 130;
constexpr u32 kDeviceSectorEntries = 2;
// This device's socket adapter (FBGA137); neither a legacy adapter nor one with special pin rules.
constexpr u32 kDeviceAdapterId = 1370;
