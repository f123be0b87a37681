#include "bbm/codes/Crc.h"

namespace {
constexpr std::array<u32, 256> kCrc32Table = ReflectedCrcTableMake<u32>(0xEDB88320u);
}  // namespace

const std::array<u16, 256> crctbl = ReflectedCrcTableMake<u16>(0x8408u);

u16 Crc16Mcrf4xx(const u8* data, u32 n) {
    u16 reg = 0xFFFF;
    for (u32 k = 0; k < n; ++k) reg = static_cast<u16>((reg >> 8) ^ crctbl[(reg ^ data[k]) & 0xFFu]);
    return reg;
}

u32 Crc32Ieee(const u8* data, u32 n) {
    u32 reg = 0xFFFFFFFFu;
    for (u32 k = 0; k < n; ++k) reg = (reg >> 8) ^ kCrc32Table[(reg ^ data[k]) & 0xFFu];
    return ~reg;
}
