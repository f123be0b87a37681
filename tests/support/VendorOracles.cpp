#include "support/VendorOracles.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace oracle {

bool Listed(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

u32 GoodFrom(const std::vector<u32>& bad, u32 from, u32 k, u32 to) {
    for (u32 b = from; b < to; ++b)
        if (!Listed(bad, b) && k-- == 0) return b;
    return to;
}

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

u32 TervolinBBMPages(const Geometry& g) {
    const u32 q = 2 * g.blocks / g.mainBytes;
    const u32 mainWords = g.wide ? g.mainBytes / 2 : g.mainBytes;
    return q < 1024 && mainWords > 512 ? q + 1 : q;
}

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
            p[StreamPos(g, (b / 4) % g.mainBytes)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        }
    }
    for (u32 u = 0; u < g.mainBytes / 512; ++u) {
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
    const u32 c = (x(0) ^ x(2) ^ x(4) ^ x(6)) | (x(1) ^ x(3) ^ x(5) ^ x(7)) << 1 | (x(0) ^ x(1) ^ x(4) ^ x(5)) << 2 |
                  (x(2) ^ x(3) ^ x(6) ^ x(7)) << 3 | (x(0) ^ x(1) ^ x(2) ^ x(3)) << 4 | (x(4) ^ x(5) ^ x(6) ^ x(7)) << 5;
    return c << 16 | code;
}

u32 GoodRun(const std::vector<u32>& bad, u32 x, u32 n) {
    for (u32 at = x;; ++at) {
        bool ok = true;
        for (u32 k = 0; k < n && ok; ++k) ok = !Listed(bad, at + k);
        if (ok) return at;
    }
}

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
    for (const auto& x : e) put(x.first < 100 ? 10 + 4 * x.first : x.first < 200 ? 128 + 4 * (x.first - 100) : 256 + 4 * (x.first - 200), x.second * m);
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
            if (p == v / m) continue;
            const u32 moved = p * m + v % m;
            const u8 word[4] = {static_cast<u8>(moved >> 24), static_cast<u8>(moved >> 16), static_cast<u8>(moved >> 8),
                                static_cast<u8>(moved)};
            if (logical.count(rw.source)) StreamBe32Put(g, &logical[rw.source][o], moved);
            if (logical.count(rw.partner)) StreamBe32Put(g, &logical[rw.partner][o], Lirabelko2Code(word, 4));
        }
    }
    std::map<u32, std::vector<u8>> device;
    for (auto& b : logical) device[Lirabelko2Place(g, bad, languages, b.first)] = b.second;
    return device;
}

}  // namespace oracle
