// Common ground of the vendor scheme tests: the skip-variant fixture, with image windows that
// start at any block, so that pages near the device end need no image of the whole device.
#pragma once
#include <utility>
#include <vector>

#include "module/bbm/skip/SkipVariantFixture.h"

namespace skipvariant {

class VendorTest : public SkipVariantTest {
protected:
    // A window of `blocks` image blocks from block `first`, every byte a function of where it
    // lies (ImageByte), as a host holding the whole image would hand it out.
    void WindowAt(u32 first, u32 blocks = 1) {
        const u32 blockBytes = params.pagesPerBlock * PageBytes();
        image.assign(static_cast<size_t>(blocks) * blockBytes, 0);
        for (u32 b = 0; b < blocks; ++b)
            for (u32 p = 0; p < params.pagesPerBlock; ++p)
                for (u32 o = 0; o < PageBytes(); ++o)
                    image[(static_cast<size_t>(b) * params.pagesPerBlock + p) * PageBytes() + o] =
                        ImageByte(first + b, p, o);
        win = ImagePageInfo{};
        win.buf_p = image.data();
        win.bufEnd_p = image.data() + image.size() - 1;
        win.imageOffset = first * blockBytes;
        win.startBlk = first;
        win.numBlks = blocks;
    }
    // The window's copy of image page (blk, page).
    const u8* WindowPage(u32 blk, u32 page) const {
        return win.buf_p + (static_cast<size_t>(blk - win.startBlk) * params.pagesPerBlock + page) * PageBytes();
    }
    // A page between the buffer's byte order and the target's byte stream: on a 16-bit bus the
    // target reads stream byte 2k from the low byte of bus word k, which the buffer holds second.
    std::vector<u8> Stream(std::vector<u8> p) const {
        if (params.dataWidth == 16)
            for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
        return p;
    }
    // The page a socket gets for (blk, page), read through a window holding just that block.
    std::vector<u8> PageFor(BadBlockMgr* s, u32 blk, u32 page, u32 socket) {
        WindowAt(blk);
        return PageBytesOf(PageGet(s, blk, page), socket);
    }
};

}  // namespace skipvariant
