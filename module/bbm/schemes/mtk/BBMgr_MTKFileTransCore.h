// Shared ground of the MTK file-translation formats ("MTK File Trans format" and its FDM 4.5
// form). The operator describes up to 16 partitions through special features; those before the
// first one with CodeFlag 0 form the code area, that one is the FS area. The code area is laid
// onto each socket's good blocks (skipping bad blocks from block 0, or in the FDM 4.5 reserved
// placement behind each predecessor's reservation) below the FS area's first block. The FS area
// is cut into regions of 256 blocks; each region's first good block takes its pattern block
// and the FS blocks follow on its next good blocks, each in the region its FS position (from a
// map table that travels in the image) falls into. The pages that tell the target where its
// blocks went (boot header, partition page, block lists, pattern pages and the FDM 4.5 FOTA
// pages) are rebuilt per socket in the target's byte stream, with the MTK codes in the spare.
//
// Rules the core keeps for both formats:
//   - the partitions, the FS area and the image's FS map table are checked in Initialize
//     against the device, the regions and the blocks the scheme programs; a bad one ends the
//     job with 553 naming the key or the table entry;
//   - a logical block the layout does not place is left out (never sent to another block);
//     blocks of the code area the layout leaves out are not programmed;
//   - a socket on which a block the job programs finds no place (bad blocks push a code block
//     into the FS area, an FS block past its regions, a partition into its successor's
//     reservation) is failed with a line naming the socket and the block; the others go on.
#pragma once
#include <vector>

#include "bbm/HostArray.h"
#include "bbm/schemes/mtk/MtkByteStream.h"
#include "bbm/schemes/mtk/MtkLayoutPages.h"
#include "bbm/schemes/mtk/MtkPlacement.h"
#include "bbm/schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_MTKFileTransCore : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static constexpr u32 kPartitions = 16;
    static constexpr u32 kNotUsed = 0xFFFFFFFFu;
    static constexpr u32 kNoBlock = MtkPlacement::kNoBlock;

    void Initialize() override;
    // The socket's map; kNoBlock for a socket out of the job and for a block the layout did
    // not place there.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // the device's blocks less the bad blocks allowed
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTKFileTransCore() override;

    // What tells the two formats apart in texts, errors and traces.
    struct Names {
        const char* displayName;
        const char* file;
        const char* fsBlocksKey;  // the key kind that gives the FS partition's FS blocks
        bool traces;              // the placement and page traces on the debug channel
    };

protected:
    struct Partition {
        u32 start = kNotUsed;
        u32 size = 0;
        u32 codeFlag = 0;
        u32 mark = 0;       // MFlag, or MRFlag in the FDM 4.5 form
        u32 maxBlocks = 0;  // FDM 4.5 only
        bool Used() const { return start != kNotUsed; }
        u64 End() const { return u64{start} + size; }
    };
    enum REBUILD_E {
        REBUILD_NONE,      // the image page goes out as it is
        REBUILD_NORMAL,    // rebuilt, with the spare writer's normal form
        REBUILD_NO_SPARE,  // rebuilt, the spare kept as the image has it
    };

    virtual const Names& NamesGet() const = 0;
    // Reads every key into m_parts (and the scheme's own keys), partition by partition with
    // the start check after each.
    virtual void KeysRead() = 0;
    virtual u32 FsBlocksOf(const Partition& fs) const = 0;
    // Tests of the scheme's own layout, once the FS partition and the code area are known.
    virtual void LayoutCheck() {}
    // Blocks of the code area that the scheme's placement leaves out, deselected.
    virtual void CodeBlocksDeselect() {}
    // Socket i's code area: every logical block below the FS area (default: skip from block 0).
    virtual void CodeAreaMap(u32 i);
    // A page of the code area other than the boot header, in the target's stream.
    virtual REBUILD_E CodePageMake(u32 i, u32 blk, u32 page, u8* stream) = 0;
    virtual MtkPages::MARKER_E MarkerOf(const Partition& p) const;
    // Runs the scheme's spare writer on a page in stream order; false when its layout does not
    // fit the page.
    virtual bool SpareWrite(u8* page, bool fs, u32 value) = 0;

    // ---- Services -------------------------------------------------------------------------
    // The keys "MTK Partition <n> <kind>" of every partition, in the order of `kinds`, each
    // stored through `store`; a start past the device is refused after each partition.
    void PartitionKeysRead(const char* const* kinds, u32 count, void (*store)(Partition&, u32 kind, u32 value));
    void Refuse(u16 line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Physical block of logical block log on socket i, or kNoBlock.
    u32 Phys(u32 i, u32 log) const;
    bool IsCodePartition(u32 k) const { return k < m_codepart_num && m_parts[k].Used(); }
    // The block-list page of the first code partition whose first block is blk and whose
    // CodeFlag and mark are 1.
    REBUILD_E BlockListMake(u32 i, u32 blk, u32 page, u8* stream);
    // The partition page's records for the partitions from index `first` on.
    void PartitionRecordsMake(u32 i, u32 first, MtkPages::PartitionRecord (&records)[MtkPages::kPartitionRecords]) const;
    // The first block past the code area on the device.
    u32 CodeAreaEnd() const { return m_fs_present ? m_fs_start : m_dev_blocks; }

    Partition m_parts[kPartitions];
    u32 m_codepart_num = 0;  // partitions before the FS partition
    u32 m_fs_index = 0;
    u32 m_fs_start = 0;      // first block of the FS area; the device's blocks when there is none
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    bool m_fs_present = false;
    std::vector<u32> m_positions;  // the FS map table: FS position per FS block

    struct Socket {
        HostArray<u32> map;
        std::vector<u8> page;
        MtkPlacement::SocketBlocks blocks;
        MtkPlacement::FsPlacement fs;
    };
    Socket m_socket[kSockets];
    MtkByteStream m_stream{m_dev_word_size};

private:
    void FsPartitionFind();
    void AreaCheck();
    void MapTableRead();
    void BlocksSelect();
    void MarkCheckRefuse();
    void MapBlocks();
    REBUILD_E PageMake(u32 i, u32 blk, u32 page, u8* stream, u32& fsValue);
};
