// What the FlashFX Pro 3.3 schemes write into the header block's pages, as the target reads
// them: the "dBBM5.00" header with its table and CRC-32, and the BCM5892 tag and software ECC in
// the spare of a header page. The codes themselves are tested against their vectors.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "bbm/codes/Crc.h"
#include "bbm/codes/NandSwEcc.h"
#include "byteorder.h"

namespace dlheader {

using Bytes = std::vector<u8>;

inline void PairsSwap(Bytes& b) {
    for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
}

// The header's little-endian stream for a device of d blocks, an area of r blocks, and the
// table entries (block to value; every other block free).
inline Bytes Header(u32 d, u32 r, u32 pagesPerBlock, u32 pageShift, u32 serial, u32 next,
                    const std::map<u32, u32>& table) {
    Bytes h(4 * r + 48, 0xFF);
    std::memcpy(h.data(), "dBBM5.00", 8);
    Le32Store(&h[8], serial);
    Le32Store(&h[12], 12);
    Le16Store(&h[16], static_cast<u16>(pagesPerBlock));
    h[18] = static_cast<u8>(pageShift);
    h[19] = 0;
    Le16Store(&h[20], static_cast<u16>(r));
    Le16Store(&h[22], 0);
    Le32Store(&h[24], d - r);
    Le32Store(&h[28], r);
    Le32Store(&h[32], 1);
    Le32Store(&h[36], next & 0xFFFFFF);
    Le32Store(&h[40], 0);
    Le32Store(&h[44], 0);
    for (const auto& e : table) Le32Store(&h[44 + 4 * (d - e.first)], e.second);
    Le32Store(&h[44], Crc32Ieee(h.data(), static_cast<u32>(h.size())));
    return h;
}

// A BCM5892 header page: the tag and the software ECC written into the page's little-endian
// stream (wide: the buffer holds 16-bit bus words high byte first), the codes from pos on.
inline Bytes Bcm5892Page(Bytes page, u32 main, u32 pos, bool wide) {
    if (wide) PairsSwap(page);
    u8* spare = &page[main];
    const u32 units = main / 512;
    const u8 tag[4] = {0x42, 0x64, 0xD9, 0x12};
    if (units == 1) {
        std::copy(tag, tag + 4, spare);
        spare[4] = 0x0F;
    } else {
        spare[1] = 0x0F;
        std::copy(tag, tag + 4, spare + 2);
    }
    for (u32 u = 0; u < units; ++u) {
        const u32 w = NANDCalcSwEcc(&page[512 * u], 512);
        for (u32 k = 0; k < 3; ++k) spare[pos + 3 * u + k] = static_cast<u8>(~(w >> (8 * k)));
    }
    Bytes work(512, 0xFF);
    std::copy(spare, spare + (units == 1 ? 8 : 32), work.begin());
    const u32 v = ~NANDCalcSwEcc(work.data(), 512);
    spare[pos + 3 * units] = static_cast<u8>(v);
    spare[pos + 3 * units + 1] = static_cast<u8>(((v >> 12) & 0xF) | ((v >> 16) & 0xF) << 4);
    if (wide) PairsSwap(page);
    return page;
}

}  // namespace dlheader
