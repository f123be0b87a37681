// Common ground for the skip-variant scheme tests: geometries, a power-up with per-socket
// bad-block layouts, translation, and an image window whose every byte tells where it lies.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/BbmFixture.h"

namespace skipvariant {

using SchemePtr = testsupport::SchemePtr<BadBlockMgr>;
// The bad blocks of each socket index, ascending.
using Layout = std::array<std::vector<u32>, 4>;

struct Geometry {
    u32 devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords;
    u8 dataWidth;
};
// This device: 16-bit bus, 1024 + 32 words a page.
constexpr Geometry kThisDevice = {8192, 8192, 64, 160, 1024, 32, 16};
// Test-only geometries for the schemes that refuse this device: an 8-bit large page
// (2048 + 64 bytes), a 16-bit large page (2048 + 64 words) and an 8-bit small page.
constexpr Geometry kLargePage8 = {1024, 1024, 64, 20, 2048, 64, 8};
constexpr Geometry kLargePage16 = {1024, 1024, 64, 20, 2048, 64, 16};
constexpr Geometry kSmallPage8 = {1024, 1024, 32, 20, 512, 16, 8};

// count blocks from first, step apart.
std::vector<u32> Blocks(u32 first, u32 count, u32 step = 1);
// The (k+1)-th block at or after `from` that is not in `bad`, counted one block at a time: the
// place skipping gives image block from + k.
u32 GoodBlock(const std::vector<u32>& bad, u32 k, u32 from = 0);

// The four layouts of the standard power-up: none, scattered, block 0 bad, and the allowed
// number of bad blocks spread over the device (from block 2, every third block).
Layout StandardLayout(u32 blkBadMax);

// What tells a registered scheme apart: ID, display name, class, destructor trace.
struct SchemeIdentity {
    u32 id;
    const char* name;
    const std::type_info& type;
    const char* dtorTrace;
};

class SkipVariantTest : public testsupport::BbmTest {
protected:
    void Use(const Geometry& g);
    // Builds and initialises the scheme, checks its class and the name it logs, releases it,
    // and checks the destructor's trace and that every host allocation went back.
    void ExpectIdentity(const SchemeIdentity& c);
    // Builds the scheme registered under id and runs its Initialize.
    SchemePtr Start(u32 id);
    // One power-up as the algorithm runs it: new devices, every bad block reported in ascending
    // order with the mask of the sockets it is bad on, the listing, the check. Returns the
    // check's result; reportResults collects what ReportBadBlock answered, where not 0.
    bool PowerUp(BadBlockMgr* s, const Layout& bad, std::vector<int>* reportResults = nullptr);
    static std::vector<u32> Translate(BadBlockMgr* s, u32 log);

    // An image of `blocks` blocks (the window holds exactly these), every byte a function of
    // its block, page and offset.
    void ImageMake(u32 blocks);
    static u8 ImageByte(u32 blk, u32 page, u32 offset);
    const u8* ImagePage(u32 blk, u32 page) const;
    u32 PageBytes() const { return params.dataWidth / 8 * (params.mainWords + params.spareWords); }

    struct Page {
        BadBlockMgr::DATA_MODE_E mode;
        std::array<u8*, 4> data;
    };
    Page PageGet(BadBlockMgr* s, u32 blk, u32 page);
    // The page a socket gets, as bytes (empty: no page).
    std::vector<u8> PageBytesOf(const Page& p, u32 socket) const;

    // The event-log lines from `from` on.
    std::vector<std::string> LogFrom(size_t from) const;

    std::vector<u8> image;
    ImagePageInfo win{};
};

}  // namespace skipvariant
