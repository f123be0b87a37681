#include "support/MtkLayouts.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/MtkEcc.h"
#include "byteorder.h"

namespace mtklayout {

using testsupport::ImGeometry;
constexpr u32 kDevBlocks = 8192;

Bytes Layout::ImagePage(u32 blk, u32 page) const {
    const size_t at = (static_cast<size_t>(blk - imageFirst) * geo.pagesPerBlock + page) * geo.PageBytes();
    return Bytes(image->begin() + static_cast<std::ptrdiff_t>(at),
                 image->begin() + static_cast<std::ptrdiff_t>(at + geo.PageBytes()));
}

Bytes Layout::DeviceBlock(u32 i, u32 blk) const {
    Bytes block;
    for (u32 p = 0; p < geo.pagesPerBlock; ++p) {
        const Bytes page = devicePage(i, blk, p);
        block.insert(block.end(), page.begin(), page.end());
    }
    return block;
}

u8 Layout::FailedMask() const {
    u8 m = 0;
    for (u32 i = 0; i < 4; ++i)
        if (sockets[i].fails) m = static_cast<u8>(m | (1u << i));
    return m;
}

void PartitionKeys(std::map<std::string, u32>& features, const std::vector<Part>& parts, bool fdm45) {
    for (u32 k = 0; k < 16; ++k) {
        const Part p = k < parts.size() ? parts[k] : Part{};
        const std::string n = "MTK Partition " + std::to_string(k + 1) + " ";
        features[n + "Start"] = p.start;
        features[n + "Size"] = p.size;
        features[n + "CodeFlag"] = p.codeFlag;
        features[n + (fdm45 ? "MRFlag" : "MFlag")] = p.mark;
        if (fdm45) features[n + "Max blocks"] = p.maxBlocks;
    }
}

Bytes FileTransImage(const ImGeometry& g, u32 blocks, u32 tableBlock, const std::vector<u32>& positions) {
    testsupport::ImFileBuilder b(g, blocks, 7);
    b.StreamRaw(b.Raw(tableBlock, 0), testsupport::ImFileBuilder::Le32(positions));
    return b.Image();
}

Bytes Swapped(const ImGeometry& g, Bytes b) {
    if (g.wordSize == 2)
        for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

Bytes Expected(const ImGeometry& g, const Bytes& imagePage, const std::function<void(Bytes&)>& edit) {
    Bytes s = Swapped(g, imagePage);
    edit(s);
    return Swapped(g, s);
}

// Each checks its last byte against the page first.
void Put16(Bytes& s, u32 at, u32 v) {
    (void)s.at(at + 1);
    Le16Store(&s[at], static_cast<u16>(v));
}
void Put32(Bytes& s, u32 at, u32 v) {
    (void)s.at(at + 3);
    Le32Store(&s[at], v);
}
void PutText(Bytes& s, u32 at, const char* text) {
    const size_t n = std::strlen(text);
    (void)s.at(at + n - 1);
    std::memcpy(&s[at], text, n);
}

void BootHeader(Bytes& s, const std::vector<u32>& blocks) {
    for (u32 c = 0; c < 8; ++c)
        for (u32 j = 0; j < 6; ++j) Put16(s, 64 * c + 50 + 2 * j, j < blocks.size() ? blocks[j] : 0);
}

namespace {
const MtkEcc::PageGeometry kDeviceEcc{1024, 32, 2};
}  // namespace

bool Writer1(Bytes& s, bool fs, u32 value) {
    return MtkEcc::SetSpareAreaValues(kDeviceEcc, s.data(), static_cast<u32>(s.size()), fs, static_cast<int>(value));
}
bool Writer2(Bytes& s, bool fs) {
    return MtkEcc::SetSpareAreaValues_Ver2(kDeviceEcc, s.data(), static_cast<u32>(s.size()), fs);
}

void ChunkCodes(Bytes& s) {
    // Over each 256-byte chunk: S the XOR of the addresses of its 1 bits, E the even parities
    // (S inverted within 11 bits when the chunk holds an odd number of 1 bits).
    for (u32 j = 0; j < 8; ++j) {
        u32 odd = 0, ones = 0;
        for (u32 a = 0; a < 2048; ++a)
            if ((s[256 * j + a / 8] >> (a % 8)) & 1) odd ^= a, ++ones;
        const u32 even = (ones & 1) ? odd ^ 0x7FF : odd;
        const u32 at = 2048 + 16 * (j / 2) + 8 + 4 * (j % 2);
        Put16(s, at, odd);
        Put16(s, at + 2, even);
    }
}

namespace {

std::map<u32, u32> Placed(const std::vector<u32>& placement);

}  // namespace

void EditsServe(Layout& l, std::array<PageEdits, 4> edits) {
    const ImGeometry g = l.geo;
    auto image = l.image;
    const u32 first = l.imageFirst;
    auto shared = std::make_shared<std::array<PageEdits, 4>>(std::move(edits));
    l.devicePage = [g, image, first, shared](u32 i, u32 blk, u32 page) {
        const size_t at = (static_cast<size_t>(blk - first) * g.pagesPerBlock + page) * g.PageBytes();
        const Bytes img(image->begin() + static_cast<std::ptrdiff_t>(at),
                        image->begin() + static_cast<std::ptrdiff_t>(at + g.PageBytes()));
        const auto e = (*shared)[i].find({blk, page});
        return e == (*shared)[i].end() ? img : Expected(g, img, e->second);
    };
}

namespace {

std::map<u32, u32> Placed(const std::vector<u32>& placement) {
    std::map<u32, u32> m;
    for (u32 b = 0; b < placement.size(); ++b)
        if (placement[b] != kUnused) m[b] = placement[b];
    return m;
}

}  // namespace

Layout FileTrans() {
    Layout l;
    l.name = "FileTrans";
    l.scheme = 0x63;
    // Boot area 0-3; partition 2 at 4-6 with a block list (and the partition page on the last
    // page of its block); partition 3 at 7-8 with a list; block 9 between the code and the FS
    // area; the FS area at 10 in two regions with five FS blocks (10-14), their pattern blocks
    // 15 and 16 and the map table in block 17.
    PartitionKeys(l.features, {{0, 4, 1, 0}, {4, 3, 1, 1}, {7, 2, 1, 1}, {10, 512, 0, 5}}, false);
    l.features["Check BB Marker In DataFile"] = 0;
    l.image = std::make_shared<Bytes>(FileTransImage(l.geo, 18, 17, {0, 1, 243, 244, 300}));
    l.imageBlocks = 18;
    const u32 N = kUnused;
    // Socket 0 without bad blocks; 1 with a bad block in the code area, at region 0's start (its
    // pattern block moves, and position 243 reaches the region's capacity of 243: region 1) and
    // in region 1; 2 with three bad blocks in region 0 (pattern value 15); 3 whose two code-area
    // bad blocks push code block 8 onto the FS area's first block.
    // Block 9 is not programmed, but it is mapped where it fits below the FS area: the last
    // entry of partition 3's list names it.
    const std::vector<u32> placements[4] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 267, 268, 10, 266},
        {0, 1, 3, 4, 5, 6, 7, 8, 9, N, 12, 13, 267, 268, 269, 11, 266},
        {0, 1, 2, 3, 4, 5, 6, 8, 9, N, 12, 14, 267, 268, 269, 10, 266},
        {}};
    const std::vector<u32> bad[4] = {{}, {2, 10, 300}, {7, 11, 13, 20}, {1, 5}};
    const u32 pattern[4][2] = {{12, 12}, {13, 13}, {15, 12}, {0, 0}};
    std::array<PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        l.sockets[i].placed.erase(9);
        l.sockets[i].fails = i == 3;
        if (i == 3) continue;
        const std::vector<u32> m = placements[i];
        PageEdits& e = edits[i];
        e[{0, 0}] = [m](Bytes& p) {
            BootHeader(p, {m[1], m[2], m[3]});  // logical 1-3: below partition 1's size
            Writer1(p, false, 0);
        };
        e[{4, 0}] = [m](Bytes& p) {
            Put32(p, 0, m[5]), Put32(p, 4, m[6]), Put32(p, 8, m[7]);
            Writer1(p, false, 0);
        };
        e[{4, 63}] = [m](Bytes& p) {
            // Partitions 2 and 3 are code partitions with MFlag 1; the FS partition is not one.
            Put32(p, 8, m[4]), PutText(p, 12, "ENFB");
            Put32(p, 16 + 8, m[7]), PutText(p, 16 + 12, "ENFB");
            for (u32 r = 2; r < 10; ++r) Put32(p, 16 * r + 8, 0);
            Put16(p, 160, 2);
            Writer1(p, false, 0);
        };
        e[{7, 0}] = [m](Bytes& p) {
            // The list's last entry names the block after the partition.
            Put32(p, 0, m[8]), Put32(p, 4, m[9]);
            Writer1(p, false, 0);
        };
        for (u32 r = 0; r < 2; ++r) {
            const u32 h = pattern[i][r];
            e[{15 + r, 0}] = [h](Bytes& p) {
                Put32(p, 64, h), Put32(p, 320, h);
                Writer1(p, true, h);
            };
        }
    }
    l.logged = {"Bad blocks push image block 8 past the end of its area on Skt1"};
    EditsServe(l, std::move(edits));
    return l;
}

Layout Fdm45() {
    Layout l;
    l.name = "Fdm45";
    l.scheme = 0x9D;
    // Boot area 0-2; partition 2 at 3-4 carries the FOTA pages; partition 3 at 5-6 (a block
    // list, "ENFB", 4 reserved blocks) and partition 4 at 7-8 ("RESB") are placed behind their
    // predecessors; blocks 9-13 lie between; the FS area at 14 in one region with three FS
    // blocks (14-16), its pattern block 17 and the map table in block 18.
    PartitionKeys(l.features, {{0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {5, 2, 1, 1, 4}, {7, 2, 1, 2, 0}, {14, 256, 0, 0, 3}},
                  true);
    l.features["Version"] = 2;
    l.features["Feature set"] = 0;
    l.image = std::make_shared<Bytes>(FileTransImage(l.geo, 19, 18, {0, 5, 100}));
    l.imageBlocks = 19;
    const u32 N = kUnused;
    // Socket 0 without bad blocks; 1 with bad blocks under the skip area and partition 3's
    // cursor; 2 with bad blocks at the region's start and in it; 3 whose bad blocks push
    // partition 3's second block to where partition 4's reservation begins.
    const std::vector<u32> placements[4] = {
        {0, 1, 2, 3, 4, 5, 6, 9, 10, N, N, N, N, N, 15, 16, 17, 14},
        {0, 2, 3, 4, 5, 7, 8, 11, 12, N, N, N, N, N, 15, 16, 17, 14},
        {0, 1, 2, 3, 4, 5, 6, 9, 10, N, N, N, N, N, 17, 18, 19, 15},
        {}};
    const std::vector<u32> bad[4] = {{}, {1, 6}, {14, 16}, {6, 7, 8}};
    const u32 pattern[4] = {12, 12, 14, 0};
    std::array<PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        l.sockets[i].fails = i == 3;
        if (i == 3) continue;
        const std::vector<u32> m = placements[i];
        PageEdits& e = edits[i];
        e[{0, 0}] = [m](Bytes& p) {
            BootHeader(p, {m[1], m[2]});
            Writer2(p, false);
        };
        // The super-block header keeps the image's spare, its code included.
        e[{3, 0}] = [](Bytes& p) { PutText(p, 0, "MTK_FOTA_SUPER_BLOCK_HEADER_V01"); };
        e[{3, 1}] = [m](Bytes& p) {
            Put32(p, 4, 2);  // code partitions less two
            Put32(p, 8, m[5]), Put32(p, 12, m[6]), Put32(p, 16, m[5] + 4 - 1);
            Put32(p, 20, m[7]), Put32(p, 24, m[8]), Put32(p, 28, m[8]);
            std::fill(p.begin() + 32, p.begin() + 128, 0x00);
            std::fill(p.begin() + 128, p.begin() + 144, 0xFF);
            std::fill(p.begin() + 144, p.begin() + 268, 0x00);
            u32 sum = 0;
            for (u32 at = 0; at < 268; at += 4) sum += Le32Load(&p[at]);
            Put32(p, 268, sum);
            Writer2(p, false);
        };
        e[{3, 2}] = [m](Bytes& p) {
            Put32(p, 8, m[5]), PutText(p, 12, "ENFB");
            Put32(p, 16 + 8, m[7]), PutText(p, 16 + 12, "RESB");
            for (u32 r = 2; r < 10; ++r) Put32(p, 16 * r + 8, 0);
            Put32(p, 160, 2);
            Writer2(p, false);
        };
        e[{5, 0}] = [m](Bytes& p) {
            Put32(p, 0, m[6]), Put32(p, 4, m[7]);
            Writer2(p, false);
        };
        const u32 h = pattern[i];
        e[{17, 0}] = [h](Bytes& p) {
            Put32(p, 64, h), Put32(p, 320, h);
            Writer2(p, true);
        };
    }
    l.logged = {"Bad blocks push image block 7 past the end of its area on Skt1"};
    EditsServe(l, std::move(edits));
    return l;
}

Layout Qel() {
    Layout l;
    l.name = "Qel";
    l.scheme = 0x94;
    // A = 10 reserved blocks from R = 8182; the host holds the image's last 16 blocks: image
    // blocks 8176-8181 are laid, 8182-8189 lie over the reserved area, 8190 and 8191 are the
    // table blocks.
    l.features["Bad Block Table Size"] = 8;
    l.features["Bit Mask Table Size"] = 1024;
    l.imageFirst = 8176;
    l.imageBlocks = kDevBlocks;
    l.image = std::make_shared<Bytes>(testsupport::ImFileBuilder(l.geo, 16, 3).Image());
    // Socket 1: bad blocks below R (one of them an image block the host holds), one in the
    // reserved area (kept as it is, stepped over by the cursor) and the device's last block;
    // socket 2: five bad blocks below R for a table of four entries; socket 3: the two blocks
    // below the top bad.
    struct Want {
        std::vector<u32> bad;
        std::map<u32, u32> moved;  // image block -> physical block, where it does not stay
        u32 cursor;
        std::vector<u32> replaced;
    };
    const Want want[4] = {{{}, {}, 8182, {}},
                          {{100, 8176, 8183, 8191}, {{8176, 8184}, {8190, 8189}, {8191, 8190}}, 8185, {100, 8176}},
                          {{10, 20, 30, 40, 50}, {}, 0, {}},
                          {{8189, 8190}, {{8190, 8188}}, 8182, {}}};
    std::array<PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        LayoutSocket& s = l.sockets[i];
        s.bad = want[i].bad;
        s.fails = i == 2;
        if (s.fails) continue;
        for (u32 b : {8176u, 8177u, 8178u, 8179u, 8180u, 8181u, 8190u, 8191u}) {
            const auto m = want[i].moved.find(b);
            s.placed[b] = m == want[i].moved.end() ? b : m->second;
        }
        const Want w = want[i];
        for (u32 blk : {8190u, 8191u}) {
            edits[i][{blk, 0}] = [w](Bytes& p) {
                Put16(p, 12, w.cursor);
                ChunkCodes(p);
            };
            edits[i][{blk, 3}] = [w](Bytes& p) {
                std::fill_n(p.begin(), 1024, 0xFF);
                for (u32 b : w.replaced) p[b / 8] = static_cast<u8>(p[b / 8] & ~(1u << (b % 8)));
                ChunkCodes(p);
            };
            edits[i][{blk, 4}] = [w](Bytes& p) {
                std::fill_n(p.begin(), 8, 0xFF);
                for (size_t k = 0; k < w.replaced.size(); ++k) Put16(p, 2 * static_cast<u32>(k), w.replaced[k]);
                ChunkCodes(p);
            };
        }
    }
    l.logged = {"Bad block Table overflow : 5 bad blocks on DUT3 \n"};
    EditsServe(l, std::move(edits));
    return l;
}

Layout MtdMp() {
    Layout l;
    l.name = "MtdMp";
    l.scheme = 0xD5;
    const u32 blockBytes = 2048 * 64;
    // Image blocks 0-4 at block 0, 5-7 at block 100, 8 at block 8180; image block 9 lies in no
    // partition.
    l.features["Partition 0 Physical Start"] = 0;
    l.features["Partition 0 Data Size"] = 5 * blockBytes;
    l.features["Partition 1 Physical Start"] = 100 * blockBytes;
    l.features["Partition 1 Data Size"] = 3 * blockBytes;
    l.features["Partition 2 Physical Start"] = 8180 * blockBytes;
    l.features["Partition 2 Data Size"] = blockBytes;
    l.image = std::make_shared<Bytes>(testsupport::ImFileBuilder(l.geo, 10, 11).Image());
    l.imageBlocks = 10;
    std::vector<u32> sock3 = {10};
    for (u32 b = 8181; b < kDevBlocks; ++b) sock3.push_back(b);
    // Socket 1's bad block 2 moves everything after it by one, partition 1 included; socket 2's
    // bad blocks 50 and 101 move partition 1 by two; socket 3's twelve bad blocks from block
    // 10 on push image block 8 past the device.
    const std::vector<u32> bad[4] = {{}, {2}, {50, 101}, sock3};
    const std::vector<u32> placements[4] = {{0, 1, 2, 3, 4, 100, 101, 102, 8180},
                                            {0, 1, 3, 4, 5, 101, 102, 103, 8181},
                                            {0, 1, 2, 3, 4, 102, 103, 104, 8182},
                                            {}};
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        l.sockets[i].fails = i == 3;
    }
    l.logged = {"Bad blocks push image block 8 past the device end on Skt1"};
    EditsServe(l, {});
    return l;
}

Layout Mtk6516() {
    Layout l;
    l.name = "Mtk6516";
    l.scheme = 0xEE;
    l.features["BB: mark position"] = 24;
    l.features["Check BB Marker In DataFile"] = 0;
    // The host holds image blocks 8028-8032 of a whole-device image: the last four image
    // blocks the skip places (8032 = 8192 - 160 of them) and the table block after them.
    l.imageFirst = 8028;
    l.imageBlocks = kDevBlocks;
    l.image = std::make_shared<Bytes>(testsupport::ImFileBuilder(l.geo, 5, 13).Image());
    std::vector<u32> many;
    for (u32 b = 1; b <= 160; ++b) many.push_back(b);
    // Socket 1: a bad block among the image blocks and one further up; socket 2: 160 bad blocks
    // below, which would push image block 8031 onto the table block's place.
    const std::vector<u32> bad[4] = {{}, {8029, 8100}, many, {}};
    const std::vector<std::map<u32, u32>> placed = {
        {{8028, 8028}, {8029, 8029}, {8030, 8030}, {8031, 8031}, {8032, 8191}},
        {{8028, 8028}, {8029, 8030}, {8030, 8031}, {8031, 8032}, {8032, 8191}},
        {},
        {{8028, 8028}, {8029, 8029}, {8030, 8030}, {8031, 8031}, {8032, 8191}}};
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = placed[i];
        l.sockets[i].fails = i == 2;
    }
    l.logged = {"Bad blocks push image block 8031 past the blocks below the table block on Skt2"};
    const ImGeometry g = l.geo;
    auto image = l.image;
    std::array<std::vector<u32>, 4> lists;
    for (u32 i = 0; i < 4; ++i) lists[i] = bad[i];
    l.devicePage = [g, image, lists](u32 i, u32 blk, u32 page) {
        if (blk != 8032) {
            const size_t at = (static_cast<size_t>(blk - 8028) * g.pagesPerBlock + page) * g.PageBytes();
            return Bytes(image->begin() + static_cast<std::ptrdiff_t>(at),
                         image->begin() + static_cast<std::ptrdiff_t>(at + g.PageBytes()));
        }
        if (page == 63) {
            // The socket's bad blocks as big-endian numbers of the target's stream, then zeros.
            Bytes list(g.PageBytes(), 0x00);
            for (size_t k = 0; k < lists[i].size(); ++k) Be32Store(&list[4 * k], lists[i][k]);
            return Swapped(g, list);
        }
        if (page != 0 && page != 1 && page != 60 && page != 62) return Bytes(g.PageBytes(), 0xFF);
        Bytes marker(g.PageBytes(), 0xFF);
        const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
        std::memcpy(marker.data(), text, sizeof text);
        marker = Swapped(g, marker);
        marker[2048 + 2 * 24] = 0x00;  // the mark byte at its place in spare word 24
        return marker;
    };
    return l;
}

}  // namespace mtklayout
