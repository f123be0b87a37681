/*
 * Works out, from a geometry and a list of bad blocks, where several bad-block layouts put each
 * block and which bytes their tables hold. GoodFrom and GoodRun find good blocks, the placement
 * functions turn them into maps, the page functions write those maps with their codes, and the
 * device functions join pages and image into a map from device block to contents. Tables are
 * composed in stream order and brought to buffer order by Swapped or StreamPos. No function keeps
 * state between calls.
 */
#include "support/VendorOracles.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace oracle {

bool Listed(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// Counts k from zero and answers the upper bound itself when there are too few good blocks below
// it. Bad blocks do not use up a count: with bad {5}, from 4 and k 1, block 4 takes k to 0, 5 is
// passed over and 6 is returned.
u32 GoodFrom(const std::vector<u32>& bad, u32 from, u32 k, u32 to) {
    for (u32 b = from; b < to; ++b)
        if (!Listed(bad, b) && k-- == 0) return b;
    return to;
}

// Exchanging byte pairs is its own inverse, so the same call leads from stream to buffer order and
// back.
std::vector<u8> Swapped(const Geometry& g, std::vector<u8> bytes) {
    if (g.wide)
        for (size_t k = 0; k + 1 < bytes.size(); k += 2) std::swap(bytes[k], bytes[k + 1]);
    return bytes;
}

u32 StreamBe32(const Geometry& g, const u8* at) {
    u32 v = 0;
    for (u32 k = 0; k < 4; ++k) v = v << 8 | at[StreamPos(g, k)];
    return v;
}

void StreamBe32Put(const Geometry& g, u8* at, u32 v) {
    for (u32 k = 0; k < 4; ++k) at[StreamPos(g, k)] = static_cast<u8>(v >> (24 - 8 * k));
}

// ---- Tervolin NAND -----------------------------------------------------------------------------

const char* const kTervolinMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};

// Covers 512 bytes as 16 rows of 16 words. Each set bit XORs in its place in the row, that place's
// complement, and its row number with complement. A single set bit 3 in word 17 has x = 19 and h =
// 1 and gives {236, 19, 30}; 512 bytes of 0xFF cancel to {0, 0, 0}.
std::array<u8, 3> TervolinEcc(const u8* d, u32 width) {
    std::array<u8, 3> e{0, 0, 0};
    for (u32 w = 0; w < 256; ++w) {
        const u32 word = width == 2 ? (d[2 * w] << 8 | d[2 * w + 1]) : (d[2 * w] | d[2 * w + 1] << 8);
        for (u32 b = 0; b < 16; ++b) {
            if (!((word >> b) & 1u)) continue;
            const u32 x = 16 * (w % 16) + b, h = w / 16;
            e[1] = static_cast<u8>(e[1] ^ x);
            e[0] = static_cast<u8>(e[0] ^ (255 - x));
            e[2] = static_cast<u8>(e[2] ^ (16 * h + (15 - h)));
        }
    }
    return e;
}

u32 TervolinBBTPages(const Geometry& g) { return (g.blocks + 4 * g.mainBytes - 1) / (4 * g.mainBytes); }

// Two bytes per block. The extra page comes even when the division is exact: 1024 blocks with 2048
// main bytes give q = 1 and 2 pages, while 512 main bytes give 4 pages.
u32 TervolinBBMPages(const Geometry& g) {
    const u32 q = 2 * g.blocks / g.mainBytes;
    const u32 mainWords = g.wide ? g.mainBytes / 2 : g.mainBytes;
    return q < 1024 && mainWords > 512 ? q + 1 : q;
}

// Bad blocks below t - 4 get the good blocks from t - 4 upwards, lowest bad block first. With 1024
// blocks and badMax 20, t is 1003; bad {7, 10, 1000} sends 7 to 999 and 10 to 1001, since 1000 is
// bad and itself too high to be replaced.
std::vector<std::pair<u32, u32>> TervolinReplacements(const Geometry& g, const std::vector<u32>& bad) {
    const u32 t = g.blocks - g.badMax - 1;
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<u32, u32>> out;
    for (u32 b : sorted)
        if (b + 5 <= t) out.emplace_back(b, GoodFrom(bad, t - 4, static_cast<u32>(out.size()), g.blocks));
    return out;
}

u32 TervolinTableBlock(const Geometry& g, const std::vector<u32>& bad, u32 t) {
    for (u32 b = g.blocks; b-- > 0;)
        if (!Listed(bad, b) && t-- == 0) return b;
    return 0xFFFFFFFFu;
}

// Tables 0 to 2 are bad-block maps, 3 and 4 hold replacements; t must stay below 5 because it also
// picks the marker. A page past the table's last one comes back fully erased.
std::vector<u8> TervolinTablePage(const Geometry& g, const std::vector<u32>& bad, u32 t, u32 page) {
    std::vector<u8> p(g.PageBytes(), 0xFF);
    const bool map = t >= 3;
    const u32 pages = map ? TervolinBBMPages(g) : TervolinBBTPages(g);
    if (page >= pages) return p;
    if (map) {
        const u32 last = g.blocks - g.badMax - 1;
        for (const auto& r : TervolinReplacements(g, bad)) {
            const u32 at = 2 * r.first;
            if (at / g.mainBytes != page) continue;
            const u32 entry = r.second - (last - 4);
            p[StreamPos(g, at % g.mainBytes)] = static_cast<u8>(entry);
            p[StreamPos(g, at % g.mainBytes + 1)] = static_cast<u8>(entry >> 8);
        }
    } else {
        for (u32 b : bad) {
            if (b / (4 * g.mainBytes) != page) continue;
            // Clears the block's two bits, so 11 means good and 00 bad: block 5 turns byte 1 from
            // 0xFF into 0xF3.
            p[StreamPos(g, (b / 4) % g.mainBytes)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        }
    }
    for (u32 u = 0; u < g.mainBytes / 512; ++u) {
        // The codes cover the finished main area, so this loop must come after the entries.
        const std::array<u8, 3> e = TervolinEcc(p.data() + 512 * u, g.wide ? 2 : 1);
        for (u32 j = 0; j < 3; ++j) p[StreamPos(g, g.mainBytes + 40 + 3 * u + j)] = e[j];
    }
    if (page == 0) {
        p[g.mainBytes + 1] = 0x00;
        std::memcpy(p.data() + g.PageBytes() - 4, kTervolinMarkers[t], 4);
    }
    return p;
}

}  // namespace oracle

namespace oracle {

// ---- ZORFS map sectors --------------------------------------------------------------------------

ZorfsLayout ZorfsPlace(const Geometry& g, const std::vector<u32>& bad) {
    // The reserve is the last badMax + 2 blocks. The maps take its first two good blocks, while
    // replacements come from the top down. With 1024 blocks, badMax 20 and bad {5, 9, 1023}, the
    // maps lie in 1002 and 1003, and 5 and 9 move to 1022 and 1021.
    ZorfsLayout z;
    z.reserveStart = g.blocks - g.badMax - 2;
    z.mapBlock2 = GoodFrom(bad, z.reserveStart, 0, g.blocks);
    z.mapBlock1 = GoodFrom(bad, z.reserveStart, 1, g.blocks);
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    u32 next = g.blocks;  // replacements: the good blocks from the top down
    for (u32 b : sorted) {
        if (b >= z.reserveStart) continue;
        do --next;
        while (Listed(bad, next));
        z.replaced.emplace_back(b, next);
    }
    return z;
}

std::vector<u8> ZorfsMapPage(const Geometry& g, const std::vector<u32>& bad, bool primary) {
    const ZorfsLayout z = ZorfsPlace(g, bad);
    std::vector<u8> p(g.PageBytes(), 0xFF);
    const u8 head[12] = {0x0E, 0xC7, 0xB3, 0x5D, static_cast<u8>(primary ? 1 : 0), 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(p.data(), head, sizeof head);
    // Entry k describes reserve block reserveStart + k, so badMax + 2 of the 120 entries are in
    // use. A used entry ends in 0x00: a free block reads FF FF FF 00, a map block FC FF FF 00, a
    // bad one F9 FF FF 00, and a replacement holds the number of the block it stands for.
    for (u32 k = 0; k < 120; ++k) {
        u8* e = &p[12 + 4 * k];
        const u32 blk = z.reserveStart + k;
        if (k > g.badMax + 1) continue;  // FF FF FF FF
        e[3] = 0x00;
        if (blk == z.mapBlock1 || blk == z.mapBlock2) e[0] = 0xFC;
        if (Listed(bad, blk)) e[0] = 0xF9;
        for (const auto& r : z.replaced)
            if (r.second == blk) {
                e[0] = static_cast<u8>(r.first);
                e[1] = static_cast<u8>(r.first >> 8);
                e[2] = static_cast<u8>(r.first >> 16);
            }
    }
    // These zeros belong to the summed range, bytes 0 to 507, so they must be in place first. The
    // swap follows the sum, which therefore belongs to the stream order.
    std::fill(p.begin() + 492, p.begin() + 508, 0x00);
    u32 sum = 0;
    for (u32 k = 0; k < 508; k += 4) sum += static_cast<u32>(p[k] | p[k + 1] << 8 | p[k + 2] << 16) | static_cast<u32>(p[k + 3]) << 24;
    for (u32 j = 0; j < 4; ++j) p[508 + j] = static_cast<u8>(sum >> (8 * j));
    return Swapped(g, p);
}

}  // namespace oracle

namespace oracle {

// ---- Lirabelko2 -------------------------------------------------------------------------------

u32 Lirabelko2Code(const u8* data, u32 n) {
    auto parity = [](u32 v) {
        u32 p = 0;
        for (; v; v >>= 1) p ^= v & 1u;
        return p;
    };
    const u32 lines = n == 128 ? 7 : 2;
    u32 code = 0, xor0 = 0;
    for (u32 i = 0; i < n; ++i) xor0 ^= data[i];
    for (u32 k = 0; k < lines; ++k) {
        u32 p1 = 0, p0 = 0;
        for (u32 i = 0; i < n; ++i) ((i >> k) & 1u ? p1 : p0) ^= data[i];
        code |= parity(p0) << (2 * k) | parity(p1) << (2 * k + 1);
    }
    auto x = [&](u32 bit) { return (xor0 >> bit) & 1u; };
    // Six column parities of the XOR of all bytes go to bits 16 to 21, above the line parities.
    // For the bytes 00 01 00 00 the line part is 0x6 and c is 0x15, so the result is 0x150006.
    const u32 c = (x(0) ^ x(2) ^ x(4) ^ x(6)) | (x(1) ^ x(3) ^ x(5) ^ x(7)) << 1 | (x(0) ^ x(1) ^ x(4) ^ x(5)) << 2 |
                  (x(2) ^ x(3) ^ x(6) ^ x(7)) << 3 | (x(0) ^ x(1) ^ x(2) ^ x(3)) << 4 | (x(4) ^ x(5) ^ x(6) ^ x(7)) << 5;
    return c << 16 | code;
}

// Finds the first start at or after x with n good blocks in a row. No device size limits the
// search, so the answer can lie past the end. With bad {67}, x = 66 and n = 2 give 68.
u32 GoodRun(const std::vector<u32>& bad, u32 x, u32 n) {
    for (u32 at = x;; ++at) {
        bool ok = true;
        for (u32 k = 0; k < n && ok; ++k) ok = !Listed(bad, at + k);
        if (ok) return at;
    }
}

// Each region is searched from the end of the one before, so a bad block can push later regions
// up: with languages 0 and bad {66}, the first pair starts at 67 and the second at 69.
Lirabelko2Layout Lirabelko2Regions(const Geometry& g, const std::vector<u32>& bad, u32 languages) {
    Lirabelko2Layout l;
    const u32 n = g.blocks;
    if (languages == 0) {
        l.regions.push_back(GoodRun(bad, 65, 2));
        for (u32 j = 1; j < 7; ++j) l.regions.push_back(GoodRun(bad, l.regions.back() + 2, 2));
        l.regions.push_back(GoodRun(bad, l.regions.back() + 2, 3));
        for (u32 k = 0; k < 3; ++k) l.languageStarts.push_back(n - 1524 + 398 * k);
    } else {
        l.regions.push_back(GoodFrom(bad, 65, 0, n));
        l.regions.push_back(GoodRun(bad, l.regions.back() + 1, 2));
        for (u32 j = 2; j < 8; ++j) l.regions.push_back(GoodRun(bad, l.regions.back() + 2, 2));
        l.regions.push_back(GoodRun(bad, l.regions.back() + 2, 4));
        l.regions.push_back(GoodRun(bad, l.regions.back() + 4, 4));
        for (u32 k = 0; k < languages; ++k) l.languageStarts.push_back(n - 398 * languages + 398 * k);
    }
    for (u32 start : l.languageStarts) {
        const u32 y1 = GoodRun(bad, start, 2);
        l.y.emplace_back(y1, GoodRun(bad, y1 + 2, 2));
    }
    return l;
}

// Answers 0xFFFFFFFF when bad blocks push a block past the end of its section. The language areas
// must be tried first, because the range tests further down do not exclude them.
u32 Lirabelko2Place(const Geometry& g, const std::vector<u32>& bad, u32 languages, u32 log) {
    const u32 n = g.blocks, none = 0xFFFFFFFFu;
    const Lirabelko2Layout l = Lirabelko2Regions(g, bad, languages);
    auto skip = [&](u32 from, u32 atMost) {
        const u32 p = GoodFrom(bad, from, log - from, n);
        return p <= atMost && p < n ? p : none;
    };
    for (u32 k = 0; k < l.languageStarts.size(); ++k) {
        const u32 start = l.languageStarts[k], r = log - start;
        if (log < start || r >= 398) continue;
        const u32 y1 = l.y[k].first, y2 = l.y[k].second;
        // The first four blocks of an area use the two good pairs in y. Blocks 4 to 67 skip from
        // behind the second pair and must end by start + 67; the rest starts afresh at start + 68,
        // so earlier bad blocks do not shift it.
        if (r < 2) return y1 + r;
        if (r < 4) return y2 + r - 2;
        if (r < 68) {
            const u32 p = GoodFrom(bad, y2 + 2, r - 4, n);
            return p <= start + 67 ? p : none;
        }
        const u32 p = GoodFrom(bad, start + 68, r - 68, n);
        return p <= start + 397 ? p : none;
    }
    if (log == 0) return skip(0, n - 1);
    if (log <= 64) return skip(1, 64);
    if (languages == 0) {
        if (log <= 78) return l.regions[(log - 65) / 2] + (log - 65) % 2;
        if (log <= 81) return l.regions[7] + log - 79;
        // Logical blocks 82 to 192 all answer 192, so they share one device block.
        if (log <= 192) return 192;
        if (log <= 448) return skip(193, 448);
        if (log <= 512) return skip(449, 512);
        if (log < n - 1524) return skip(513, n - 1525);
        return skip(n - 330, n - 1);
    }
    if (log == 65) return l.regions[0];
    if (log <= 79) return l.regions[1 + (log - 66) / 2] + (log - 66) % 2;
    if (log <= 83) return l.regions[8] + log - 80;
    if (log <= 87) return l.regions[9] + log - 84;
    if (log <= 128) return 128;
    if (log <= 384) return skip(129, 384);
    if (log <= 448) return skip(385, 448);
    return skip(449, l.languageStarts[0] - 1);
}

std::vector<u8> Lirabelko2MgmtPage(const Geometry& g, const std::vector<u32>& bad, u32 languages) {
    const u32 n = g.blocks, m = g.mainBytes * g.pagesPerBlock;
    const Lirabelko2Layout l = Lirabelko2Regions(g, bad, languages);
    auto valid = [&](u32 x) { return GoodFrom(bad, x, 0, n); };
    // Entries below 100 describe the fixed regions, those from 100 the language areas and those
    // from 200 the sorted bad blocks.
    std::map<u32, u32> e;  // entry -> block
    e[0] = valid(1);
    e[1] = 65;
    if (languages == 0) {
        for (u32 j = 0; j < 7; ++j) {
            e[2 + 2 * j] = l.regions[j];
            e[3 + 2 * j] = l.regions[j] + 2;
        }
        const u32 w = l.regions[7];
        e[16] = w;
        e[17] = e[18] = w + 3;
        e[19] = 193;
        e[20] = valid(193);
        e[21] = 449;
        e[22] = valid(449);
        e[23] = 513;
        e[24] = n - 330;
        e[25] = n;
    } else {
        e[2] = l.regions[0];
        for (u32 j = 0; j < 7; ++j) {
            e[3 + 2 * j] = l.regions[j + 1];
            e[4 + 2 * j] = l.regions[j + 1] + 2;
        }
        e[17] = l.regions[8];
        e[18] = l.regions[8] + 4;
        e[19] = l.regions[9];
        e[20] = e[21] = l.regions[9] + 4;
        e[22] = 129;
        e[23] = valid(129);
        e[24] = 385;
        e[25] = valid(385);
        e[26] = 449;
    }
    for (u32 k = 0; k < l.languageStarts.size(); ++k) {
        const u32 start = l.languageStarts[k];
        e[100 + 6 * k] = l.y[k].first;
        e[101 + 6 * k] = l.y[k].second;
        e[102 + 6 * k] = start + 68;
        e[103 + 6 * k] = valid(start + 68);
        e[104 + 6 * k] = valid(valid(start + 68) + 1);
        e[105 + 6 * k] = start + 398;
    }
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    for (u32 j = 0; j < sorted.size(); ++j) e[200 + j] = sorted[j];

    std::vector<u8> p(g.PageBytes(), 0xFF);
    std::memcpy(p.data(), "Lirabelko2", 10);
    auto put = [&](u32 at, u32 v) {
        for (u32 k = 0; k < 4; ++k) p[at + k] = static_cast<u8>(v >> (24 - 8 * k));
    };
    // Entry 25 goes to offset 110, entry 100 to 128 and entry 200 to 256. Multiplying by m turns
    // the block into a byte address that leaves out spare bytes.
    for (const auto& x : e) put(x.first < 100 ? 10 + 4 * x.first : x.first < 200 ? 128 + 4 * (x.first - 100) : 256 + 4 * (x.first - 200), x.second * m);
    // Each code covers 128 bytes including its own last word, which still holds 0xFFFFFFFF when
    // the code is worked out. A check has to put that value back first.
    put(124, Lirabelko2Code(p.data(), 128));
    put(252, Lirabelko2Code(p.data() + 128, 128));
    return Swapped(g, p);
}

std::map<u32, std::vector<u8>> Lirabelko2Device(const Geometry& g, const std::vector<u8>& image,
                                                 const std::vector<u32>& bad, u32 languages,
                                                 const std::vector<std::pair<u32, u32>>& ranges) {
    const u32 m = g.mainBytes * g.pagesPerBlock;
    const size_t k = static_cast<size_t>(g.pagesPerBlock) * g.PageBytes();
    auto block = [&](u32 b) { return std::vector<u8>(image.begin() + b * k, image.begin() + (b + 1) * k); };
    std::map<u32, std::vector<u8>> logical;
    for (const auto& r : ranges)
        for (u32 b = r.first; b <= r.second; ++b) logical[b] = block(b);
    const std::vector<u8> mgmt = Lirabelko2MgmtPage(g, bad, languages);
    for (u32 b : {0u, 65u})
        if (logical.count(b)) std::copy(mgmt.begin(), mgmt.end(), logical[b].begin());

    const Lirabelko2Layout l = Lirabelko2Regions(g, bad, languages);
    struct Rewrite {
        u32 source, partner, into;  // into: 0xFFFFFFFF = the named block's place
    };
    // In a rewrite, source holds big-endian addresses and partner holds, at the same offsets, the
    // code of each address. An into value other than 0xFFFFFFFF replaces the block of each address
    // that is not erased.
    std::vector<Rewrite> rewrites;
    if (languages == 0)
        rewrites.push_back({79, 80, l.regions[7] + 2});
    else {
        rewrites.push_back({80, 81, l.regions[8] + 2});
        rewrites.push_back({84, 85, l.regions[9] + 2});
    }
    for (u32 start : l.languageStarts)
        for (u32 d : {0u, 1u, 68u}) rewrites.push_back({start + d, start + d + (d == 68 ? 1 : 2), 0xFFFFFFFFu});
    for (const Rewrite& rw : rewrites) {
        if ((!logical.count(rw.source) && !logical.count(rw.partner)) || (rw.source + 1) * k > image.size()) continue;
        const std::vector<u8> src = block(rw.source);
        for (u32 o = 0; o + 4 <= k; o += 4) {
            const u32 v = StreamBe32(g, &src[o]);
            if (v == 0xFFFFFFFFu) continue;
            const u32 p = rw.into != 0xFFFFFFFFu ? rw.into : Lirabelko2Place(g, bad, languages, v / m);
            // An address whose block stays put keeps its word and the partner's word as the image
            // has them.
            if (p == v / m) continue;
            // Only the block part changes. With m = 0x20000, address 0xA20040 lies in block 81 at
            // offset 0x40; if that block is placed at 83, it becomes 0xA60040.
            const u32 moved = p * m + v % m;
            const u8 word[4] = {static_cast<u8>(moved >> 24), static_cast<u8>(moved >> 16), static_cast<u8>(moved >> 8),
                                static_cast<u8>(moved)};
            if (logical.count(rw.source)) StreamBe32Put(g, &logical[rw.source][o], moved);
            if (logical.count(rw.partner)) StreamBe32Put(g, &logical[rw.partner][o], Lirabelko2Code(word, 4));
        }
    }
    std::map<u32, std::vector<u8>> device;
    // Blocks come in rising logical order, so where several share a place the contents of the
    // highest one stay.
    for (auto& b : logical) device[Lirabelko2Place(g, bad, languages, b.first)] = b.second;
    return device;
}

}  // namespace oracle

namespace oracle {

// ---- Samsung Windows CE remap table ---------------------------------------------------------------

namespace {
// The 3-byte code of 512 bytes: line parities LP00-LP17 of the byte address (LP(2n) over the
// bytes whose address bit n is 0), column parities CP0-CP5 of the XOR of all bytes; byte 0
// holds, bit 7 first, LP07 LP06 LP05 LP04 LP02 LP03 LP00 LP01, byte 1 LP15 .. LP08, byte 2
// CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16.
std::array<u8, 3> Ecc512(const u8* d) {
    auto parity = [](u32 v) {
        u32 p = 0;
        for (; v; v >>= 1) p ^= v & 1u;
        return p;
    };
    u32 lp[18] = {};
    u32 x = 0;
    for (u32 a = 0; a < 512; ++a) {
        x ^= d[a];
        const u32 p = parity(d[a]);
        for (u32 n = 0; n < 9; ++n) lp[2 * n + ((a >> n) & 1u)] ^= p;
    }
    auto cp = [&](u32 bits) { return parity(x & bits); };
    const u32 c[6] = {cp(0x55), cp(0xAA), cp(0x33), cp(0xCC), cp(0x0F), cp(0xF0)};
    const u8 b0 = static_cast<u8>(lp[7] << 7 | lp[6] << 6 | lp[5] << 5 | lp[4] << 4 | lp[2] << 3 | lp[3] << 2 |
                                  lp[0] << 1 | lp[1]);
    u8 b1 = 0;
    for (u32 k = 0; k < 8; ++k) b1 = static_cast<u8>(b1 | lp[8 + k] << k);
    const u8 b2 = static_cast<u8>(c[5] << 7 | c[4] << 6 | c[3] << 5 | c[2] << 4 | c[1] << 3 | c[0] << 2 | lp[17] << 1 |
                                  lp[16]);
    return {b0, b1, b2};
}
}  // namespace

// Finds the table block from the top down, then hands out replacements below it. words[b + 1]
// holds the replacement of block b, 0xFFFF meaning none. If the count reaches badMax, no pages are
// built; words stays empty too when that happens in the search for the table block.
WinCeTable WinCeTableBuild(const Geometry& g, const std::vector<u32>& bad, const std::vector<u8>& spare) {
    WinCeTable t;
    const u32 n = g.blocks, r = g.badMax, m = g.mainBytes / 2;
    u32 count = 0, top = n - 1;
    while (top > n - 2 - r && Listed(bad, top)) {
        ++count;
        --top;
    }
    t.tableBlock = top;
    if (count >= r) return t;
    t.words.assign(n + 1, 0xFFFF);
    u32 c = top - 1;
    for (u32 b = 0; b < n; ++b) {
        if (!Listed(bad, b)) continue;
        ++count;
        // Bad candidates passed over raise the count too, so one bad block can count twice. With
        // 1024 blocks, badMax 20 and bad {5, 1022}, the table is in 1023, 5 goes to 1021, 1022 to
        // 1020, and the count is 3.
        while (Listed(bad, c) && count <= r) {
            --c;
            ++count;
        }
        t.words[b + 1] = static_cast<u16>(c--);
    }
    if (count >= r) return t;
    t.fits = true;
    t.count = count;
    t.words[0] = static_cast<u16>(count);
    // Little-endian words of the stream, M a page; the stream's byte 2k is the low byte of bus
    // word k, so the buffer holds each word high byte first.
    for (u32 k = 0; k + 1 < g.pagesPerBlock; ++k) {
        std::vector<u8> stream(g.PageBytes(), 0xFF);
        for (u32 w = 0; w < m && k * m + w < t.words.size(); ++w) {
            stream[2 * w] = static_cast<u8>(t.words[k * m + w]);
            stream[2 * w + 1] = static_cast<u8>(t.words[k * m + w] >> 8);
        }
        // Only a page filled with table words gets spare bytes and a code. With 4096 blocks and
        // 1024 words a page, the 4097 words fill pages 0 to 3, and page 4 keeps an erased spare
        // area.
        const bool full = (k + 1) * m <= t.words.size();
        if (full) {
            const std::vector<u8> sp = Swapped(g, spare);
            std::copy(sp.begin(), sp.end(), stream.begin() + g.mainBytes);
            const std::array<u8, 3> e = Ecc512(stream.data());
            std::copy(e.begin(), e.end(), stream.begin() + g.mainBytes + 8);
        }
        t.pages.push_back(Swapped(g, stream));
    }
    return t;
}

}  // namespace oracle

namespace oracle {

// ---- Samsung PocketMory ----------------------------------------------------------------------------

std::array<u8, 7> PocketMoryParity(const u8* data, u32 n) {
    // g has degree 53, so the XOR clears bit 53 and r stays a 53-bit remainder.
    const u64 g = 0x3CF650C4FC8BFDull, top = 1ull << 53;
    u64 r = 0;  // the remainder so far, 53 bits
    for (u32 i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            r = r << 1 | ((data[i] >> b) & 1u);
            if (r & top) r ^= g;
        }
    // r is D(x) mod g; 53 more steps multiply by x^53.
    for (u32 k = 0; k < 53; ++k) {
        r <<= 1;
        if (r & top) r ^= g;
    }
    // The shift fills 56 bits, leaving the low three bits of the seventh byte 0. Data whose only
    // set bit is bit 0 of the last byte gives E7 B2 86 27 E4 5F E8 in hex.
    const u64 v = r << 3;
    std::array<u8, 7> out{};
    for (u32 k = 0; k < 7; ++k) out[k] = static_cast<u8>(v >> (48 - 8 * k));
    return out;
}

// Reads 2048 main bytes. Only the first 44 bytes of s are stored, from spare offset 4, but its
// parity counts all 512, the rest as 0xFF. That parity is written twice, at offsets 48 and 56.
std::vector<u8> PocketMorySpare(const u8* main, u8 flag) {
    std::vector<u8> spare(64, 0xFF);
    spare[1] = 0x00;
    std::vector<u8> s(512, 0xFF);
    s[4] = flag ? 0x00 : 0xFF;
    for (u32 k = 0; k < 4; ++k) {
        const std::array<u8, 7> p = PocketMoryParity(main + 512 * k, 512);
        std::copy(p.begin(), p.end(), s.begin() + 12 + 8 * k);
        s[19 + 8 * k] = 0x00;
    }
    std::copy(s.begin(), s.begin() + 44, spare.begin() + 4);
    const std::array<u8, 7> p = PocketMoryParity(s.data(), 512);
    std::copy(p.begin(), p.end(), spare.begin() + 48);
    spare[55] = 0x00;
    std::copy(spare.begin() + 48, spare.begin() + 56, spare.begin() + 56);
    return spare;
}

}  // namespace oracle

namespace oracle {

// ---- BBM ICERA ----------------------------------------------------------------------------------

u16 IceraEcc(const u8* d, u32 n) {
    // x is the XOR of the bytes, p the XOR of the indexes of bytes with odd parity. If byte 3
    // holds 0x01 and the rest are 0, the column bits are 0xD and p is 3, so the code is 0x3D.
    u32 x = 0, p = 0;
    for (u32 i = 0; i < n; ++i) {
        x ^= d[i];
        u32 ones = 0;
        for (u32 b = 0; b < 8; ++b) ones += (d[i] >> b) & 1u;
        if (ones & 1u) p ^= i;
    }
    auto bit = [&](u32 k) { return (x >> k) & 1u; };
    const u32 c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7), c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7),
              c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6), c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return static_cast<u16>(c0 | c1 << 1 | c2 << 2 | c3 << 3 | p << 4);
}

u32 IceraChecksum(const u8* d, u32 n) {
    u32 s = 0;
    for (u32 k = 0; k + 4 <= n; k += 4) s += d[k] * 256u + d[k + 1] * 65536u + d[k + 2];
    while (s > 0xFFFF) s = (s & 0xFFFFu) | (s >> 16);
    return ~s;
}

namespace {
void Le32At(std::vector<u8>& p, u32 at, u32 v) {
    for (u32 k = 0; k < 4; ++k) p[at + k] = static_cast<u8>(v >> (8 * k));
}
// The fragments' codes, in stream order.
void IceraCodes(const Geometry& g, std::vector<u8>& s) {
    for (u32 u = 0; u < g.PageBytes() / 528; ++u) {
        const u32 at = g.mainBytes + 8 + 16 * u;
        // The code's own bytes may lie inside the fragment, so they are zeroed first. With
        // 2112-byte pages the fourth fragment spans bytes 1584 to 2111 and also covers the first
        // three codes, so the order of the loop matters.
        s[at] = s[at + 1] = 0;
        const u16 e = IceraEcc(s.data() + 528 * u, 528);
        s[at] = static_cast<u8>(e);
        s[at + 1] = static_cast<u8>(e >> 8);
    }
}
}  // namespace

std::vector<u8> IceraHeaderPage(const Geometry& g, const std::vector<u8>& imagePage, u32 h,
                                const std::array<u32, 4>& boot) {
    std::vector<u8> s = Swapped(g, imagePage);
    Le32At(s, 16, g.blocks);
    Le32At(s, 20, h & 0xFFu);
    for (u32 k = 0; k < 4; ++k) Le32At(s, 24 + 4 * k, boot[k]);
    // The checksum covers bytes 4 to 59, so the fields come first; the fragment codes cover the
    // checksum, so they come last.
    Le32At(s, 0, IceraChecksum(s.data() + 4, 56));
    IceraCodes(g, s);
    return Swapped(g, s);
}

std::vector<u8> IceraBitmapPage(const Geometry& g, const std::vector<u32>& bad) {
    std::vector<u8> s(g.PageBytes(), 0xFF);
    std::fill(s.begin(), s.begin() + g.mainBytes, 0x00);
    for (u32 b : bad) s[b / 8] = static_cast<u8>(s[b / 8] | 1u << (b % 8));
    IceraCodes(g, s);
    return Swapped(g, s);
}

}  // namespace oracle

namespace oracle {

PocketMoryLayout PocketMoryPlace(const Geometry& g, const PocketMoryParts& parts, const std::vector<u32>& bad) {
    auto S = [&](u32 k) { return parts[k - 1][0]; };
    auto E = [&](u32 k) { return parts[k - 1][1]; };
    auto L = [&](u32 k) { return parts[k - 1][2]; };
    const u32 a = (parts[0][3] >> 16) & 0xFu ? 2 : 1;
    PocketMoryLayout out;
    // The context record.
    std::vector<u16> list(800, 0);
    std::vector<u8> groups(256, 0xFF), states(4, 0xFF);
    u32 count = 0, listed = 0;
    // Slot j of list belongs to block S(6) + j; 0xFFFF marks that block as bad, another nonzero
    // value is the block it replaces.
    for (u32 u = S(6); u < S(7); ++u) {
        list[u - S(6)] = Listed(bad, u) ? 0xFFFF : 0;
        count += Listed(bad, u);
    }
    for (const auto& r : {std::make_pair(S(4), S(5)), std::make_pair(S(7), g.blocks)})
        for (u32 u = r.first; u < r.second; ++u) {
            if (!Listed(bad, u)) continue;
            ++count;
            list[listed++] = static_cast<u16>(u);
            // One bit stands for eight blocks, highest bit first, and is cleared if one of them is
            // bad: block 100 turns byte 1 from 0xFF into 0xF7.
            groups[u / 64] = static_cast<u8>(groups[u / 64] & ~(0x80u >> ((u / 8) % 8)));
        }
    for (u32 u = S(5); u < S(6); u += a) {
        states[(u - S(5)) / 2] = Listed(bad, u) ? 1 : 0;
        count += Listed(bad, u);
    }
    // The moves: the TOC from its first good block, partition 3 in good pairs, partitions 4 and 7
    // from the VFS reserved area, the context to the first good candidate with a good block.
    u32 toc = S(2);
    // Runs once even if the length is 0. toc goes on behind the last place used; with start 4 and
    // bad {4}, block 4 moves to 5.
    for (u32 t = 0; t < (L(2) ? L(2) : 1); ++t, ++toc) {
        while (toc < E(2) && Listed(bad, toc)) ++toc;
        out.moved[S(2) + t] = toc;
    }
    // One bad block rules out its whole pair: with start 8 and bad {9}, blocks 8 and 9 move to 10
    // and 11.
    for (u32 t = S(3), u = S(3); u + 1 <= E(3) && t < S(3) + L(3); u += 2) {
        if (Listed(bad, u) || Listed(bad, u + 1)) continue;
        out.moved[t] = u;
        out.moved[t + 1] = u + 1;
        t += 2;
    }
    // Finds the slot that took the bad block: with kPocketMoryExample and bad {25}, slot 0 holds
    // 25, so block 25 moves to 48.
    for (u32 k : {4u, 7u})
        for (u32 v = S(k); v <= S(k) + L(k) + 1; ++v)
            if (Listed(bad, v))
                for (u32 j = 0; j < 800; ++j)
                    if (list[j] == v) out.moved[v] = S(6) + j;
    u32 index = 3;
    out.contextBlock = S(5);
    for (u32 k = 0; k < 4; ++k)
        if (states[k] == 0 && !Listed(bad, S(5) + k)) {
            // index is the slot before the chosen one, counted round: candidate 0 gives 3,
            // candidate 1 gives 0.
            index = (k + 3) % 4;
            out.contextBlock = S(5) + k;
            break;
        }
    out.moved[S(5)] = out.contextBlock;

    std::vector<u8> p(g.PageBytes(), 0x00);
    auto le = [&](u32 at, u32 v, u32 bytes) {
        for (u32 k = 0; k < bytes; ++k) p[at + k] = static_cast<u8>(v >> (8 * k));
    };
    for (u32 m = 0; m < 65; ++m) le(4 + 2 * m, m < 10 ? S(7) / a + m : 0xFFFF, 2);
    le(136, 0xFFFFFFFFu, 4);
    le(140, index, 4);
    le(144, count, 2);
    le(150, a == 1 ? count : (count + 1) / 2, 2);
    for (u32 k = 0; k < 800; ++k) le(152 + 2 * k, list[k], 2);
    std::copy(groups.begin(), groups.end(), p.begin() + 1752);
    std::copy(states.begin(), states.end(), p.begin() + 2008);
    const std::vector<u8> spare = PocketMorySpare(p.data(), 1);
    std::copy(spare.begin(), spare.end(), p.begin() + g.mainBytes);
    out.contextPage = Swapped(g, p);
    return out;
}

}  // namespace oracle

namespace oracle {

namespace {
std::vector<u8> BlockAt(const Geometry& g, const std::vector<u8>& image, u32 b) {
    const size_t k = static_cast<size_t>(g.pagesPerBlock) * g.PageBytes();
    return std::vector<u8>(image.begin() + b * k, image.begin() + (b + 1) * k);
}
// The (log - from + 1)-th good block from `from`.
u32 SkipFrom(const std::vector<u32>& bad, u32 log, u32 from) { return GoodFrom(bad, from, log - from, 0xFFFFFFFFu); }
}  // namespace

// Contents move down one page: a device block holds its image block from page 1 on and ends with
// page 0 of the next image block, or with an erased page at the image's end. first is the device
// block of image block 0. The bad list must be one for which WinCeTableBuild fills words.
std::map<u32, std::vector<u8>> WinCeDevice(const Geometry& g, const std::vector<u8>& image, u32 first,
                                           const std::vector<u32>& bad) {
    const size_t k = static_cast<size_t>(g.pagesPerBlock) * g.PageBytes(), pb = g.PageBytes();
    const u32 blocks = static_cast<u32>(image.size() / k), table = g.blocks - g.badMax - 1;
    const WinCeTable t = WinCeTableBuild(g, bad, std::vector<u8>(g.spareBytes, 0xFF));
    std::map<u32, std::vector<u8>> out;
    for (u32 b = first; b < first + blocks && b < table; ++b) {
        std::vector<u8> block(k, 0xFF);
        const std::vector<u8> own = BlockAt(g, image, b - first);
        std::copy(own.begin() + pb, own.end(), block.begin());
        if (b + 1 - first < blocks) {
            const std::vector<u8> next = BlockAt(g, image, b + 1 - first);
            std::copy(next.begin(), next.begin() + pb, block.end() - pb);
        }
        out[t.words[b + 1] == 0xFFFF ? b : t.words[b + 1]] = block;
    }
    if (first + blocks > table) {
        std::vector<u8> block(pb, 0xFF);  // without the image's page 0 the first page stays erased
        for (const auto& p : t.pages) block.insert(block.end(), p.begin(), p.end());
        out[t.tableBlock] = block;
    }
    return out;
}

// Blocks 0 to 3 are dropped when bad and otherwise get a header in page 0 and the bitmap in page
// 1. Blocks 4 to 7 and those from 16 on skip bad blocks separately; 8 to 15 are not carried over.
// With bad {5}, boot is 4, 6, 7, 8 and image block 5 goes to 6.
std::map<u32, std::vector<u8>> IceraDevice(const Geometry& g, const std::vector<u8>& image,
                                           const std::vector<u32>& bad) {
    const size_t pb = g.PageBytes();
    const u32 blocks = static_cast<u32>(image.size() / (pb * g.pagesPerBlock));
    std::array<u32, 4> boot{};
    for (u32 c = 0; c < 4; ++c) boot[c] = SkipFrom(bad, 4 + c, 4);
    std::map<u32, std::vector<u8>> out;
    for (u32 h = 0; h < 4 && h < blocks; ++h) {
        if (Listed(bad, h)) continue;
        std::vector<u8> block = BlockAt(g, image, h);
        const std::vector<u8> page0(block.begin(), block.begin() + pb);
        const std::vector<u8> header = IceraHeaderPage(g, page0, h, boot), bitmap = IceraBitmapPage(g, bad);
        std::copy(header.begin(), header.end(), block.begin());
        std::copy(bitmap.begin(), bitmap.end(), block.begin() + pb);
        out[h] = block;
    }
    for (u32 b = 4; b < 8 && b < blocks; ++b) out[SkipFrom(bad, b, 4)] = BlockAt(g, image, b);
    for (u32 b = 16; b < blocks; ++b) out[SkipFrom(bad, b, 16)] = BlockAt(g, image, b);
    return out;
}

}  // namespace oracle

namespace oracle {

const PocketMoryParts kPocketMoryExample = {{{0, 3, 4, 0},
                                             {4, 7, 1, 0},
                                             {8, 19, 8, 0},
                                             {20, 39, 10, 0},
                                             {40, 47, 1, 0},
                                             {48, 79, 0, 0},
                                             {80, 8191, 20, 0}}};

std::map<std::string, u32> PocketMoryFeatures(const PocketMoryParts& parts) {
    const char* const names[4] = {"Start", "End", "Length", "Option"};
    std::map<std::string, u32> f{{"Check BB Marker In DataFile", 0}};
    for (u32 k = 0; k < 7; ++k)
        for (u32 n = 0; n < 4; ++n) f["PocketMory " + std::to_string(k + 1) + " " + names[n]] = parts[k][n];
    return f;
}

std::map<u32, std::vector<u8>> PocketMoryDevice(const Geometry& g, const PocketMoryParts& parts,
                                                const std::vector<u8>& image, const std::vector<u32>& bad) {
    const size_t k = static_cast<size_t>(g.pagesPerBlock) * g.PageBytes();
    const PocketMoryLayout m = PocketMoryPlace(g, parts, bad);
    std::map<u32, std::vector<u8>> out;
    for (u32 b = 0; b < image.size() / k; ++b) {
        // Image blocks between the end of a partition's length and the next start are left out. In
        // kPocketMoryExample partition 2 has start 4 and length 1, so blocks 5 to 7 are dropped.
        bool gap = b >= parts[6][0] + parts[6][2];
        for (u32 p = 1; p < 7; ++p) gap = gap || (b >= parts[p - 1][0] + parts[p - 1][2] && b < parts[p][0]);
        if (gap) continue;
        std::vector<u8> block(image.begin() + b * k, image.begin() + (b + 1) * k);
        // The context page goes in before the test for erased blocks, so this block is kept even
        // if the image has nothing there.
        if (b == parts[4][0]) std::copy(m.contextPage.begin(), m.contextPage.end(), block.begin());
        if (std::all_of(block.begin(), block.end(), [](u8 v) { return v == 0xFF; })) continue;
        const auto moved = m.moved.find(b);
        out[moved == m.moved.end() ? b : moved->second] = block;
    }
    return out;
}

}  // namespace oracle
