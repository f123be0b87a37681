#include "bbm/schemes/mtk/MtkImageRead.h"

#include <algorithm>
#include <vector>

#include "bbm/schemes/mtk/MtkByteStream.h"

MTK_IMAGE_READ_E MtkImageRead(FlashProgAPI* api, const MtkImageGeometry& g, u64 offset, u8* buf, u32 size,
                              bool mainOnly, bool toStream) {
    if (size == 0) return MTK_IMAGE_READ_OK;
    const bool pairs = toStream && g.wordSize == 2;
    const u32 lead = pairs ? static_cast<u32>(offset & 1u) : 0u;
    const u64 span64 = u64{size} + lead + (pairs ? ((size + lead) & 1u) : 0u);
    const u32 span = static_cast<u32>(span64);
    std::vector<u8> staged;
    u8* dst = buf;
    if (span != size) {
        staged.resize(span);
        dst = staged.data();
    }
    auto read = [&](u64 from, u8* to, u32 n) {
        u8* p = to;
        return from + n <= 0xFFFFFFFFull && api->ImageBufGet(static_cast<u32>(from), &p, n) == n;
    };
    const u64 start = offset - lead;
    if (!mainOnly) {
        if (!read(start, dst, span)) return MTK_IMAGE_READ_SHORT;
    } else {
        u32 inPage = static_cast<u32>(start % g.pageBytes);
        if (inPage >= g.mainBytes) return MTK_IMAGE_READ_IN_SPARE;
        u64 pageStart = start - inPage;
        for (u32 done = 0; done < span;) {
            const u32 take = std::min(g.mainBytes - inPage, span - done);
            if (!read(pageStart + inPage, dst + done, take)) return MTK_IMAGE_READ_SHORT;
            done += take;
            pageStart += g.pageBytes;
            inPage = 0;
        }
    }
    if (toStream) MtkByteStream(g.wordSize).Reorder(dst, span);
    if (dst != buf) std::copy(dst + lead, dst + lead + size, buf);
    return MTK_IMAGE_READ_OK;
}
