// What the vendor image-format schemes put on a device, worked out here from the formats' own
// definitions (bit by bit where a code is defined bit by bit), for the unit and the whole-job
// tests alike. Page buffers are as the module hands them out: each bus word high byte first on
// a 16-bit device.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

#include "basetypes.h"

namespace oracle {

// A device geometry as the schemes see it.
struct Geometry {
    u32 blocks;       // N
    u32 badMax;       // R
    u32 imageBlocks;  // I of the device record
    u32 pagesPerBlock;
    u32 mainBytes;
    u32 spareBytes;
    bool wide;        // 16-bit bus
    u32 PageBytes() const { return mainBytes + spareBytes; }
};
// This device: 8192 blocks of 64 pages of 2048 + 64 bytes on a 16-bit bus, at most 160 bad.
constexpr Geometry kThisDevice{8192, 160, 8192, 64, 2048, 64, true};

bool Listed(const std::vector<u32>& bad, u32 b);
// The (k+1)-th block at or above `from` not in `bad`; `to` (exclusive) when there is none.
u32 GoodFrom(const std::vector<u32>& bad, u32 from, u32 k, u32 to);

// Position in a page buffer of byte `pos` of the target's byte stream: on a 16-bit bus stream
// byte 2k is the low byte of bus word k, which the buffer holds second.
inline u32 StreamPos(const Geometry& g, u32 pos) { return g.wide ? pos ^ 1u : pos; }
// A page (or block) between the buffer's byte order and the target's stream: each byte pair
// exchanged on a 16-bit bus.
std::vector<u8> Swapped(const Geometry& g, std::vector<u8> bytes);
// A big-endian 32-bit value of the target's stream at buffer position `at` (a multiple of 4).
u32 StreamBe32(const Geometry& g, const u8* at);
void StreamBe32Put(const Geometry& g, u8* at, u32 v);

// ---- Tervolin NAND -----------------------------------------------------------------------------
// The 3-byte code of a 512-byte sector, word by word as defined: width 1 reads word w as byte
// 2w + 256 x byte 2w+1, width 2 as byte 2w x 256 + byte 2w+1.
std::array<u8, 3> TervolinEcc(const u8* sector, u32 width);
// The table-block markers, logical D-5 .. D-1.
extern const char* const kTervolinMarkers[5];
u32 TervolinBBTPages(const Geometry& g);
u32 TervolinBBMPages(const Geometry& g);
// Replacement of each bad data block (ascending), from T-4 upward over good blocks.
std::vector<std::pair<u32, u32>> TervolinReplacements(const Geometry& g, const std::vector<u32>& bad);
// Physical block of table block t (0..4) of a socket: the (t+1)-th good block from the top.
u32 TervolinTableBlock(const Geometry& g, const std::vector<u32>& bad, u32 t);
// Page `page` of table block t of a socket with these bad blocks, spare included.
std::vector<u8> TervolinTablePage(const Geometry& g, const std::vector<u32>& bad, u32 t, u32 page);

}  // namespace oracle

namespace oracle {

// ---- ZORFS map sectors ("MTK_MTD_MP" 0xD6) ------------------------------------------------------
struct ZorfsLayout {
    u32 reserveStart;               // S = N - R - 2
    u32 mapBlock1, mapBlock2;       // the second and the first good block at or above S
    std::vector<std::pair<u32, u32>> replaced;  // (bad block below S, replacement), ascending
};
ZorfsLayout ZorfsPlace(const Geometry& g, const std::vector<u32>& bad);
// The map page of a socket: the 512-byte sector, then 0xFF; `primary` false gives the copy.
std::vector<u8> ZorfsMapPage(const Geometry& g, const std::vector<u32>& bad, bool primary);

}  // namespace oracle

namespace oracle {

// ---- Lirabelko2 -------------------------------------------------------------------------------
// The 3-byte code of n bytes (n = 128 or 4) as defined: line parities P1_k / P0_k of the bytes
// whose index has bit k set / clear, column parities of the XOR of all bytes.
u32 Lirabelko2Code(const u8* data, u32 n);
// The first block at or after x from which n blocks are all good.
u32 GoodRun(const std::vector<u32>& bad, u32 x, u32 n);

// A Lirabelko2 layout on a socket: `languages` 0 is the first layout (0x33, three language
// regions from N - 1524), 4 or 5 the second (0x41, that many ending at the device's end).
struct Lirabelko2Layout {
    std::vector<u32> regions;            // x_0 .. and w (0x33) or w_1, w_2 (0x41)
    std::vector<u32> languageStarts;     // G_g
    std::vector<std::pair<u32, u32>> y;  // y1_g, y2_g
};
Lirabelko2Layout Lirabelko2Regions(const Geometry& g, const std::vector<u32>& bad, u32 languages);
// The physical block of logical block log; 0xFFFFFFFF past an area's last block or the device.
u32 Lirabelko2Place(const Geometry& g, const std::vector<u32>& bad, u32 languages, u32 log);
// The management page of a socket, spare included.
std::vector<u8> Lirabelko2MgmtPage(const Geometry& g, const std::vector<u32>& bad, u32 languages);
// What a socket holds, physical block -> bytes, after a job that programs the image blocks in
// `ranges`: each at its place, the management page in page 0 of logical 0 and 65, and in the
// blocks whose addresses are rewritten every address moved into the block the layout gives
// (the named block's place, or w + 2 for block 79, w_1 + 2 and w_2 + 2 for blocks 80 and 84),
// at the same offset, with its code in the partner block.
std::map<u32, std::vector<u8>> Lirabelko2Device(const Geometry& g, const std::vector<u8>& image,
                                                 const std::vector<u32>& bad, u32 languages,
                                                 const std::vector<std::pair<u32, u32>>& ranges);

}  // namespace oracle

namespace oracle {

// ---- Samsung Windows CE remap table (0x10) -------------------------------------------------------
struct WinCeTable {
    bool fits = false;              // false: the socket fails (its bad blocks reach the limit)
    u32 tableBlock = 0;             // the top good block
    u32 count = 0;                  // word 0
    std::vector<u16> words;         // word b + 1 = block b's replacement, 0xFFFF for a good block
    std::vector<std::vector<u8>> pages;  // table pages 1 .. P-1, spare included
};
// The table of a socket of a 16-bit device, as defined; `spare` is image page 0's spare area.
WinCeTable WinCeTableBuild(const Geometry& g, const std::vector<u32>& bad, const std::vector<u8>& spare);
// What a socket holds, physical block -> bytes, after a job of `image` (its blocks from logical
// `first` on, up to the block before the table block): each block moved down by one page, the
// next block's first page last (erased past the image); the table block when the image reaches it.
std::map<u32, std::vector<u8>> WinCeDevice(const Geometry& g, const std::vector<u8>& image, u32 first,
                                           const std::vector<u32>& bad);

}  // namespace oracle

namespace oracle {

// ---- Samsung PocketMory (0x6F) -------------------------------------------------------------------
// The 7-byte parity as defined bit by bit: (D(x) x^53 mod g(x)) << 3 with g = 0x3CF650C4FC8BFD,
// most significant byte first.
std::array<u8, 7> PocketMoryParity(const u8* data, u32 n);
// The spare area of a built page (2048-byte main area) as the target reads it, from its main area.
std::vector<u8> PocketMorySpare(const u8* main, u8 flag);

}  // namespace oracle

namespace oracle {

// ---- BBM ICERA (0x98) ---------------------------------------------------------------------------
u16 IceraEcc(const u8* data, u32 n);
u32 IceraChecksum(const u8* data, u32 n);
// Page 0 of header block h: the image's page with N, h, the four boot-copy blocks and the
// checksum, and the fragments' codes. Page 1: the bitmap of the socket's bad blocks.
std::vector<u8> IceraHeaderPage(const Geometry& g, const std::vector<u8>& imagePage, u32 h,
                                const std::array<u32, 4>& boot);
std::vector<u8> IceraBitmapPage(const Geometry& g, const std::vector<u32>& bad);
// What a socket holds after a job of the default layout (four header copies, four one-block
// boot copies from block 4, the partition from 16) whose image ends before block NP: an
// allowed bad header block left unprogrammed, the boot reserve (8 to 15) left out.
std::map<u32, std::vector<u8>> IceraDevice(const Geometry& g, const std::vector<u8>& image,
                                           const std::vector<u32>& bad);

}  // namespace oracle

namespace oracle {

// The PocketMory settings: per partition 1 to 7 its Start, End, Length and Option.
using PocketMoryParts = std::array<std::array<u32, 4>, 7>;
// One bank: where each logical block the scheme moves goes (the others straight through), and
// the context page of the socket as the bus carries it.
struct PocketMoryLayout {
    std::map<u32, u32> moved;  // logical -> physical
    u32 contextBlock = 0;
    std::vector<u8> contextPage;
};
PocketMoryLayout PocketMoryPlace(const Geometry& g, const PocketMoryParts& parts, const std::vector<u32>& bad);
// The settings the tests use on this device: partition 1 at 0-3; the TOC at 4-7 (one block);
// pairs at 8-19 (eight blocks); partition 4 at 20-39 (ten blocks); context candidates at 40-47;
// the VFS reserved area at 48-79; partition 7 from 80 (20 blocks); one bank, a = 1.
extern const PocketMoryParts kPocketMoryExample;
// Those settings as special features, with the image-mark check off.
std::map<std::string, u32> PocketMoryFeatures(const PocketMoryParts& parts);
// What a socket holds after a job of `image` with all its blocks selected: all but the gaps
// after each partition's length, each at its place, the context page in page 0 of the context
// block; erased blocks left out.
std::map<u32, std::vector<u8>> PocketMoryDevice(const Geometry& g, const PocketMoryParts& parts,
                                                const std::vector<u8>& image, const std::vector<u32>& bad);

}  // namespace oracle
