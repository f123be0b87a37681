// Byte-order helpers. The module is written for a big-endian controller but must give the
// same device contents on any host, so no code reinterprets a byte buffer as wider words:
// every multi-byte value is loaded or stored byte by byte through these helpers.
#pragma once
#include "basetypes.h"

inline u16 Be16Load(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
inline u16 Le16Load(const u8* p) { return static_cast<u16>((p[1] << 8) | p[0]); }
inline u32 Be32Load(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) |
           (static_cast<u32>(p[2]) << 8) | static_cast<u32>(p[3]);
}
inline u32 Le32Load(const u8* p) {
    return (static_cast<u32>(p[3]) << 24) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[1]) << 8) | static_cast<u32>(p[0]);
}
inline void Be16Store(u8* p, u16 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void Le16Store(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void Be32Store(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
inline void Le32Store(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
inline u16 Swap16(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
inline u32 Swap32(u32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
