// The target's byte stream as it lies in a page buffer. MTK formats give their numbers as a
// little-endian byte stream. On a 16-bit bus the target reads stream byte 2k from the low byte
// of bus word k, and a page buffer holds each bus word high byte first, so stream byte j sits
// at buffer byte j ^ 1; on an 8-bit bus stream and buffer are the same. Reading and writing a
// value byte by byte through this gives the same device contents on any host.
#pragma once
#include "basetypes.h"

class MtkByteStream {
public:
    explicit MtkByteStream(u32 wordSize) : m_flip(wordSize == 2 ? 1u : 0u) {}

    u32 Index(u32 j) const { return j ^ m_flip; }
    u8 Get8(const u8* buf, u32 j) const { return buf[Index(j)]; }
    void Set8(u8* buf, u32 j, u8 v) const { buf[Index(j)] = v; }

    u32 Le32Get(const u8* buf, u32 j) const {
        return static_cast<u32>(Get8(buf, j)) | static_cast<u32>(Get8(buf, j + 1)) << 8 |
               static_cast<u32>(Get8(buf, j + 2)) << 16 | static_cast<u32>(Get8(buf, j + 3)) << 24;
    }
    void Le32Set(u8* buf, u32 j, u32 v) const {
        for (u32 k = 0; k < 4; ++k) Set8(buf, j + k, static_cast<u8>(v >> (8 * k)));
    }
    void Le16Set(u8* buf, u32 j, u16 v) const {
        Set8(buf, j, static_cast<u8>(v));
        Set8(buf, j + 1, static_cast<u8>(v >> 8));
    }

    // Turns n buffer bytes into stream order, or back (the exchange is its own inverse); n is
    // even on a 16-bit bus.
    void Reorder(u8* buf, u32 n) const {
        if (!m_flip) return;
        for (u32 k = 0; k + 1 < n; k += 2) {
            const u8 t = buf[k];
            buf[k] = buf[k + 1];
            buf[k + 1] = t;
        }
    }

private:
    u32 m_flip;
};
