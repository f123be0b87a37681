// "MTK File Trans format": the file-translation layout (see BBMgr_MTKFileTransCore) with four
// keys per partition (Start, Size, CodeFlag, MFlag). MFlag 1 on a code partition with CodeFlag
// 1 gives it a block list on its first block and the mark "ENFB" in the partition page, which
// sits on the last page of partition 2's first block; the FS partition's MFlag is its number
// of FS blocks. Rebuilt pages carry the first MTK spare layout.
#pragma once
#include "bbm/schemes/mtk/BBMgr_MTKFileTransCore.h"

class BBMgr_MTK : public BBMgr_MTKFileTransCore {
public:
    using BBMgr_MTKFileTransCore::BBMgr_MTKFileTransCore;
    // Builds the scheme and traces it.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MTK() override;

protected:
    const Names& NamesGet() const override;
    void KeysRead() override;
    u32 FsBlocksOf(const Partition& fs) const override { return fs.mark; }
    REBUILD_E CodePageMake(u32 i, u32 blk, u32 page, u8* stream) override;
    bool SpareWrite(u8* page, bool fs, u32 value) override;
};
