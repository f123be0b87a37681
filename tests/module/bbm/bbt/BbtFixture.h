// Common ground for the table scheme tests: the test-only geometries of the schemes that refuse
// this device, and an image window over a run of blocks anywhere on the device (the host holds
// the same bytes for ImageBufGet). The expected pages come from support/TablePages.h.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/bbm/partition/PartitionFixture.h"
#include "support/TablePages.h"

namespace bbttest {

using namespace partitiontest;
using skipvariant::Geometry;
using skipvariant::GoodBlock;
using skipvariant::kLargePage8;
using skipvariant::kLargePage16;
using skipvariant::kThisDevice;

// 8-bit, 4096 + 224 bytes a page (the i.MX51 boot device).
constexpr Geometry kMx51Page = {1024, 1024, 64, 20, 4096, 224, 8};
// 8-bit, 4096 + 128 bytes a page, 128 pages a block, 4096 blocks (the pairwise table device).
constexpr Geometry kPairPage = {4096, 4096, 128, 40, 4096, 128, 8};

using tablepages::TopGood;

// Where two byte runs first differ, for a failure message.
inline std::string FirstDiff(const std::vector<u8>& got, const std::vector<u8>& want) {
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t k = 0; k < got.size(); ++k)
        if (got[k] != want[k])
            return "byte " + std::to_string(k) + ": " + std::to_string(got[k]) + ", wanted " + std::to_string(want[k]);
    return "equal";
}
#define EXPECT_BYTES(got, want) EXPECT_TRUE((got) == (want)) << FirstDiff((got), (want))

class BbtTest : public PartitionTest {
protected:
    // An image window over blocks first .. first + count - 1, every byte a function of its
    // block, page and offset; the host holds the same bytes.
    void WindowMake(u32 first, u32 count) {
        const u32 pageBytes = PageBytes();
        image.assign(static_cast<size_t>(count) * params.pagesPerBlock * pageBytes, 0);
        size_t at = 0;
        for (u32 b = first; b < first + count; ++b)
            for (u32 p = 0; p < params.pagesPerBlock; ++p)
                for (u32 o = 0; o < pageBytes; ++o) image[at++] = ImageByte(b, p, o);
        m_first = first;
        WindowSet();
    }
    // After the test changed `image`: the window and the host's copy follow it.
    void WindowSet() {
        const u64 blockBytes = static_cast<u64>(params.pagesPerBlock) * PageBytes();
        win = ImagePageInfo{};
        win.buf_p = image.data();
        win.bufEnd_p = image.data() + image.size() - 1;
        win.imageOffset = static_cast<u32>(m_first * blockBytes);
        win.startBlk = m_first;
        win.numBlks = static_cast<u32>(image.size() / blockBytes);
        host.SetImage(image, m_first * blockBytes);
    }
    u8* WinPage(u32 blk, u32 page) {
        return image.data() + (static_cast<size_t>(blk - m_first) * params.pagesPerBlock + page) * PageBytes();
    }
    std::vector<u8> WinPageBytes(u32 blk, u32 page) {
        const u8* p = WinPage(blk, page);
        return std::vector<u8>(p, p + PageBytes());
    }
    bool Logged(const std::string& line) const {
        return std::find(host.EventLog().begin(), host.EventLog().end(), line) != host.EventLog().end();
    }
    // The failures' socket masks, in order.
    std::vector<u8> FailedMasks() const {
        std::vector<u8> m;
        for (const auto& f : host.Failures()) m.push_back(f.mask);
        return m;
    }

    u32 m_first = 0;
};

}  // namespace bbttest
