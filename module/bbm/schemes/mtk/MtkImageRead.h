// Reading the host's image as the MTK formats lay their tables into it. Offsets are raw image
// offsets (spare bytes counted); a table that counts main-area bytes only continues at the next
// page's main area. Values come out in the target's stream order: on a 16-bit bus the image
// holds each bus word high byte first, so the stream's byte pairs are the image's, and a read
// that starts or ends inside a pair takes the whole pair from the image and leaves its other
// byte out.
#pragma once
#include "ProgAPI.h"
#include "basetypes.h"

struct MtkImageGeometry {
    u32 mainBytes;
    u32 pageBytes;  // main and spare bytes
    u32 wordSize;   // bytes per bus word
    // Raw offset of main-area offset m (main areas counted one after the other).
    u64 RawOfMain(u64 m) const { return m / mainBytes * pageBytes + m % mainBytes; }
};

enum MTK_IMAGE_READ_E {
    MTK_IMAGE_READ_OK,
    MTK_IMAGE_READ_SHORT,     // the image ends (or the host gave less) before the last byte
    MTK_IMAGE_READ_IN_SPARE,  // a main-area read that starts inside a spare area
};

// size bytes from raw offset `offset` into buf; with mainOnly over main areas alone, page by
// page; with toStream in the target's stream order. Nothing past buf[size - 1] is written.
MTK_IMAGE_READ_E MtkImageRead(FlashProgAPI* api, const MtkImageGeometry& g, u64 offset, u8* buf, u32 size,
                              bool mainOnly, bool toStream);
