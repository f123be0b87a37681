// Small services the vendor image-format schemes share.
#pragma once
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "byteorder.h"

namespace vendor {

constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Posts `text` and fails socket index i for the power-up; true when the host answered that no
// socket is left.
inline bool SocketFail(FlashProgAPI* api, u32 i, const char* text) {
    api->EvtLogPost(text);
    return api->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0;
}

// Whether "Check BB Marker In DataFile" is in force for the job (absent counts as on).
inline bool ImageMarkCheckOn(FlashProgAPI* api) {
    u32 v = 0;
    return !(api->SFValueGet("Check BB Marker In DataFile", &v) && v == 0);
}

// The target reads a page as a byte stream; on a 16-bit bus stream byte 2k is the low byte of bus
// word k, which the page buffer holds second. These load and store a big-endian 32-bit value of
// that stream at a buffer position that is a multiple of 4.
inline u32 StreamBe32Load(const u8* p, bool wide) {
    return wide ? static_cast<u32>(p[1]) << 24 | static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[3]) << 8 | p[2]
                : Be32Load(p);
}
inline void StreamBe32Store(u8* p, u32 v, bool wide) {
    if (!wide) {
        Be32Store(p, v);
        return;
    }
    p[1] = static_cast<u8>(v >> 24);
    p[0] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v);
}

}  // namespace vendor
