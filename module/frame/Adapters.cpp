#include "DeviceRecords.h"

namespace {
// Socket adapters of the maker's catalogue that wire CE per DUT, CLE and ALE on fixed FPGA pins.
constexpr u32 kLegacyAdapters[24] = {
    100, 101, 102, 103, 104, 105, 110, 111, 112, 113, 114, 115,
    120, 121, 122, 123, 130, 131, 132, 133, 140, 141, 150, 151,
};
}  // namespace

bool IsLegacyAdapter(u32 adapterId) {
    for (u32 a : kLegacyAdapters)
        if (a == adapterId) return true;
    return false;
}
