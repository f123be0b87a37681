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

// ---- PJN ------------------------------------------------------------------------------------

bool PjnWriter1(Bytes& s, bool fs, u32 value, bool fmd5) {
    MtkEcc::SpareRules r;
    r.largeByBytes = true;
    r.fsAllSectors = true;
    r.fsValue = !fmd5;
    return MtkEcc::SetSpareAreaValues(kDeviceEcc, s.data(), static_cast<u32>(s.size()), fs, static_cast<int>(value), r);
}

bool PjnWriter2(Bytes& s, bool fs) {
    MtkEcc::SpareRules r;
    r.largeByBytes = true;
    r.fsAllSectors = true;
    return MtkEcc::SetSpareAreaValues_Ver2(kDeviceEcc, s.data(), static_cast<u32>(s.size()), fs, r);
}

void PjnPartitionKeys(std::map<std::string, u32>& features, const std::vector<PjnPart>& parts) {
    features["Max Partitions"] = static_cast<u32>(parts.size());
    for (u32 k = 0; k < parts.size(); ++k) {
        const std::string n = "MTK Partition " + std::to_string(k) + " ";
        features[n + "Start"] = parts[k].start;
        features[n + "Size"] = parts[k].size;
        features[n + "Attribute"] = parts[k].attribute;
        features[n + "Max Blks"] = parts[k].maxBlocks;
    }
}

namespace {

// The ten 16-byte records of a list page and its count at 160: per record the block (or kUnused
// to keep the record as the image has it) and its marker.
void ListRecords(Bytes& p, const std::vector<std::pair<u32, const char*>>& records, u32 count) {
    for (u32 j = 0; j < 10; ++j) {
        const std::pair<u32, const char*> r = j < records.size() ? records[j] : std::make_pair(0u, nullptr);
        if (r.first == kUnused) continue;
        Put32(p, 16 * j + 8, r.first);
        if (r.second) PutText(p, 16 * j + 12, r.second);
    }
    Put32(p, 160, count);
}

struct Range {
    u32 first, last, end;
};
// The space page: the count, fourteen 12-byte records (absent ones zero), the 16 bytes at 128,
// zeros to 268 and the sum of the words before it.
void SpaceRecords(Bytes& p, u32 count, const std::vector<Range>& records, const std::vector<u32>& middle) {
    Put32(p, 4, count);
    for (u32 j = 0; j < 14; ++j) {
        const u32 at = j < 10 ? 8 + 12 * j : 144 + 12 * (j - 10);
        const Range r = j < records.size() ? records[j] : Range{0, 0, 0};
        Put32(p, at, r.first), Put32(p, at + 4, r.last), Put32(p, at + 8, r.end);
    }
    for (u32 w = 0; w < 4; ++w) Put32(p, 128 + 4 * w, w < middle.size() ? middle[w] : 0xFFFFFFFF);
    std::fill(p.begin() + 192, p.begin() + 268, 0x00);
    u32 sum = 0;
    for (u32 at = 0; at < 268; at += 4) sum += Le32Load(&p[at]);
    Put32(p, 268, sum);
}

// n main-area bytes of image block `blk` from main offset `at`, in the target's stream.
Bytes MainStream(const Layout& l, u32 blk, u32 at, u32 n) {
    Bytes out;
    for (u32 k = 0; k < n; ++k) {
        const u32 m = at + k;
        const Bytes page = Swapped(l.geo, l.ImagePage(blk, m / l.geo.mainBytes));
        out.push_back(page[m % l.geo.mainBytes]);
    }
    return out;
}

// Folds a 128-byte Ex-Header record into bytes 24-27 of each boot-header copy.
void ExHeaderFold(Bytes& p, const Bytes& rec) {
    u32 fold = 0;
    for (u32 w = 0; w < 32; ++w) fold ^= Le32Load(&rec[4 * w]);
    for (u32 c = 0; c < 8; ++c) Put32(p, 64 * c + 24, Le32Load(&p[64 * c + 24]) ^ fold);
}

// The FMD 5.0 map table of the code area in block 0 (a header block): the blocks it names, from
// main-area byte 4 on; the LE32 before them is the FS disk's image blocks.
void Fmd5CodeTable(testsupport::ImFileBuilder& b, u32 fsBlocks, u32 entries) {
    std::vector<u32> words = {fsBlocks};
    for (u32 j = 0; j < entries; ++j) words.push_back(j);
    b.StreamMain(0, testsupport::ImFileBuilder::Le32(words));
}

struct Fmd5RegionLayout {
    u32 first, headerBlocks, groupNum, dataBlocks, rvdStart, mappingTableSize;
    std::vector<u32> table;  // block << 8 | group
};
void Fmd5Region(testsupport::ImFileBuilder& b, const Fmd5RegionLayout& g) {
    b.StreamRaw(b.Raw(g.first, 0), testsupport::ImFileBuilder::Le32({g.headerBlocks, g.groupNum,
                                                                      static_cast<u32>(g.table.size()), g.dataBlocks, 0,
                                                                      g.rvdStart, 0, g.mappingTableSize, 0, 0, 0, 0}));
    b.StreamRaw(b.Raw(g.first, 0, 48), testsupport::ImFileBuilder::Le32(g.table));
}

// The mapping-table page: per replaced data block its last rank at 2 x its index, and the next
// rank of its group in the table's last 16 bytes.
void MapTableRanks(Bytes& p, u32 tableSize, const std::vector<std::array<u32, 3>>& replaced) {
    for (const auto& r : replaced) {  // data block, group, rank
        Put16(p, 2 * r[0], r[2]);
        Put16(p, tableSize - 16 + 2 * r[1], r[2] + 1);
    }
}

}  // namespace

Layout PjnFormat3Fmd4() {
    Layout l;
    l.name = "PjnFormat3Fmd4";
    l.scheme = 0xB2;
    // Header block 0; partition 0 at 1-3, partition 1 at 4-5 (the list page on its block's last
    // page), partition 2 at 6-8 (a block table, "ENFB"), partition 3 at 9-10 ("RESB"); FS blocks
    // 11-14 in two regions from physical block 11, their pattern blocks 15 and 16; the map table
    // behind the pattern page, block 17 page 0.
    testsupport::ImFileBuilder b(l.geo, 18, 21);
    const u32 mapOffset = static_cast<u32>(b.Raw(17, 1));
    b.StreamRaw(mapOffset, testsupport::ImFileBuilder::Le32({4, 0, 3, 243, 250}));
    l.image = std::make_shared<Bytes>(b.Image());
    l.imageBlocks = 18;
    l.features = {{"FMD Version", 0x400},
                  {"ECC Version", 1},
                  {"Feature set", 3},
                  {"Map Table Offset", mapOffset},
                  {"FielSystem Start Block", 11},
                  {"FielSystem Start Physical Block", 11},
                  {"FileSystem Physical number of Blocks", 512}};
    PjnPartitionKeys(l.features, {{1, 3}, {4, 2}, {6, 3, 0x01}, {9, 2, 0x02}});
    const u32 N = kUnused;
    // Socket 0 without bad blocks; 1 with bad blocks in the code area, in region 0 (position 243
    // reaches the region's capacity of 243: region 1) and in region 1; 2 whose two code-area bad
    // blocks push the last code block onto the FS area's first block; 3 with a bad block at
    // region 1's start.
    const std::vector<u32> placements[4] = {
        {N, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 268, 11, 267},
        {N, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 268, 269, 11, 267},
        {},
        {N, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 269, 11, 268}};
    const std::vector<u32> bad[4] = {{}, {2, 13, 300}, {3, 5}, {267}};
    const u32 pattern[4][2] = {{12, 12}, {13, 13}, {0, 0}, {12, 13}};
    std::array<PageEdits, 4> edits;
    auto image = l.image;
    const ImGeometry g = l.geo;
    const Bytes patternPage = l.ImagePage(17, 0);
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        l.sockets[i].fails = i == 2;
        if (i == 2) continue;
        const std::vector<u32> m = placements[i];
        PageEdits& e = edits[i];
        e[{1, 0}] = [m](Bytes& p) {
            BootHeader(p, {m[2], m[3]});  // the blocks of partition 0 after its first
            PjnWriter1(p, false, 0, false);
        };
        e[{4, 63}] = [m](Bytes& p) {
            ListRecords(p, {{m[4], nullptr}, {m[6], "ENFB"}, {m[9], "RESB"}}, 3);
            PjnWriter1(p, false, 0, false);
        };
        e[{6, 0}] = [m](Bytes& p) {
            Put32(p, 0, m[7]), Put32(p, 4, m[8]), Put32(p, 8, m[9]);
            PjnWriter1(p, false, 0, false);
        };
        for (u32 r = 0; r < 2; ++r) {
            const u32 h = pattern[i][r];
            // Made from the page before the map table.
            e[{15 + r, 0}] = [h, g, patternPage](Bytes& p) {
                p = Swapped(g, patternPage);
                Put32(p, 64, h), Put32(p, 320, h);
                PjnWriter1(p, true, h, false);
            };
        }
    }
    l.logged = {"FS Image start after 11, on DUT2, currently 11 \n"};
    EditsServe(l, std::move(edits));
    return l;
}

Layout PjnFormat2Fmd5() {
    Layout l;
    l.name = "PjnFormat2Fmd5";
    l.scheme = 0xB2;
    // Header block 0 with the map table (block j at entry j); partition 0 at 1-2, partition 1 at
    // 3 (the list header, space and list pages), partition 2 at 4-5 ("RESB", 4 reserved map
    // entries), partition 3 at 6-7 (a block table, "ENFB", its first block also at bytes 8-11 of
    // the list page; five entries passed over before it); the FS disk at 8: one region with its
    // header block 8, its mapping-table block 9 and three data blocks.
    testsupport::ImFileBuilder b(l.geo, 13, 23);
    Fmd5CodeTable(b, 5, 64);
    Fmd5Region(b, {8, 1, 1, 3, 3, 2048, {200 << 8, 201 << 8, 202 << 8, 203 << 8, 204 << 8, 205 << 8}});
    l.image = std::make_shared<Bytes>(b.Image());
    l.imageBlocks = 13;
    l.features = {{"FMD Version", 0x500},
                  {"ECC Version", 2},
                  {"Feature set", 2},
                  {"Map Table Offset", 0},
                  {"FielSystem Start Block", 8},
                  {"FielSystem Start Physical Block", 100},
                  {"FileSystem Physical number of Blocks", 256}};
    PjnPartitionKeys(l.features, {{1, 2}, {3, 1}, {4, 2, 0x02, 4}, {6, 2, 0x09}});
    const u32 N = kUnused;
    // Socket 0 without bad blocks; 1 with a bad data block, which takes the region's first
    // reserved entry; 2 with a bad block in the code area's map table; 3 whose bad blocks leave
    // the mapping table no group-0 entry above the reserved ones.
    const std::vector<u32> placements[4] = {{N, 0, 1, 2, 3, 4, 12, 13, N, 205, 200, 201, 202},
                                            {N, 0, 1, 2, 3, 4, 12, 13, N, 205, 200, 203, 202},
                                            {N, 0, 1, 3, 4, 5, 13, 14, N, 205, 200, 201, 202},
                                            {}};
    const std::vector<u32> bad[4] = {{}, {201}, {2}, {204, 205}};
    std::array<PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        l.sockets[i].fails = i == 3;
        if (i == 3) continue;
        const std::vector<u32> m = placements[i];
        // The pages give the code blocks' map-table indexes: here the blocks themselves.
        PageEdits& e = edits[i];
        e[{1, 0}] = [m](Bytes& p) {
            BootHeader(p, {m[2]});
            PjnWriter2(p, false);
        };
        e[{3, 0}] = [](Bytes& p) { PutText(p, 0, "MTK_FOTA_SUPER_BLOCK_HEADER_V01"); };
        e[{3, 1}] = [m](Bytes& p) {
            SpaceRecords(p, 2, {{m[4], m[5], m[4] + 4 - 1}, {m[6], m[7], m[7]}}, {});
            PjnWriter2(p, false);
        };
        e[{3, 2}] = [m](Bytes& p) {
            ListRecords(p, {{m[4], "RESB"}, {m[6], "ENFB"}}, 2);
            Put32(p, 8, m[6]);
            PjnWriter2(p, false);
        };
        e[{6, 0}] = [m](Bytes& p) {
            // The last entry names the block after the partition: the FS disk's header block, which
            // takes no map entry.
            Put32(p, 0, m[7]), Put32(p, 4, kUnused);
            PjnWriter2(p, false);
        };
        if (i == 1)
            e[{9, 0}] = [](Bytes& p) {
                MapTableRanks(p, 2048, {{1, 0, 3}});
                PjnWriter2(p, true);
            };
    }
    l.logged = {"Found too many bad blocks on DUT1, Can not allocate FS remap block \n"};
    EditsServe(l, std::move(edits));
    return l;
}

namespace {

// The format-1 code area both PJN forms use: header block 0 with the map table; partition 0 at
// 1-2, partition 1 at 3-4 (the Ex-Header blocks, its blocks in the Ex-Header), partition 2 at 5
// (the list header, space and list pages), partition 3 at 6-7 behind five passed-over entries.
void Format1Features(Layout& l, u32 exAddr) {
    l.features = {{"FMD Version", 0x500}, {"ECC Version", 1}, {"Feature set", 1}, {"Map Table Offset", 0},
                  {"Ex-Header Block", 3u | 4u << 16}, {"Ex-Header Addr", exAddr}};
}

// The Ex-Header record of image block `blk` at `addr`, completed for a socket whose map gives
// partition 1's blocks 3 and 4 the numbers b3 and b4.
Bytes ExRecord(const Layout& l, u32 blk, u32 addr, u32 b3, u32 b4) {
    Bytes rec = MainStream(l, blk, addr, 128);
    Put32(rec, 32, b3), Put32(rec, 36, b4), Put32(rec, 72, b4);
    return rec;
}

}  // namespace

Layout PjnFormat1Fmd5() {
    Layout l;
    l.name = "PjnFormat1Fmd5";
    l.scheme = 0xB2;
    // After the common format-1 area: partition 4 at 8-9 (a block table from page 1, "ENFB"),
    // partition 5 at 10 (the U-Image, last code partition), block 11 between; the FS partition at
    // 12: one region with its header block 12, mapping-table block 13 and three data blocks in two
    // groups. The Ex-Header crosses from page 0's last 64 main bytes into page 1.
    testsupport::ImFileBuilder b(l.geo, 17, 25);
    Fmd5CodeTable(b, 0, 64);
    Fmd5Region(b, {12, 1, 2, 3, 3, 2048,
                   {100 << 8, 101 << 8 | 1, 102 << 8, 103 << 8, 104 << 8 | 1, 105 << 8, 106 << 8 | 1, 107 << 8}});
    l.image = std::make_shared<Bytes>(b.Image());
    l.imageBlocks = 17;
    const u32 exAddr = 2048 - 64;
    Format1Features(l, exAddr);
    PjnPartitionKeys(l.features, {{1, 2}, {3, 2}, {5, 1}, {6, 2}, {8, 2, 0x21}, {10, 1, 0x10}, {12, 5, 0x04}});
    const u32 N = kUnused;
    // Socket 0 without bad blocks; 1 with a bad data block whose group's first reserved entry is
    // bad too (two records); 2 whose bad blocks leave the mapping table no group-0 entry; 3 with a
    // bad block on the map table's third block, which every later code block steps over.
    const std::vector<u32> placements[4] = {{N, 0, 1, 2, 3, 4, 10, 11, 12, 13, 14, N, N, 107, 100, 101, 102},
                                            {N, 0, 1, 2, 3, 4, 10, 11, 12, 13, 14, N, N, 107, 100, 106, 102},
                                            {},
                                            {N, 0, 1, 3, 4, 5, 11, 12, 13, 14, 15, N, N, 107, 100, 101, 102}};
    const std::vector<u32> bad[4] = {{}, {101, 104}, {105, 107}, {2}};
    std::array<PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        l.sockets[i].fails = i == 2;
        if (i == 2) continue;
        const std::vector<u32> m = placements[i];
        const Bytes rec = ExRecord(l, 3, exAddr, m[3], m[4]);
        PageEdits& e = edits[i];
        e[{1, 0}] = [m, rec](Bytes& p) {
            BootHeader(p, {m[2]});
            ExHeaderFold(p, rec);
            PjnWriter1(p, false, 0, true);
        };
        for (u32 blk : {3u, 4u}) {
            // Both Ex-Header blocks take block 3's record.
            e[{blk, 0}] = [rec](Bytes& p) {
                std::copy(rec.begin(), rec.begin() + 64, p.begin() + 2048 - 64);
                PjnWriter1(p, false, 0, true);
            };
            e[{blk, 1}] = [rec](Bytes& p) {
                std::copy(rec.begin() + 64, rec.end(), p.begin());
                PjnWriter1(p, false, 0, true);
            };
        }
        e[{5, 0}] = [](Bytes& p) { PutText(p, 0, "MTK_FOTA_SUPER_BLOCK_HEADER_V01"); };
        e[{5, 1}] = [m](Bytes& p) {
            // Partitions 3 and 4; the U-Image, left out of the count, in its own range.
            SpaceRecords(p, 2, {{m[6], m[7], m[7]}, {m[8], m[9], m[9]}}, {m[10], m[10]});
            PjnWriter1(p, false, 0, true);
        };
        e[{5, 2}] = [m](Bytes& p) {
            // The list's own partition 2 is not named; the U-Image neither.
            ListRecords(p, {{0, nullptr}, {m[6], nullptr}, {m[8], "ENFB"}}, 3);
            PjnWriter1(p, false, 0, true);
        };
        e[{8, 1}] = [m](Bytes& p) {
            Put32(p, 0, m[9]), Put32(p, 4, m[10]);
            PjnWriter1(p, false, 0, true);
        };
        e[{13, 0}] = [i](Bytes& p) {
            if (i == 1) MapTableRanks(p, 2048, {{1, 1, 3}});
            PjnWriter1(p, true, 0, true);
        };
    }
    l.logged = {"Found too many bad blocks on DUT2, Can not allocate FS remap block \n"};
    EditsServe(l, std::move(edits));
    return l;
}

Layout PjnV306() {
    Layout l;
    l.name = "PjnV306";
    l.scheme = 0xB9;
    // After the common format-1 area: partition 3 is a U-Image, partition 4 at 8-11 a block table
    // whose first block goes on its last position, partition 5 at 12 the B-Image. No FS area.
    // Each Ex-Header block (record at main byte 64) completes its own record.
    testsupport::ImFileBuilder b(l.geo, 13, 27);
    Fmd5CodeTable(b, 0, 64);
    l.image = std::make_shared<Bytes>(b.Image());
    l.imageBlocks = 13;
    Format1Features(l, 64);
    PjnPartitionKeys(l.features, {{1, 2}, {3, 2}, {5, 1}, {6, 2, 0x10}, {8, 4, 0x40}, {12, 1, 0x80}});
    const u32 N = kUnused;
    // Socket 1's bad block among partition 4's map entries moves it and the B-Image by one.
    const std::vector<u32> placements[4] = {{N, 0, 1, 2, 3, 4, 10, 11, 15, 12, 13, 14, 16},
                                            {N, 0, 1, 2, 3, 4, 10, 11, 16, 12, 14, 15, 17},
                                            {N, 0, 1, 2, 3, 4, 10, 11, 15, 12, 13, 14, 16},
                                            {N, 0, 1, 2, 3, 4, 10, 11, 15, 12, 13, 14, 16}};
    const std::vector<u32> bad[4] = {{}, {13}, {}, {}};
    std::array<PageEdits, 4> edits;
    for (u32 i = 0; i < 4; ++i) {
        l.sockets[i].bad = bad[i];
        l.sockets[i].placed = Placed(placements[i]);
        const std::vector<u32> m = placements[i];
        PageEdits& e = edits[i];
        const Bytes rec3 = ExRecord(l, 3, 64, m[3], m[4]);
        const Bytes rec4 = ExRecord(l, 4, 64, m[3], m[4]);
        e[{1, 0}] = [m, rec3](Bytes& p) {
            BootHeader(p, {m[2]});
            ExHeaderFold(p, rec3);
            PjnWriter1(p, false, 0, true);
        };
        e[{3, 0}] = [rec3](Bytes& p) {
            std::copy(rec3.begin(), rec3.end(), p.begin() + 64);
            PjnWriter1(p, false, 0, true);
        };
        e[{4, 0}] = [rec4](Bytes& p) {
            std::copy(rec4.begin(), rec4.end(), p.begin() + 64);
            PjnWriter1(p, false, 0, true);
        };
        e[{5, 0}] = [](Bytes& p) { PutText(p, 0, "MTK_FOTA_SUPER_BLOCK_HEADER_V01"); };
        e[{5, 1}] = [m](Bytes& p) {
            // Partition 4 alone; the U-Image and the B-Image in their ranges.
            SpaceRecords(p, 1, {{0, 0, 0}, {m[8], m[11], m[11]}}, {m[6], m[7], m[12], m[12]});
            PjnWriter1(p, false, 0, true);
        };
        e[{5, 2}] = [m](Bytes& p) {
            // Partition 3's record keeps the image's bytes.
            ListRecords(p, {{0, nullptr}, {kUnused, nullptr}, {m[8], nullptr}}, 2);
            PjnWriter1(p, false, 0, true);
        };
        e[{8, 0}] = [m](Bytes& p) {
            Put32(p, 0, m[9]), Put32(p, 4, m[10]), Put32(p, 8, m[11]), Put32(p, 12, m[12]);
            PjnWriter1(p, false, 0, true);
        };
    }
    EditsServe(l, std::move(edits));
    return l;
}

}  // namespace mtklayout
