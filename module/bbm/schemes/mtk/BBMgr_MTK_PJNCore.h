// Shared ground of "MTK PJN/RB7/VM4 Style" and its V306 form: an MTK platform image, prepared by
// the target's PC tool for a device without bad blocks, laid onto each socket's device. A run of
// code partitions (boot loader, code images) goes block by block around the socket's bad
// blocks; a flash-file-system (FS) area follows, in the layout of MTK's flash disk manager 4.x
// (256-block regions with a pattern block, the FS blocks placed by the image's map table) or 5.0
// (regions described by headers in the image, each with its table of physical blocks, reserved
// replacements per group and a mapping-table block). The low two bits of "Feature set" choose
// where the partition list, space and Ex-Header records live and how the code partitions are
// placed. The pages through which the target finds its blocks are rebuilt per socket in the
// target's byte stream, with the MTK codes in the spare.
//
// Rules the core keeps for both forms:
//   - the settings, the image's map-table header, its map table and the FMD 5.0 region headers
//     and tables are checked in Initialize against the arrays, the regions, the pages and the
//     device; a bad one ends the job with 553 naming the field;
//   - no physical block takes two logical blocks: a block taken is passed over like a bad one
//     (an FMD 5.0 data block then takes a reserved replacement, which its mapping table records);
//   - a socket on which a block the job programs finds no place is failed with a line naming
//     the socket and the block (or with the format's own text); the others go on.
#pragma once
#include <vector>

#include "bbm/HostArray.h"
#include "bbm/codes/MtkEcc.h"
#include "bbm/schemes/mtk/Fmd5Region.h"
#include "bbm/schemes/mtk/MtkByteStream.h"
#include "bbm/schemes/mtk/MtkImageRead.h"
#include "bbm/schemes/mtk/MtkLayoutPages.h"
#include "bbm/schemes/mtk/MtkPlacement.h"
#include "bbm/schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_MTK_PJNCore : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static constexpr u32 kPartitions = 16;
    static constexpr u32 kNotUsed = 0xFFFFFFFFu;
    static constexpr u32 kNoBlock = MtkPlacement::kNoBlock;
    static constexpr u32 kFmd50 = 0x500;

    // Partition attribute bits.
    static constexpr u32 kAttrBlockTable = 0x01;  // its first block lists its blocks; "ENFB"
    static constexpr u32 kAttrResb = 0x02;        // "RESB"
    static constexpr u32 kAttrFs = 0x04;          // format 1: this and the later ones are FS partitions
    static constexpr u32 kAttrFirstBlock = 0x08;  // list page: its first block also at bytes 8-11
    static constexpr u32 kAttrUImage = 0x10;
    static constexpr u32 kAttrTablePage1 = 0x20;  // format 1: its block table starts on page 1
    static constexpr u32 kAttrFirstLast = 0x40;   // V306 format 1: block table; FMD 5.0: placed last
    static constexpr u32 kAttrBImage = 0x80;      // V306: the last code partition

    // What tells the two forms apart.
    struct Rules {
        const char* displayName;
        const char* file;
        bool traces;     // the developer traces on the debug channel
        bool imageKinds; // B-Image (0x80), first block last (0x40) and the V306 list and space pages
        bool ownExHeader;  // each Ex-Header block completes its own record (else block 0's)
    };

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // the device's blocks less the bad blocks allowed
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_PJNCore() override;

protected:
    virtual const Rules& RulesGet() const = 0;

    u32 Format() const { return m_Feature & 3u; }
    bool Fmd5() const { return m_fmd_version == kFmd50; }

private:
    // One FMD 5.0 region as the image describes it.
    struct Region {
        u32 disk;
        u32 first;  // its first image block
        Fmd5RegionHeader header;
        std::vector<u32> table;
        u32 MapBlock() const { return first + header.headerBlocks; }
        u32 DataFirst() const { return MapBlock() + 1; }
        u32 End() const { return DataFirst() + header.dataBlkNum; }
    };
    // A replaced FMD 5.0 data block: what its region's mapping table records.
    struct Record {
        u32 region;
        u32 dataBlock;
        u32 group;
        u32 rank;
    };
    struct Socket {
        HostArray<u32> map;       // physical block per logical block
        HostArray<u32> mapIndex;  // FMD 5.0: the map-table index each code block took
        std::vector<u8> page;
        MtkPlacement::SocketBlocks blocks;
        MtkPlacement::FsPlacement fs;  // FMD 4.x
        std::vector<Record> records;   // FMD 5.0
    };
    enum PAGE_E {
        PAGE_IMAGE,
        PAGE_BOOT,
        PAGE_LIST_HEADER,
        PAGE_SPACE,
        PAGE_LIST,
        PAGE_BLOCK_TABLE,
        PAGE_EX_HEADER,
        PAGE_MAP_TABLE,
        PAGE_PATTERN,
    };

    // ---- Initialize -------------------------------------------------------------------------
    void Refuse(u16 line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    u32 Key(const char* name);
    void KeysRead();
    void LayoutCheck();
    void Fmd4Read();
    void Fmd5CodeTableRead();
    void MakeFSData();
    void BlocksSelect();
    void ImageKindsCheck();
    // Stream bytes of the image at raw offset `offset` (main areas only with mainOnly); a read
    // that the image cannot give is refused naming `field`.
    void ImageRead(u64 offset, u8* buf, u32 size, bool mainOnly, const char* field);

    // ---- Placement --------------------------------------------------------------------------
    void FMD4MapBlocks(u32 i, bool& noSocketLeft);
    void FMD5MapBlocks(u32 i, bool& noSocketLeft);
    void ReservedPlace(u32 i, u32 from, u32 to);
    void Fmd5FsPlace(u32 i, bool& noSocketLeft);
    bool SocketFail(u32 i, const char* text);
    // The last physical block of a code block the job programs, or kNoBlock.
    u32 LastProgrammedCode(u32 i) const;

    // ---- Pages ------------------------------------------------------------------------------
    u32 Phys(u32 i, u32 log) const;
    u32 B(u32 i, u32 log) const;  // the block number the pages give logical block log
    PAGE_E PageKind(u32 i, u32 blk, u32 page, u32& which) const;
    bool BlockTableOf(u32 k) const;
    void BootHeaderMake(u32 i, u8* s);
    // Where the list and space pages end (partitions from `first` below `end`), their count, and
    // whether V306's U-Image record is left as the image has it.
    void ListEnd(u32 first, u32& count, u32& end, bool& skipUImage) const;
    void ListPageMake(u32 i, u8* s);
    void SpacePageMake(u32 i, u8* s);
    bool BlockTableMake(u32 i, u32 q, u32 page, u8* s);
    // The 128-byte Ex-Header record of image block `blk`, completed for socket i.
    void ExHeaderRecord(u32 i, u32 blk, u8* rec);
    bool ExHeaderPageMake(u32 i, u32 blk, u32 page, u8* s);
    bool MapTablePageMake(u32 i, u32 r, u32 page, u8* s);
    bool SpareWrite(u8* page, bool fs, u32 value);
    // V306: the U-Image that is not the last code partition, when the last one is a B-Image.
    bool UImageApart(u32 end) const { return m_uimage_idx > 0 && static_cast<u32>(m_uimage_idx) < end; }
    bool LastIs(u32 bit) const { return m_num_code_partitions && (m_dwPartitionAttribute[m_num_code_partitions - 1] & bit); }

    u32 m_dwPartitionStartBlock[kPartitions] = {};
    u32 m_dwPartitionSize[kPartitions] = {};
    u32 m_dwPartitionAttribute[kPartitions] = {};
    u32 m_dwPartitionMaxblocks[kPartitions] = {};
    u32 m_partitions = 0;  // "Max Partitions"
    u32 m_ecc_version = 0;
    u32 m_fmd_version = 0;
    u32 m_Feature = 0;
    u32 m_num_code_partitions = 0;
    u32 m_num_fs_partitions = 0;
    u32 m_map_table_offset = 0;
    u32 m_FS_Start_L = 0;
    u32 m_FS_Start_P = 0;
    u32 m_fs_phys_blocks = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    u32 m_header_blks = 0;
    bool m_has_fs = false;
    u16 m_ex_header0 = 0;
    u16 m_ex_header1 = 0;
    u32 m_ex_addr = 0;
    int m_uimage_idx = -1;
    std::vector<u8> m_pattern_data;     // FMD 4.x: the image page before the map table
    std::vector<u32> m_positions;       // FMD 4.x: the FS position of each FS block
    std::vector<u32> m_code_table;      // FMD 5.0: the map table's physical blocks
    std::vector<Region> m_regions;      // FMD 5.0
    Socket m_socket[kSockets];
    MtkByteStream m_stream{m_dev_word_size};
    MtkImageGeometry m_image{m_mainarea_sz_bytes, m_page_sz_bytes, m_dev_word_size};
};
