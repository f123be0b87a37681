#include "module/bbm/skip/SkipVariantFixture.h"

#include <map>

#include "sim/ose/Ose.h"

namespace skipvariant {

std::vector<u32> Blocks(u32 first, u32 count, u32 step) {
    std::vector<u32> out;
    for (u32 k = 0; k < count; ++k) out.push_back(first + k * step);
    return out;
}

u32 GoodBlock(const std::vector<u32>& bad, u32 k, u32 from) {
    for (u32 b = from;; ++b) {
        bool isBad = false;
        for (u32 x : bad) isBad = isBad || x == b;
        if (!isBad && k-- == 0) return b;
    }
}

Layout StandardLayout(u32 blkBadMax) { return Layout{{{}, {3, 4, 10, 700}, {0, 9}, Blocks(2, blkBadMax, 3)}}; }

void SkipVariantTest::Use(const Geometry& g) {
    params.devBlocks = g.devBlocks;
    params.imageBlocks = g.imageBlocks;
    params.pagesPerBlock = g.pagesPerBlock;
    params.blkBadMax = g.blkBadMax;
    params.mainWords = g.mainWords;
    params.spareWords = g.spareWords;
    params.dataWidth = g.dataWidth;
}

void SkipVariantTest::ExpectIdentity(const SchemeIdentity& c) {
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(c.id);
    EXPECT_EQ(typeid(*s), c.type) << c.name;
    EXPECT_EQ(host.EventLog().at(logStart), std::string("Bad blocking scheme = ") + c.name);
    sim::DebugChannel::Clear();
    s.reset();
    EXPECT_EQ(sim::DebugChannel::Text(), c.dtorTrace);
    EXPECT_EQ(host.OutstandingAllocations(), 0u) << c.name;
}

SchemePtr SkipVariantTest::Start(u32 id) {
    host.SetFeature("Bad block handling type", id);
    SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
    s->Initialize();
    return s;
}

bool SkipVariantTest::PowerUp(BadBlockMgr* s, const Layout& bad, std::vector<int>* reportResults) {
    s->NewDevicesNotify();
    std::map<u32, u16> masks;
    for (u32 i = 0; i < 4; ++i)
        for (u32 b : bad[i]) masks[b] |= static_cast<u16>(1u << i);
    for (const auto& m : masks) {
        const int r = s->ReportBadBlock(m.second, m.first);
        if (reportResults) {
            if (r != 0) reportResults->push_back(r);
        } else {
            EXPECT_EQ(r, 0) << "block " << m.first;
        }
    }
    s->PostBadBlockInfo();
    return s->BadBlocksReadNotify();
}

std::vector<u32> SkipVariantTest::Translate(BadBlockMgr* s, u32 log) {
    u32 phys[4] = {log, log, log, log};
    s->BlockNumTranslate(log, phys);
    return std::vector<u32>(phys, phys + 4);
}

u8 SkipVariantTest::ImageByte(u32 blk, u32 page, u32 offset) {
    return static_cast<u8>(blk * 37 + page * 11 + offset * 7 + (offset >> 8));
}

void SkipVariantTest::ImageMake(u32 blocks) {
    const u32 pageBytes = PageBytes();
    image.assign(static_cast<size_t>(blocks) * params.pagesPerBlock * pageBytes, 0);
    size_t at = 0;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < params.pagesPerBlock; ++p)
            for (u32 o = 0; o < pageBytes; ++o) image[at++] = ImageByte(b, p, o);
    win = ImagePageInfo{};
    win.buf_p = image.data();
    win.bufEnd_p = image.data() + image.size() - 1;
    win.imageOffset = 0;
    win.startBlk = 0;
    win.numBlks = blocks;
}

const u8* SkipVariantTest::ImagePage(u32 blk, u32 page) const {
    return image.data() + (static_cast<size_t>(blk) * params.pagesPerBlock + page) * PageBytes();
}

SkipVariantTest::Page SkipVariantTest::PageGet(BadBlockMgr* s, u32 blk, u32 page) {
    Page p{BadBlockMgr::DATA_MODE_IMAGE, {nullptr, nullptr, nullptr, nullptr}};
    s->PageDataGet(blk, page, p.mode, p.data.data(), win);
    return p;
}

std::vector<u8> SkipVariantTest::PageBytesOf(const Page& p, u32 socket) const {
    const u8* d = p.mode == BadBlockMgr::DATA_MODE_IMAGE ? p.data[0] : p.data[socket];
    if (!d) return {};
    return std::vector<u8>(d, d + PageBytes());
}

std::vector<std::string> SkipVariantTest::LogFrom(size_t from) const {
    const auto& log = host.EventLog();
    return std::vector<std::string>(log.begin() + static_cast<long>(from < log.size() ? from : log.size()), log.end());
}

}  // namespace skipvariant
