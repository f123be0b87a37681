// Small services the vendor image-format schemes share.
#pragma once
#include <cstdio>

#include "bbm/BadBlockMgr.h"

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

}  // namespace vendor
