// Builds IM files for the MTK PJN V310 scheme the way the target's PC tool lays them out: the
// header, boot records, image records and control information in block 0's main areas, FMD
// 5.0 regions with their headers and region tables, and a pattern everywhere else. Values are
// written as the target's little-endian byte stream; on a 16-bit bus the image holds that
// stream with its byte pairs swapped (each bus word high byte first).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "basetypes.h"

namespace testsupport {

struct ImGeometry {
    u32 pagesPerBlock = 64;
    u32 mainBytes = 2048;
    u32 spareBytes = 64;
    u32 wordSize = 2;
    u32 PageBytes() const { return mainBytes + spareBytes; }
    u32 BlockBytes() const { return pagesPerBlock * PageBytes(); }
};

struct ImBoot {
    u32 start, count, reserve;
};
struct ImRecord {
    u32 start, count, attribute, reserve;
};
struct ImRegion {
    u32 headerBlocks, groupNum, dataBlocks, rvdStart, mappingTableSize;
    std::vector<u32> table;  // entries: block << 8 | group
};

// The IM file header's fields; the defaults describe the geometry and the tables the builder
// lays out.
struct ImHeader {
    u32 pageSize = 0, blockSize = 0, ioWidth = 0;  // 0: from the geometry
    u32 featureSet = 0, fdmVer = 0x0500, eccVer = 3, imexVer = 1;
    u32 bootRecordOffset = 0x100;
    u32 imageRecordOffset = 0x300;
    u32 ctrlInfoOffset = 0;  // 0: the last 8 bytes of page 0's main area, so the table crosses a page
    int bootRecordCount = -1, imageRecordCount = -1;  // -1: the records given
};

class ImFileBuilder {
public:
    ImFileBuilder(const ImGeometry& g, u32 blocks, u32 seed = 1);

    const ImGeometry& Geometry() const { return m_geo; }
    u64 Raw(u32 block, u32 page, u32 byte = 0) const {
        return (u64{block} * m_geo.pagesPerBlock + page) * m_geo.PageBytes() + byte;
    }

    // Stream bytes from a raw image offset on, through spare areas (raw) or over main areas only.
    void StreamRaw(u64 raw, const std::vector<u8>& bytes);
    void StreamMain(u64 raw, const std::vector<u8>& bytes);
    static std::vector<u8> Le32(const std::vector<u32>& words);

    // Lays out the IM file's block 0 and the FS images' regions (regions[d] for FS image d,
    // in the order of the records with attribute 0x04).
    void Layout(const ImHeader& h, const std::vector<ImBoot>& boots, const std::vector<ImRecord>& images,
                const std::vector<u32>& ctrl, const std::vector<std::vector<ImRegion>>& regions);

    std::vector<u8>& Image() { return m_image; }

private:
    ImGeometry m_geo;
    std::vector<u8> m_image;
};

// The layout most tests use on this device (2048 + 64 bytes, 64 pages, 16-bit): three boot
// regions, five code images (image 1 with a mapping table, image 2 placing its first block
// last with its table from page 1, a U-Image and a B-Image) and two FS images of one region
// each, the second without header blocks. Positions 0 and 1 are blocks 0 and 1, position p >= 2
// is block p + 30; the FS regions name blocks from 200 on.
struct StandardIm {
    static constexpr u32 kBlocks = 25;
    static constexpr u32 kPositions = 64;
    static constexpr u32 kPositionShift = 30;
    static u32 PositionBlock(u32 p) { return p < 2 ? p : p + kPositionShift; }
    static std::vector<ImBoot> Boots();
    static std::vector<ImRecord> Images();
    static std::vector<u32> Ctrl();
    static std::vector<std::vector<ImRegion>> Regions();
    // The image blocks the scheme selects: the re-mark block 0 and every block but FS image 0's
    // header block 17.
    static std::vector<u32> Selected();
    static std::vector<u8> Build(const ImHeader& h = {}, u32 seed = 1);
};

// ---- What the target expects on the device ----------------------------------------------------

// A value written into a page as the target's little-endian stream, at main-area byte `at`.
struct PagePatch {
    u32 at;
    u32 value;
    u32 bytes = 4;
};
// A page the scheme rebuilds for a socket: the image page with these values, and for the space
// page the sum of words 0..66 into word 67.
struct ExpectedPage {
    u32 block;
    u32 page;
    std::vector<PagePatch> patches;
    bool spaceSum = false;
};

// The image page in the device's layout: sector k holds main bytes 512k.. and spare bytes 16k...
std::vector<u8> DeviceSectors(const ImGeometry& g, const std::vector<u8>& page);
// A rebuilt page in the device's layout, with the BCH code of every sector over the sector as
// the controller reads it (the target's stream).
std::vector<u8> DeviceRebuilt(const ImGeometry& g, std::vector<u8> page, const ExpectedPage& e);
// Page 0 of the re-mark block: "REMAKRED BLOCK" and the indicator 0x1234 at device bytes 512-513.
std::vector<u8> DeviceRemarkPage(const ImGeometry& g);
u32 StreamLe32Get(const ImGeometry& g, const std::vector<u8>& page, u32 at);

// The standard layout on four sockets: each socket's factory bad blocks, the physical block
// each image block must take (kUnplaced: none) and the pages rebuilt for it. Socket index 0 has
// no bad block; 1 has bad blocks in boot region 1, at image 0's home, under an FS data block
// and on the device's top block; 2 shifts the code area by a bad block in boot region 2 and
// has bad blocks in image 1, on FS image 0's top spare and under FS image 1's data block; 3
// has three bad blocks that push boot region 1 out of its reservation and fails.
struct StandardSocket {
    std::vector<u32> bad;
    std::vector<u32> placement;
    std::vector<ExpectedPage> pages;
    bool fails = false;
};
constexpr u32 kUnplaced = 0xFFFFFFFFu;
std::array<StandardSocket, 4> StandardSockets();
// What a socket's device holds at the physical block of image block `blk`, page `page`.
std::vector<u8> StandardDevicePage(const std::vector<u8>& image, const StandardSocket& s, u32 blk, u32 page);

}  // namespace testsupport
