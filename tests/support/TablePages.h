// The table, header, record and boot pages of the on-device table schemes, worked out from the
// formats themselves, for the unit tests and the whole jobs alike: where each socket's bad
// blocks move the blocks a page names, and the pages as the target reads them, their codes
// recomputed with the shared codes (whose own vectors the code tests check).
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "basetypes.h"
#include "bbm/codes/Bch13.h"
#include "bbm/codes/Crc.h"
#include "bbm/codes/ImxSpareEcc.h"
#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/ReedSolomon9.h"
#include "bbm/codes/TableHamming.h"
#include "byteorder.h"

namespace tablepages {

using Bytes = std::vector<u8>;
constexpr u32 kNone = 0xFFFFFFFFu;

inline bool Listed(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// The (k+1)-th block from `from` on that is not bad: where the skip puts image block from + k.
inline u32 SkipPlace(const std::vector<u32>& bad, u32 k, u32 from = 0) {
    for (u32 b = from;; ++b)
        if (!Listed(bad, b) && k-- == 0) return b;
}

// The depth-th block from the top (depth 1 = the highest) that is not bad.
inline u32 TopGood(const std::vector<u32>& bad, u32 devBlocks, u32 depth) {
    for (u32 b = devBlocks; b-- > 0;)
        if (!Listed(bad, b) && --depth == 0) return b;
    return kNone;
}

// Block b's two bits of a two-bit table := v.
inline void StateSet(Bytes& p, u32 b, u8 v, u32 at = 0) {
    u8& byte = p[at + b / 4];
    byte = static_cast<u8>((byte & ~(3u << (2 * (b % 4)))) | v << (2 * (b % 4)));
}

// ---- The HLW boot table ---------------------------------------------------------------------

constexpr u8 kHlwSig[4] = {0xB1, 0xB1, 0x0D, 0x40};
inline u32 RecordAt(u32 n, u32 shift) { return 96 + 48 * n > 512 ? 96 + 48 * n + shift : 96 + 48 * n; }

struct BootTable {
    u32 field52 = 0;
    std::vector<std::pair<u32, u32>> records = std::vector<std::pair<u32, u32>>(16, {0xFF, 0});  // flag, block
};
inline void BootTableWrite(u8* page, const BootTable& t, u32 shift) {
    std::memcpy(page, kHlwSig, 4);
    Le32Store(page + 52, t.field52);
    for (u32 n = 0; n < 16; ++n) {
        Le32Store(page + RecordAt(n, shift) + 4, t.records[n].first);
        Le32Store(page + RecordAt(n, shift) + 8, t.records[n].second);
    }
}

// "Skip with HLW": field 52 and the records of the first increasing run (at most 0 to 13) from
// block 0, record 15 from the top, the count, each 528-byte sector's word code at 518.
inline Bytes HlwPage(Bytes page, const std::vector<u32>& bad, u32 devBlocks) {
    Le32Store(&page[52], SkipPlace(bad, Le32Load(&page[52])));
    Le32Store(&page[68], static_cast<u32>(bad.size()));
    u32 t[16];
    for (u32 n = 0; n < 16; ++n) t[n] = Le32Load(&page[RecordAt(n, 16) + 8]);
    u32 c = 14;
    for (u32 n = 1; n <= 14; ++n)
        if (t[n] <= t[n - 1]) {
            c = n;
            break;
        }
    for (u32 n = 0; n < c; ++n) Le32Store(&page[RecordAt(n, 16) + 8], SkipPlace(bad, t[n]));
    Le32Store(&page[RecordAt(15, 16) + 8], TopGood(bad, devBlocks, devBlocks - t[15]));
    for (u32 s = 0; s < 4; ++s) {
        u16 words[256];
        for (u32 w = 0; w < 256; ++w) words[w] = Le16Load(&page[528 * s + 2 * w]);
        const u32 e = make_ecc_256word(words);
        for (u32 k = 0; k < 3; ++k) page[528 * s + 518 + k] = static_cast<u8>(e >> (8 * k));
    }
    return page;
}

// Skip_MX31 / Skip_MX51: where a socket has an image block (the top four from the top, the skip
// below D - B, nowhere between).
inline u32 BootPlaced(const std::vector<u32>& bad, u32 devBlocks, u32 blkBadMax, u32 b) {
    if (b >= devBlocks - 4) return TopGood(bad, devBlocks, devBlocks - b);
    return b < devBlocks - blkBadMax ? SkipPlace(bad, b) : kNone;
}

// A socket's boot area from the image's (the first pages of image block D - 4): field 52, the
// count, the used records' blocks, then the scheme's own fields and codes.
inline Bytes BootArea(Bytes a, bool mx51, const std::vector<u32>& bad, u32 devBlocks, u32 blkBadMax) {
    const u32 shift = mx51 ? 26 : 16;
    Le32Store(&a[52], SkipPlace(bad, devBlocks - blkBadMax - 4));
    Le32Store(&a[68], static_cast<u32>(bad.size()));
    for (u32 n = 0; n < 16; ++n) {
        const u32 at = RecordAt(n, shift);
        if (Le32Load(&a[at + 4]) != 0xFF) Le32Store(&a[at + 8], BootPlaced(bad, devBlocks, blkBadMax, Le32Load(&a[at + 8])));
    }
    if (!mx51) {
        for (u32 s = 0; s < 12; ++s) ImxSpareEccSet(&a[528 * s], &a[528 * s + 512]);
        return a;
    }
    const u8 h[4] = {0x02, 0x00, 0x00, 0xCB};
    std::memcpy(&a[40], h, 4);
    Le32Store(&a[56], 1);
    Le32Store(&a[60], 1);
    for (u32 c = 0; c < 2; ++c) {
        u8 parity[16];
        ECC_Skip_MX51_14BYTE(&a[538 * c], parity);
        std::memcpy(&a[538 * c + 524], parity, 14);
    }
    return a;
}

// The four boot blocks of a socket, by physical block: image blocks D - 4 .. D - 1 on the top good
// blocks, the first areaPages pages of each the socket's boot area (from image block D - 4's),
// the rest their own. imageBlock(b) gives image block b's bytes.
template <class ImageBlock>
std::map<u32, Bytes> BootBlocks(ImageBlock imageBlock, u32 pageBytes, u32 areaPages, bool mx51,
                                const std::vector<u32>& bad, u32 devBlocks, u32 blkBadMax) {
    const Bytes first = imageBlock(devBlocks - 4);
    const Bytes area = BootArea(Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(areaPages * pageBytes)),
                                mx51, bad, devBlocks, blkBadMax);
    std::map<u32, Bytes> out;
    for (u32 b = devBlocks - 4; b < devBlocks; ++b) {
        Bytes blk = imageBlock(b);
        std::copy(area.begin(), area.end(), blk.begin());
        out[TopGood(bad, devBlocks, devBlocks - b)] = blk;
    }
    return out;
}

// Skip_MX51's BADT page: the count and the bad blocks from byte 4, the chunk's parity at 524.
inline Bytes BadtPage(Bytes p, const std::vector<u32>& bad) {
    if (bad.empty()) return p;
    Le32Store(&p[4], static_cast<u32>(bad.size()));
    for (size_t k = 0; k < bad.size(); ++k) Le32Store(&p[8 + 4 * k], bad[k]);
    u8 parity[16];
    ECC_Skip_MX51_14BYTE(p.data(), parity);
    std::memcpy(&p[524], parity, 14);
    return p;
}

// ---- Two-bit tables -------------------------------------------------------------------------

// Skip_iMX51_2Kpage: states of blocks 0 .. 2047, the signature and version at 512, the BCH code
// of bytes 0 .. 519 at 520.
inline Bytes IMx51Table(const std::vector<u32>& bad, bool mirror, u32 pageBytes) {
    Bytes p(pageBytes, 0xFF);
    for (u32 b : bad) StateSet(p, b, 0);
    const u8 sig[2][8] = {{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF}, {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF}};
    std::memcpy(&p[512], sig[mirror ? 1 : 0], 8);
    ECC_Skip_iMX51_8BYTE(p.data(), &p[520]);
    return p;
}

// Skip_YR_BBT: the 16-bit code of each 256 main bytes, low byte first, at spare byte 2m.
inline void YrCodes(Bytes& p, u32 mainBytes) {
    for (u32 m = 0; m < 8; ++m) {
        u16 c = 0;
        NAND_m_Ecc1Calculate(&p[m * (mainBytes / 8)], &c, 256);
        Le16Store(&p[mainBytes + 2 * m], c);
    }
}
inline Bytes YrHeader(u32 copy, u32 count, u32 pageBytes, u32 mainBytes) {
    Bytes p(pageBytes, 0xFF);
    std::fill_n(p.begin(), 64, 0x00);
    const u8 head[16] = {0x42, 0x42, 0x54, 0x00, 0, 0, 0, 0, static_cast<u8>(copy), 0, 0, 0, 0x00, 0x02, 0x00, 0x00};
    std::memcpy(p.data(), head, 16);
    Le32Store(&p[16], count);
    YrCodes(p, mainBytes);
    return p;
}
inline Bytes YrTable(const std::vector<u32>& bad, u32 devBlocks, u32 pageBytes, u32 mainBytes) {
    Bytes p(pageBytes, 0xFF);
    for (u32 b : bad) StateSet(p, b, 0);
    StateSet(p, TopGood(bad, devBlocks, 1), 2);
    StateSet(p, TopGood(bad, devBlocks, 2), 2);
    YrCodes(p, mainBytes);
    return p;
}

// ---- Skip MPF WQRD ---------------------------------------------------------------------------

inline void WqrdParity(Bytes& p, u32 mainBytes) {
    for (u32 s = 0; s < 4; ++s) Compute512_ECC_TYPE_18(&p[512 * s], &p[mainBytes + 4 + 14 * s]);
}
inline Bytes WqrdRecord(const std::vector<u32>& bad, u32 pageBytes, u32 mainBytes) {
    Bytes p(pageBytes, 0xFF);
    const u8 head[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::memcpy(p.data(), head, 4);
    Be16Store(&p[4], static_cast<u16>(bad.size()));
    for (size_t k = 0; k < bad.size(); ++k) Be16Store(&p[6 + 2 * k], static_cast<u16>(bad[k]));
    const u32 n = 6 + 2 * static_cast<u32>(bad.size());
    Le16Store(&p[n], Crc16Poly8005(p.data(), n, 0x4F4E));
    WqrdParity(p, mainBytes);
    return p;
}
inline Bytes WqrdStatus(const std::vector<u32>& bad, u32 pageBytes, u32 mainBytes) {
    Bytes p(pageBytes, 0xFF);
    const u8 head[16] = {0x53, 0x54, 0x41, 0x54, 0, 0, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    std::memcpy(p.data(), head, 16);
    Be16Store(&p[4], static_cast<u16>(bad.size()));
    std::fill_n(p.begin() + 1266, 4, 0x00);
    Le16Store(&p[2020], Crc16Poly8005(p.data(), 2020, 0x4F4E));
    WqrdParity(p, mainBytes);
    return p;
}

// ---- Skip in Partitions with Table -------------------------------------------------------------

// A socket's placement and counts on the pair table's device: the first partition 0 .. T - 1,
// the table partition from T on to the device end, pairs with a bad block passed over whole.
struct PairLayout {
    u32 devBlocks, table, freeBlocks, dataStart, pagesPerBlock, mainBytes;
};
struct PairSocket {
    std::vector<u32> map;
    u32 good = 0, bad2 = 0, free = 0;
};
inline void PairWalk(std::vector<u32>& map, const std::vector<u32>& bad, u32 first, u32 end, u32 limit) {
    u32 m = first;
    for (u32 k = first; k < end; k += 2) {
        while (Listed(bad, m) || Listed(bad, m + 1)) m += 2;
        if (m < limit) map[k] = m;
        if (m + 1 < limit) map[k + 1] = m + 1;
        m += 2;
    }
}
inline PairSocket PairPlace(const PairLayout& l, const std::vector<u32>& bad) {
    PairSocket e;
    e.map.assign(l.devBlocks, kNone);
    PairWalk(e.map, bad, 0, l.table, l.table);
    PairWalk(e.map, bad, l.table, l.devBlocks, l.devBlocks);
    std::vector<bool> pairBad(l.devBlocks / 2, false);
    for (u32 b : bad)
        if (b >= l.table) pairBad[b / 2] = true;
    for (bool p : pairBad) e.bad2 += p ? 2 : 0;
    e.good = l.devBlocks - l.table - e.bad2;
    for (u32 k = l.devBlocks - l.freeBlocks; k < l.devBlocks && e.map[k] != kNone; k += 2) ++e.free;
    return e;
}
// Whether page `page` of block blk is a table page, and whether it is the last group page.
inline bool PairTablePageIs(const PairLayout& l, u32 blk, u32 page, bool* last) {
    *last = false;
    if (blk < l.table || blk >= l.table + 8) return false;
    const int half = static_cast<int>(l.pagesPerBlock / 2), h = static_cast<int>(page / 2);
    if (blk < l.table + 6) return true;
    *last = page % 2 == 0 && h == 235 - 3 * half;
    return h < 236 - 3 * half;
}
inline void PairSlot(Bytes& p, u32 at, u32 v) {
    p[at] = static_cast<u8>(v);
    p[at + 1] = static_cast<u8>(v >> 8);
    p[at + 2] = 0;
    p[at + 3] = 0;
}
inline void PairParity(Bytes& p, u32 mainBytes, u32 k) {
    u8 msg[515];
    std::memcpy(msg, &p[512 * k], 512);
    std::memcpy(msg + 512, &p[mainBytes + 16 * k], 3);
    Ecc_13B_BCH(msg, &p[mainBytes + 16 * k + 3], 515);
}
// Table page `page` of block blk as a socket gets it, from the image's page.
inline Bytes PairTablePage(const PairLayout& l, Bytes p, u32 blk, u32 page, const PairSocket& e) {
    bool last = false;
    PairTablePageIs(l, blk, page, &last);
    const u32 g = (blk - l.table) / 2 * (l.pagesPerBlock / 2) + page / 2;
    const u32 group = l.dataStart + 16 * g;
    if (page % 2) {
        for (u32 n = 0; n < 8; ++n) PairSlot(p, 16 + 4 * n, e.map[group + 2 * n]);
        PairParity(p, l.mainBytes, 0);
        return p;
    }
    for (u32 n = 0; n < 24; ++n) PairSlot(p, 12 + 4 * n, e.map[64 + 2 * n]);
    for (u32 n = 0; n < 8; ++n) PairSlot(p, 1208 + 4 * n, e.map[group + 2 * n]);
    PairSlot(p, 1804, e.map[blk / 2 * 2]);
    if (last) {
        PairSlot(p, 2256, e.free);
        for (u32 j = 0; j < e.free; ++j) PairSlot(p, 2260 + 4 * j, e.map[l.devBlocks - l.freeBlocks + 2 * j]);
    }
    PairSlot(p, 3284, e.good);
    PairSlot(p, 3288, e.bad2);
    for (u32 k = 0; k < 8; ++k)
        if (last || k == 0 || k == 2 || k == 3 || k == 6) PairParity(p, l.mainBytes, k);
    return p;
}

// ---- The i.MX controller tables ----------------------------------------------------------------

// Bytes 0 .. n-1 exchanged in pairs: the target's byte order of a 16-bit bus page and back.
inline void PairsSwap(Bytes& p) {
    for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
}

// "Generic MPF NFC_IMX_ECC & BBT": the image's page with the states of blocks 0 .. 2047 in bytes
// 0 .. 511, "Bbt0" 01 FF at 512, turned into the target's byte order on a 16-bit bus, then the
// controller's Hamming codes at 518 .. 522.
inline Bytes ImxTablePage(Bytes p, const std::vector<u32>& bad, u32 wordSize) {
    std::fill_n(p.begin(), 512, 0xFF);
    const u8 head[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::copy(head, head + 6, p.begin() + 512);
    for (u32 b : bad)
        if (b < 2048) StateSet(p, b, 0);
    if (wordSize == 2) PairsSwap(p);
    ImxSpareEccSet(p.data(), &p[512]);
    return p;
}

// "Generic MPF NFC BBT ECC": an erased page with the states of blocks 0 .. 2047 in sector 0's
// data and 2048 .. 4095 in sector 1's, the signature and version at 512, turned into the target's
// byte order on a 16-bit bus, then the i.MX Reed-Solomon code of sectors 0 and 1.
inline Bytes Imx35TablePage(const std::vector<u32>& bad, bool mirror, u32 wordSize, u32 pageBytes) {
    Bytes p(pageBytes, 0xFF);
    const u8 main[7] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
    const u8 mirr[7] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF};
    std::copy(mirror ? mirr : main, (mirror ? mirr : main) + 7, p.begin() + 512);
    for (u32 b : bad)
        if (b < 4096) StateSet(p, b % 2048, 0, b < 2048 ? 0 : 528);
    // Bytes 519 .. 527 carried the empty table's code before the states went in.
    const u8 empty[2][9] = {{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB},
                            {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}};
    std::copy(empty[mirror ? 1 : 0], empty[mirror ? 1 : 0] + 9, p.begin() + 519);
    if (wordSize == 2) PairsSwap(p);
    Rs9SectorCode(p.data(), p.size(), 0, &p[519]);
    Rs9SectorCode(p.data(), p.size(), 528, &p[528 + 519]);
    return p;
}

// "Multiple Partition Uboot": the table with its spare area behind the main area ("Bbt0" or
// "1tbB", 01 FF FF at 2048), each sector's code in bytes 7 .. 15 of its 16-byte spare slice, then
// laid out as four sectors of 512 data bytes and their slice.
inline Bytes UbootTablePage(const std::vector<u32>& bad, bool mirror) {
    Bytes p(2112, 0xFF);
    const u8 main[8] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0x00};
    const u8 mirr[8] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0x00};
    std::copy(mirror ? mirr : main, (mirror ? mirr : main) + 8, p.begin() + 2048);
    for (u32 b : bad) StateSet(p, b, 0);
    for (u32 s = 0; s < 4; ++s) {
        u8 msg[519];
        std::copy(p.begin() + 512 * s, p.begin() + 512 * s + 512, msg);
        std::copy(p.begin() + 2048 + 16 * s, p.begin() + 2048 + 16 * s + 7, msg + 512);
        u8 spare[16];
        calc_ecc(msg, spare);
        std::copy(spare + 7, spare + 16, p.begin() + 2048 + 16 * s + 7);
    }
    Bytes out;
    for (u32 s = 0; s < 4; ++s) {
        out.insert(out.end(), p.begin() + 512 * s, p.begin() + 512 * s + 512);
        out.insert(out.end(), p.begin() + 2048 + 16 * s, p.begin() + 2048 + 16 * s + 16);
    }
    return out;
}

// "Mixed style Multiple Partition": page `page` of a BBMAP copy for device block e, from the
// image's page. In the target's byte order: every 528-byte sector's data the states of its 2048
// blocks, sector 0's bytes 514 .. 517 "Bbt0" in the device's last block ("1tbB" elsewhere),
// sector 1's byte 512 the version, each sector's GF(2^10) code at 518; then back to the bus.
inline Bytes MixedTablePage(Bytes p, const std::vector<u32>& bad, u32 e, u32 page, u32 devBlocks, u32 mainBytes,
                            u32 wordSize) {
    if (wordSize == 2) PairsSwap(p);
    const u8* sig = e + 1 == devBlocks ? reinterpret_cast<const u8*>("Bbt0") : reinterpret_cast<const u8*>("1tbB");
    std::copy(sig, sig + 4, p.begin() + 514);
    static const Rs10Code code;
    for (u32 x = 0; x < p.size() / 528; ++x) {
        u8* sector = &p[528 * x];
        std::fill_n(sector, 512, 0xFF);
        if (x == 1) sector[512] = 0x01;
        const u64 q = u64{page} * 4 * mainBytes + u64{x} * 2048;
        for (u32 b : bad)
            if (q < devBlocks && b >= q && b < q + 2048) sector[(b - q) / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        code.Encode(sector, 512, 0, sector + 518);
    }
    if (wordSize == 2) PairsSwap(p);
    return p;
}

}  // namespace tablepages
