// The host's record of one image window, passed to Program, Verify and Read and on to the
// scheme's page operations.
#pragma once
#include "basetypes.h"

struct ImagePageInfo {
    u8* buf_p;          // start of the window in host memory
    u8* bufEnd_p;       // end of the window (see the users for last byte vs. one past it)
    u32 imageOffset;    // image byte offset of buf_p
    u32 startBlk;       // first image block of this call (OTP: first OTP sector)
    u32 numBlks;        // image blocks of this call (OTP: sectors)
    u32 reserved[4];    // further host fields the module does not read
};
