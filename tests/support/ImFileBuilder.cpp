#include "support/ImFileBuilder.h"

#include "bbm/codes/PjnBch.h"

namespace testsupport {

ImFileBuilder::ImFileBuilder(const ImGeometry& g, u32 blocks, u32 seed)
    : m_geo(g), m_image(static_cast<size_t>(blocks) * g.BlockBytes()) {
    // Every byte differs from its neighbours and from the erased state, FDM bytes 0-1 of each
    // sector (the good-block indicator of sector 0) excepted: they read erased, as a good
    // block's do.
    for (size_t k = 0; k < m_image.size(); ++k) {
        const u32 inPage = static_cast<u32>(k % g.PageBytes());
        const bool indicator = inPage >= g.mainBytes && (inPage - g.mainBytes) % 16 < 2;
        m_image[k] = indicator ? 0xFF : static_cast<u8>((k * 7 + (k >> 11) * 13 + seed * 29 + 1) % 251);
    }
}

void ImFileBuilder::StreamRaw(u64 raw, const std::vector<u8>& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) {
        const u64 at = raw + k;
        m_image.at(static_cast<size_t>(m_geo.wordSize == 2 ? at ^ 1 : at)) = bytes[k];
    }
}

void ImFileBuilder::StreamMain(u64 raw, const std::vector<u8>& bytes) {
    // A table the header places outside the image (a case of its own) is not written.
    if (raw >= m_image.size()) return;
    u64 at = raw;
    for (u8 b : bytes) {
        if (at % m_geo.PageBytes() == m_geo.mainBytes) at += m_geo.spareBytes;
        m_image.at(static_cast<size_t>(m_geo.wordSize == 2 ? at ^ 1 : at)) = b;
        ++at;
    }
}

std::vector<u8> ImFileBuilder::Le32(const std::vector<u32>& words) {
    std::vector<u8> out;
    for (u32 w : words)
        for (u32 k = 0; k < 4; ++k) out.push_back(static_cast<u8>(w >> (8 * k)));
    return out;
}

void ImFileBuilder::Layout(const ImHeader& h, const std::vector<ImBoot>& boots, const std::vector<ImRecord>& images,
                           const std::vector<u32>& ctrl, const std::vector<std::vector<ImRegion>>& regions) {
    const u32 pageSize = h.pageSize ? h.pageSize : m_geo.mainBytes;
    const u32 blockSize = h.blockSize ? h.blockSize : (m_geo.mainBytes * m_geo.pagesPerBlock) >> 10;
    const u32 ioWidth = h.ioWidth ? h.ioWidth : 8 * m_geo.wordSize;
    const u32 ctrlOffset = h.ctrlInfoOffset ? h.ctrlInfoOffset : m_geo.mainBytes - 8;
    const u32 bootCount = h.bootRecordCount >= 0 ? static_cast<u32>(h.bootRecordCount) : static_cast<u32>(boots.size());
    const u32 imageCount =
        h.imageRecordCount >= 0 ? static_cast<u32>(h.imageRecordCount) : static_cast<u32>(images.size());
    StreamMain(0, Le32({pageSize | blockSize << 16, 0, ioWidth | h.featureSet << 8, h.fdmVer | h.eccVer << 16,
                        h.imexVer, 0, 0, 0, h.bootRecordOffset, h.imageRecordOffset, ctrlOffset,
                        bootCount | imageCount << 16}));
    std::vector<u32> words;
    for (const ImBoot& b : boots) words.insert(words.end(), {b.start, b.count, 0xA5A5A5A5u, b.reserve});
    StreamMain(h.bootRecordOffset, Le32(words));
    words.clear();
    for (const ImRecord& r : images) words.insert(words.end(), {r.start, r.count, r.attribute, r.reserve});
    StreamMain(h.imageRecordOffset, Le32(words));
    words.assign(1, static_cast<u32>(ctrl.size()));
    words.insert(words.end(), ctrl.begin(), ctrl.end());
    StreamMain(ctrlOffset, Le32(words));

    size_t d = 0;
    for (const ImRecord& r : images) {
        if (!(r.attribute & 0x04) || d >= regions.size()) continue;
        u32 first = r.start;
        for (const ImRegion& g : regions[d]) {
            const u32 blockMain = m_geo.pagesPerBlock * m_geo.mainBytes;
            const u32 mapBlocks = (g.mappingTableSize + blockMain - 1) / blockMain;
            StreamRaw(Raw(first, 0), Le32({g.headerBlocks, g.groupNum, static_cast<u32>(g.table.size()), g.dataBlocks,
                                           0, g.rvdStart, 0, g.mappingTableSize, 0, 0, 0, 0}));
            StreamRaw(Raw(first, 0, 48), Le32(g.table));
            first += g.headerBlocks + mapBlocks + g.dataBlocks;
        }
        ++d;
    }
}

// ---- The standard layout ------------------------------------------------------------------------

std::vector<ImBoot> StandardIm::Boots() { return {{1, 2, 0}, {3, 2, 4}, {5, 1, 0}}; }

std::vector<ImRecord> StandardIm::Images() {
    return {{6, 3, 0x00, 5}, {9, 2, 0x01, 0}, {11, 3, 0x60, 0}, {14, 1, 0x10, 0},
            {15, 2, 0x80, 0}, {17, 5, 0x04, 0}, {22, 3, 0x04, 0}};
}

std::vector<u32> StandardIm::Ctrl() {
    std::vector<u32> c;
    for (u32 p = 0; p < kPositions; ++p) c.push_back(PositionBlock(p));
    return c;
}

std::vector<std::vector<ImRegion>> StandardIm::Regions() {
    auto e = [](u32 block, u32 group) { return block << 8 | group; };
    // FS image 0: a header block, one mapping-table block, three data blocks; two groups,
    // spares from entry 4 (entry 3 lies below it and is never taken).
    ImRegion r0{1, 2, 3, 4, 2 * 3 + 16,
                {e(200, 0), e(201, 1), e(202, 0), e(250, 1), e(210, 0), e(211, 1), e(212, 0), e(213, 1), e(214, 0),
                 e(215, 0)}};
    // FS image 1: no header block, its mapping table on the image's first block.
    ImRegion r1{0, 1, 2, 2, 2 * 2 + 16, {e(300, 0), e(301, 0), e(310, 0), e(311, 0)}};
    return {{r0}, {r1}};
}

std::vector<u32> StandardIm::Selected() {
    std::vector<u32> v;
    for (u32 b = 0; b < kBlocks; ++b)
        if (b != 17) v.push_back(b);
    return v;
}

std::vector<u8> StandardIm::Build(const ImHeader& h, u32 seed) {
    ImFileBuilder b(ImGeometry{}, kBlocks, seed);
    b.Layout(h, Boots(), Images(), Ctrl(), Regions());
    return b.Image();
}

// ---- The device's view ---------------------------------------------------------------------------

namespace {
constexpr u32 kSector = 528;
u32 StreamIndex(const ImGeometry& g, u32 j) { return g.wordSize == 2 ? j ^ 1 : j; }
}  // namespace

std::vector<u8> DeviceSectors(const ImGeometry& g, const std::vector<u8>& page) {
    std::vector<u8> out;
    for (u32 k = 0; k < g.mainBytes / 512; ++k) {
        out.insert(out.end(), page.begin() + 512 * k, page.begin() + 512 * (k + 1));
        const auto spare = page.begin() + g.mainBytes + 16 * k;
        out.insert(out.end(), spare, spare + 16);
    }
    return out;
}

u32 StreamLe32Get(const ImGeometry& g, const std::vector<u8>& page, u32 at) {
    u32 v = 0;
    for (u32 k = 0; k < 4; ++k) v |= static_cast<u32>(page[StreamIndex(g, at + k)]) << (8 * k);
    return v;
}

std::vector<u8> DeviceRebuilt(const ImGeometry& g, std::vector<u8> page, const ExpectedPage& e) {
    for (const PagePatch& p : e.patches)
        for (u32 k = 0; k < p.bytes; ++k) page[StreamIndex(g, p.at + k)] = static_cast<u8>(p.value >> (8 * k));
    if (e.spaceSum) {
        u32 sum = 0;
        for (u32 w = 0; w < 67; ++w) sum += StreamLe32Get(g, page, 4 * w);
        for (u32 k = 0; k < 4; ++k) page[StreamIndex(g, 4 * 67 + k)] = static_cast<u8>(sum >> (8 * k));
    }
    std::vector<u8> dev = DeviceSectors(g, page);
    std::vector<u8> stream(dev.size());
    for (u32 j = 0; j < dev.size(); ++j) stream[j] = dev[StreamIndex(g, j)];
    for (u32 k = 0; k < stream.size() / kSector; ++k) make_ecc_512_4bit_v31(stream.data() + kSector * k);
    for (u32 j = 0; j < dev.size(); ++j) dev[StreamIndex(g, j)] = stream[j];
    return dev;
}

std::vector<u8> DeviceRemarkPage(const ImGeometry& g) {
    std::vector<u8> page(g.PageBytes(), 0xFF);
    const char text[] = "REMAKRED BLOCK";
    for (u32 k = 0; k < sizeof text; ++k) page[StreamIndex(g, k)] = static_cast<u8>(text[k]);
    page[StreamIndex(g, 512)] = 0x34;
    page[StreamIndex(g, 513)] = 0x12;
    return page;
}

namespace {

// The values the rebuilt pages carry on a socket of the standard layout.
struct StandardValues {
    u32 boot1First, boot1End, boot2First, boot2End;  // pages of boot regions 1 and 2
    u32 codeBase, image0End;
    u32 codeFirst[5], codeLast[5], codeEnd[5];        // pages of code images 1-4
    u32 pos10, pos11, pos12, pos13, pos14;            // positions of blocks 10-14
};

std::vector<ExpectedPage> StandardPages(const StandardValues& v) {
    const u32 ppb = 64;
    std::vector<ExpectedPage> pages;
    pages.push_back({1, 1, {{12, v.boot1First}, {16, v.boot2End}, {28, v.boot1First}, {32, v.boot1End}, {48, v.boot2First},
                            {52, v.boot2End}}});
    pages.push_back({6, 0, {{0x40, v.codeBase}}});
    pages.push_back({6, 2, {{0x14, v.codeBase - 1}, {0x18, v.codeBase}, {0x1C, v.image0End}, {0x34, v.codeFirst[1]},
                            {0x38, v.codeEnd[1]}, {0x44, v.codeFirst[2]}, {0x48, v.codeEnd[2]}}});
    // Images 1 and 2 have entries; 3 (U-Image) and 4 (B-Image) their own ranges.
    pages.push_back({6, 3,
                     {{8, v.codeFirst[1] / ppb}, {12, v.codeLast[1] / ppb}, {16, v.codeLast[1] / ppb},
                      {20, v.codeFirst[2] / ppb}, {24, v.codeLast[2] / ppb}, {28, v.codeLast[2] / ppb},
                      {128, v.codeFirst[3] / ppb}, {132, v.codeLast[3] / ppb}, {136, v.codeFirst[4] / ppb},
                      {140, v.codeLast[4] / ppb}},
                     true});
    pages.push_back({9, 0, {{0, v.pos10}, {4, v.pos11}}});
    pages.push_back({11, 1, {{0, v.pos12}, {4, v.pos13}, {8, v.pos14}}});
    return pages;
}

}  // namespace

std::array<StandardSocket, 4> StandardSockets() {
    auto P = StandardIm::PositionBlock;
    std::array<StandardSocket, 4> s;
    // Image blocks 0..24: the re-mark block, boot regions, code images, FS image 0 (17 is its
    // header block), FS image 1.
    s[0].placement = {8191, 0,     1,     P(2),  P(3),  P(6),  P(7),  P(8),  P(9),  P(12), P(13), P(16), P(14),
                      P(15), P(17), P(18), P(19), kUnplaced, 215, 200, 201, 202, 311, 300, 301};
    const StandardValues v0{128, 384, 384, 448, 7, 11, {0, 768, 896, 1088, 1152}, {0, 895, 1087, 1151, 1279},
                            {0, 895, 1087, 1151, 1279}, 13, 16, 14, 15, 17};
    s[0].pages = StandardPages(v0);

    // Boot region 1's second block steps over 33; image 0's block 7 goes past its home range to
    // position 10; FS data block 19 takes group 0's first spare (entry 4, rank 2).
    s[1].bad = {P(3), P(8), 200, 8191};
    s[1].placement = s[0].placement;
    s[1].placement[0] = 8190;
    s[1].placement[4] = P(4);
    s[1].placement[7] = P(10);
    s[1].placement[19] = 210;
    s[1].pages = StandardPages(v0);
    s[1].pages.push_back({18, 0, {{0, 2, 2}, {6, 3, 2}}});

    // Boot region 2 moves to position 7, so the code area starts one position later; image 1
    // steps over position 13; FS image 0's mapping table takes the next spare down, and FS
    // image 1's data block 23 its group's first spare (entry 2, rank 2).
    s[2].bad = {P(6), P(13), 215, 300};
    s[2].placement = {8191, 0,     1,     P(2),  P(3),  P(7),  P(8),  P(9),  P(10), P(14), P(15), P(18), P(16),
                      P(17), P(19), P(20), P(21), kUnplaced, 214, 200, 201, 202, 311, 310, 301};
    const StandardValues v2{128, 384, 448, 512, 8, 12, {0, 832, 1024, 1216, 1280}, {0, 1023, 1215, 1279, 1407},
                            {0, 1023, 1215, 1279, 1407}, 15, 18, 16, 17, 19};
    s[2].pages = StandardPages(v2);
    s[2].pages.push_back({22, 0, {{0, 2, 2}, {4, 3, 2}}});

    s[3].bad = {P(3), P(4), P(5)};
    s[3].placement.assign(StandardIm::kBlocks, kUnplaced);
    s[3].fails = true;
    return s;
}

std::vector<u8> StandardDevicePage(const std::vector<u8>& image, const StandardSocket& s, u32 blk, u32 page) {
    const ImGeometry g;
    if (blk == 0) return page == 0 ? DeviceRemarkPage(g) : std::vector<u8>(g.PageBytes(), 0xFF);
    const auto at = image.begin() + static_cast<std::ptrdiff_t>((u64{blk} * g.pagesPerBlock + page) * g.PageBytes());
    const std::vector<u8> imagePage(at, at + g.PageBytes());
    for (const ExpectedPage& e : s.pages)
        if (e.block == blk && e.page == page) return DeviceRebuilt(g, imagePage, e);
    return DeviceSectors(g, imagePage);
}

}  // namespace testsupport
