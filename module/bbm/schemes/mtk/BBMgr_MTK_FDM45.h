// "MTK NAND FDM 4.5": the file-translation layout (see BBMgr_MTKFileTransCore) for the FOTA-
// capable MTK flash driver. Five keys per partition (Start, Size, CodeFlag, MRFlag, Max
// blocks): MRFlag 1 gives a code partition with CodeFlag 1 a block list and the mark "ENFB", 2
// the mark "RESB"; Max blocks reserves physical blocks for a partition, and for the FS
// partition is its number of FS blocks. "Version" 2 selects the second MTK spare layout.
// "Feature set" bit 0 clear selects the reserved code placement (from partition 3 on, each
// partition behind its predecessor's reservation) and the FOTA pages on pages 0-2 of partition
// 2's first block: the super-block header, the partition list page and a second partition page.
#pragma once
#include "bbm/schemes/mtk/BBMgr_MTKFileTransCore.h"

class BBMgr_MTK_FDM45 : public BBMgr_MTKFileTransCore {
public:
    using BBMgr_MTKFileTransCore::BBMgr_MTKFileTransCore;
    // Builds the scheme and traces it.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MTK_FDM45() override;

protected:
    const Names& NamesGet() const override;
    void KeysRead() override;
    u32 FsBlocksOf(const Partition& fs) const override { return fs.maxBlocks; }
    void LayoutCheck() override;
    void CodeBlocksDeselect() override;
    void CodeAreaMap(u32 i) override;
    REBUILD_E CodePageMake(u32 i, u32 blk, u32 page, u8* stream) override;
    MtkPages::MARKER_E MarkerOf(const Partition& p) const override;
    bool SpareWrite(u8* page, bool fs, u32 value) override;

private:
    bool Reserved() const { return (m_feature & 1u) == 0; }
    // Whether the reserved placement places logical block b (the partitions f .. e - 1).
    bool ReservedHolds(u32 b) const;

    u32 m_version = 0;
    u32 m_feature = 0;
    u32 m_reserved_first = 0;  // f: the first partition placed behind its predecessor
    u32 m_reserved_end = 0;    // e: the partition that ends the run of code partitions from 2 on
};
