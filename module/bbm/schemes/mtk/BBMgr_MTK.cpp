#include "bbm/schemes/mtk/BBMgr_MTK.h"

#include "bbm/codes/MtkEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK";
const BBMgr_MTKFileTransCore::Names kNames{"MTK File Trans format", kFile, "MFlag", true};
}  // namespace

BB_SCHEME_REGISTRATION("MTK File Trans format", 0x63, kFile, BBMgr_MTK::Construct)

BadBlockMgr* BBMgr_MTK::Construct(BB_SCHEME_PARAMS* p) {
    BadBlockMgr* s = SchemeBuild<BBMgr_MTK>(p);
    dbgprintf("BBMgr_MTK: ctor\n");
    return s;
}

BBMgr_MTK::~BBMgr_MTK() { dbgprintf("BBMgr_MTK: dtor\n"); }

const BBMgr_MTKFileTransCore::Names& BBMgr_MTK::NamesGet() const { return kNames; }

void BBMgr_MTK::KeysRead() {
    static const char* const kKinds[] = {"Start", "Size", "CodeFlag", "MFlag"};
    PartitionKeysRead(kKinds, 4, [](Partition& p, u32 kind, u32 v) {
        u32* const fields[] = {&p.start, &p.size, &p.codeFlag, &p.mark};
        *fields[kind] = v;
    });
}

BBMgr_MTKFileTransCore::REBUILD_E BBMgr_MTK::CodePageMake(u32 i, u32 blk, u32 page, u8* stream) {
    // The partition page takes the last page of partition 2's first block, block list or not.
    if (blk == m_parts[1].start && page == m_pages_per_blk - 1) {
        MtkPages::PartitionRecord records[MtkPages::kPartitionRecords];
        PartitionRecordsMake(i, 1, records);
        MtkPages::PartitionPageSet(stream, records, m_codepart_num - 1, 2);
        return REBUILD_NORMAL;
    }
    return BlockListMake(i, blk, page, stream);
}

bool BBMgr_MTK::SpareWrite(u8* page, bool fs, u32 value) {
    const MtkEcc::PageGeometry geo{m_page_size, m_spare_size, m_dev_word_size};
    return MtkEcc::SetSpareAreaValues(geo, page, m_page_sz_bytes, fs, static_cast<int>(value));
}
