// "MTK PJN/RB7/VM4 Style V310": programs an IM file that the target's PC tool prepared. The
// image's block 0 describes the device it was made for, its boot regions, its code and
// file-system (FS) images and the physical block positions the code area may use. The scheme
// selects exactly the blocks those records name, places each on every socket around that
// socket's bad blocks, rebuilds the pages that carry the placement (boot layout, CBR, list,
// space and mapping-table pages, the FS mapping tables) with a fresh BCH code in every sector,
// and writes a re-mark block at each socket's top good block, by which the page-check scan
// recognises a device it programmed before.
//
// Every page goes to the device as 528-byte sectors (512 main bytes, then 16 spare bytes).
#pragma once
#include <vector>

#include "bbm/HostArray.h"
#include "bbm/schemes/mtk/Fmd5Region.h"
#include "bbm/schemes/mtk/MtkByteStream.h"
#include "bbm/schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_MTK_PJN_V310 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // An image record of the IM file.
    struct tImage {
        u32 start;      // first image block
        u32 count;      // blocks
        u32 attribute;  // kAttr* bits
        u32 reserve;    // blocks reserved for the image, its own included; 0 = none
    };
    static constexpr u32 kAttrMapTable = 0x01;   // code image after the first: mapping table in its first block
    static constexpr u32 kAttrFs = 0x04;         // this and every later record are FS images
    static constexpr u32 kAttrUImage = 0x10;
    static constexpr u32 kAttrKeepPage0 = 0x20;  // the mapping table starts on page 1
    static constexpr u32 kAttrFirstLast = 0x40;  // its first block is placed last; mapping table too
    static constexpr u32 kAttrBImage = 0x80;     // must be the last code image

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override;
    int BB_MarkQueryPage(int i, int blk, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int i, int blk, u16* result) override;
    int BB_MarkGetNumPages(int blk) override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    ~BBMgr_MTK_PJN_V310() override;

protected:
    // A boot record: word 2 of the IM file's 16 bytes is not used.
    struct BootRecord {
        u32 start;
        u32 count;
        u32 reserve;
    };
    // Where a boot region or code image lies on a socket, in position pages: its first page,
    // the end of its reservation and its last page.
    struct Area {
        u32 first;
        u32 end;
        u32 last;
    };
    // One FMD 5.0 region of an FS image.
    struct FsRegion {
        u32 image;       // index among the FS images
        u32 index;       // index within its FS image
        u32 first;       // its first image block
        Fmd5RegionHeader header;
        u32 mapBlocks;   // image blocks of its mapping table
        u32 mapPages;    // pages of its mapping table
        HostArray<u32> table;  // the region table, decoded
        u32 MapFirst() const { return first + header.headerBlocks; }
        u32 DataFirst() const { return MapFirst() + mapBlocks; }
    };
    // Per socket: where every image block went and what the rebuilt pages need to know.
    struct Socket {
        HostArray<u32> blockMap;  // physical block per image block; kNoBlock = not placed
        HostArray<u32> posIndex;  // placement position per boot or code block; kNoBlock = none
        HostArray<u8> usedFlags;  // per physical block: kClear, kFlagged or kPlaced
        HostArray<u32> dataLen;   // mapping-table bytes an image block serves from its region buffer
        HostArray<u8> sectorBuf;  // the page handed over
        HostArray<Area> bootArea;
        HostArray<Area> codeArea;
        std::vector<HostArray<u8>> regionBuf;  // per FS region: its mapping-table pages, patched
        u32 layoutPage = 0;
        u32 bootEnd = 0;
        u32 codeBase = 0;
        u32 image0End = 0;
    };
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;
    static constexpr u32 kSectorMainBytes = 512;
    static constexpr u32 kSectorSpareBytes = 16;
    static constexpr u32 kSectorBytes = kSectorMainBytes + kSectorSpareBytes;
    static constexpr u8 kClear = 0;
    static constexpr u8 kFlagged = 1;  // a bad block or the re-mark block
    static constexpr u8 kPlaced = 2;   // holds an image block: no later search takes it

    // ---- The IM file ----------------------------------------------------------------------
    // Copies size bytes of the image from a raw offset; with skipSpare only main-area bytes,
    // page by page; with toStream in the target's stream order. `field` names the IM file's
    // field the offset came from in the error of an offset inside a spare area.
    bool GetImageData(u32 offset, u8* buf, u32 size, bool skipSpare, bool toStream, const char* field);
    void DisableBlocks(u32 from, u32 to);
    void EnableBlocks(u32 from, u32 to);
    void InitCodeData(u32 count);
    void InitFSData(u32 count);
    // Every block the records and regions name lies where the job can program it, in no other
    // record's range, and fits the pages that describe it.
    void RecordsCheck();
    void TablesRelease();
    void ImFault(u16 line, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // ---- Placement ------------------------------------------------------------------------
    // Each places one part of the layout on socket i; false when it failed the socket.
    bool MakeLastGoodBlockTable(u32 i);
    bool MakeBootRemapTable(u32 i);
    bool MakeCodeRemapTable(u32 i);
    bool MakeFSRemapTable(u32 i);
    // A region with a reserve must hold its blocks inside its reservation, which ends before
    // position `end`: the flagged blocks its walk steps over use up the reserve, and a block
    // pushed to `end` or beyond would lie where the next region starts. True when image block
    // blk may take position pos; false when that failed the socket.
    bool BadBlockOverNum(u32 i, u32 reserve, u32 blk, u32 pos, u32 end);
    // Moves pos to the first position at or after it whose block is free; false past the table.
    bool PositionFind(const Socket& s, u32& pos) const;
    bool PositionFree(const Socket& s, u32 pos) const;
    static void Place(Socket& s, u32 blk, u32 phys);
    // "Not enough blocks" for image block blk on socket i, and the socket failed; false.
    bool SocketFail(u32 i, u32 blk);
    // Writes a little-endian 16-bit value at byte x of a region's buffered mapping table.
    void MapTableLe16Set(HostArray<u8>& buf, u32 x, u16 v) const;

    // ---- Pages ----------------------------------------------------------------------------
    // Rebuilds the image page in m_pageCopy for socket i when it carries the socket's
    // placement; a page of an FS mapping table comes from the socket's buffer of `region`.
    bool PageRebuild(u32 i, u32 blk, u32 page, const u8* image, const FsRegion* region);
    void BootLayoutPageMake(const Socket& s);
    void CbrPageMake(const Socket& s);
    void ListPageMake(const Socket& s);
    void SpacePageMake(const Socket& s);
    bool MapTablePageMake(const Socket& s, const tImage& rec, u32 page);
    // The FS region whose mapping table holds image block blk, or null.
    const FsRegion* MapRegionFind(u32 blk) const;
    void ConvertFormat(const u8* page, u8* sectors) const;
    void SectorEccMake(u8* sectors) const;
    void RemarkPageMake();

    bool IsBImage(u32 k) const { return (m_images[k].attribute & kAttrBImage) != 0; }
    bool IsUImage(u32 k) const { return (m_images[k].attribute & kAttrUImage) != 0; }

    MtkByteStream m_stream{m_dev_word_size};
    HostArray<u8> m_bbInfoFF;    // per block: sockets whose indicator did not read 0xFFFF
    HostArray<u8> m_bbInfo1234;  // per block: sockets whose indicator did not read 0x1234
    HostArray<u8> m_bbInfoMain;  // per block: sockets with anything written in a mark page's main area
    HostArray<u8> m_bbInfoSpare; // per block: sockets with anything written in a mark page's spare area
    HostArray<u8> m_pageCopy;
    HostArray<u8> m_remarkPage;  // the re-mark page in sector layout; erased pages after it
    HostArray<u8> m_erasedPage;
    u8 m_imHeader[48] = {};
    HostArray<BootRecord> m_bootRecords;
    HostArray<tImage> m_images;
    const tImage* m_firstFsImage = nullptr;
    u32 m_codeImageCnt = 0;
    u32 m_fsImageCnt = 0;
    int m_uImageIdx = -1;
    struct {
        u32 size;
        HostArray<u32> phyBlkIdx;
    } m_ctrlInfo{0, {}};
    std::vector<FsRegion> m_regions;  // every FS image's regions, in order
    Socket m_socket[4];
    bool m_scanLeftNoSocket = false;  // a socket the page check failed was the last one
    bool m_noSocketLeft = false;      // a socket placement failed was the last one
};
