#include "bbm/codes/Crc.h"

namespace {
constexpr std::array<u32, 256> kCrc32Table = ReflectedCrcTableMake<u32>(0xEDB88320u);
constexpr std::array<u16, 256> kCrc8005Table = MsbFirstCrcTableMake<u16>(0x8005u);
}  // namespace

const std::array<u16, 256> crctbl = ReflectedCrcTableMake<u16>(0x8408u);

u16 Crc16Mcrf4xx(const u8* data, u32 n) {
    u16 reg = 0xFFFF;
    for (u32 k = 0; k < n; ++k) reg = static_cast<u16>((reg >> 8) ^ crctbl[(reg ^ data[k]) & 0xFFu]);
    return reg;
}

u16 Crc16Poly8005(const u8* data, u32 n, u16 preset) {
    u16 reg = preset;
    for (u32 k = 0; k < n; ++k) reg = static_cast<u16>((reg << 8) ^ kCrc8005Table[((reg >> 8) ^ data[k]) & 0xFFu]);
    return reg;
}

u32 Crc32Ieee(const u8* data, u32 n) {
    u32 reg = 0xFFFFFFFFu;
    for (u32 k = 0; k < n; ++k) reg = (reg >> 8) ^ kCrc32Table[(reg ^ data[k]) & 0xFFu];
    return ~reg;
}
