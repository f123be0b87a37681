// Layouts of the MTK file-translation family as the tests program them: the special features,
// the image (with its FS map table), each socket's factory bad blocks, where every image block
// must go on that socket and what each page of it must hold there, worked out from the target's
// format itself (offsets and fields in the target's byte stream, the MTK codes in the spare).
// Unit tests, whole jobs and jobs through nandprog check the same expectations.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basetypes.h"
#include "support/ImFileBuilder.h"

namespace mtklayout {

using Bytes = std::vector<u8>;
constexpr u32 kUnused = 0xFFFFFFFFu;

struct LayoutSocket {
    std::vector<u32> bad;
    std::map<u32, u32> placed;  // image block -> physical block, for every block the job programs
    bool fails = false;
};

struct Layout {
    std::string name;
    u32 scheme = 0;
    std::map<std::string, u32> features;
    testsupport::ImGeometry geo;
    // Blocks imageFirst .. imageFirst + held - 1 of imageBlocks, every one selected by the host.
    std::shared_ptr<Bytes> image;
    u32 imageFirst = 0;
    u32 imageBlocks = 0;
    std::array<LayoutSocket, 4> sockets;
    std::vector<std::string> logged;  // event-log lines of the socket failures
    // What socket i's device holds in page `page` of the block that image block `blk` went to.
    std::function<Bytes(u32 i, u32 blk, u32 page)> devicePage;

    Bytes ImagePage(u32 blk, u32 page) const;
    Bytes DeviceBlock(u32 i, u32 blk) const;
    u8 FailedMask() const;
};

// "MTK File Trans format" (0x63): a boot area, two code partitions with block lists, the
// partition page, and an FS area of two regions with five FS blocks.
Layout FileTrans();
// "MTK NAND FDM 4.5" (0x9D) in its reserved form with the FOTA pages and the second spare layout.
Layout Fdm45();
// "QEL NAND Training" (0x94): the image's last 16 blocks of a whole-device image.
Layout Qel();
// "MTK_MTD_MP" (0xD5): two partitions at their places.
Layout MtdMp();
// "MTK Android Nand Writer 6516" (0xEE): image blocks 8028-8031 and the table block 8032.
Layout Mtk6516();

// The PJN family (0xB2, and 0xB9 for the V306 form), one layout per format and FS version:
// format 3 with FMD 4.x (code skipped from block 0, two 256-block FS regions), format 2 with FMD
// 5.0 (the map table's blocks, the FOTA pages, an FS region whose replacements the mapping table
// records), format 1 with FMD 5.0 (the Ex-Header, a U-Image, a block table from page 1, an FS
// partition) and the V306 form of format 1 (a U-Image before the B-Image, a block table placed
// last).
Layout PjnFormat3Fmd4();
Layout PjnFormat2Fmd5();
Layout PjnFormat1Fmd5();
Layout PjnV306();

// ---- The pieces the layouts are made of (also used by the unit tests) ---------------------

struct Part {
    u32 start = kUnused, size = 0, codeFlag = 1, mark = 0, maxBlocks = 0;
};
// The partition keys, numbered from 1; unlisted partitions are not used.
void PartitionKeys(std::map<std::string, u32>& features, const std::vector<Part>& parts, bool fdm45);
// An image of `blocks` blocks with the FS map table: one LE32 position per FS block, the
// target's stream from the table block's first byte, spare bytes included.
Bytes FileTransImage(const testsupport::ImGeometry& g, u32 blocks, u32 tableBlock, const std::vector<u32>& positions);
// Swaps the byte pairs of a 16-bit bus: the image's bus words to the target's stream and back.
Bytes Swapped(const testsupport::ImGeometry& g, Bytes b);
// The image page in the target's stream, changed by `edit`, handed back as the image holds pages.
Bytes Expected(const testsupport::ImGeometry& g, const Bytes& imagePage, const std::function<void(Bytes&)>& edit);
// The file-translation pages on a page in the target's stream.
void BootHeader(Bytes& s, const std::vector<u32>& blocks);
void Put16(Bytes& s, u32 at, u32 v);
void Put32(Bytes& s, u32 at, u32 v);
void PutText(Bytes& s, u32 at, const char* text);
// The spare writers on this device's pages (1024 + 32 words): false when they refused.
bool Writer1(Bytes& s, bool fs, u32 value);
bool Writer2(Bytes& s, bool fs);
// The PJN spare writers (a 2048-byte main area is a large page, the FS form codes all four
// sectors, the FS value only with FMD 4.x).
bool PjnWriter1(Bytes& s, bool fs, u32 value, bool fmd5);
bool PjnWriter2(Bytes& s, bool fs);
struct PjnPart {
    u32 start, size, attribute = 0, maxBlocks = 0;
};
// The PJN partition keys, numbered from 0, and "Max Partitions".
void PjnPartitionKeys(std::map<std::string, u32>& features, const std::vector<PjnPart>& parts);
// The QEL chunk code of the first 2048 bytes into the spare.
void ChunkCodes(Bytes& s);
// The layout's devicePage: the image page, or for the (block, page) of a socket's edits the
// image page changed by the edit in the target's stream.
using PageEdits = std::map<std::pair<u32, u32>, std::function<void(Bytes&)>>;
void EditsServe(Layout& l, std::array<PageEdits, 4> edits);

}  // namespace mtklayout
