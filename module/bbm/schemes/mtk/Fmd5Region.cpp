#include "bbm/schemes/mtk/Fmd5Region.h"

#include "byteorder.h"

Fmd5RegionHeader Fmd5RegionHeader::Decode(const u8* stream) {
    Fmd5RegionHeader h;
    h.headerBlocks = Le32Load(stream + 0);
    h.groupNum = Le32Load(stream + 4);
    h.physicalBlkNum = Le32Load(stream + 8);
    h.dataBlkNum = Le32Load(stream + 12);
    h.rvdBlkStartAddr = Le32Load(stream + 20);
    h.rvdBlkStartLogAddr = Le32Load(stream + 24);
    h.mappingTableSize = Le32Load(stream + 28);
    return h;
}

const char* Fmd5RegionHeader::Problem(u32 devBlocks) const {
    if (physicalBlkNum > devBlocks) return "PhysicalBlkNum exceeds the device's blocks";
    if (dataBlkNum > physicalBlkNum) return "DataBlknum exceeds PhysicalBlkNum";
    if (groupNum == 0 || groupNum > kGroups) return "GroupNum is not 1 to 8";
    if (rvdBlkStartAddr > physicalBlkNum) return "RvdBlkStartAddr exceeds PhysicalBlkNum";
    // In 64 bits: a DataBlknum near the top of the range must not wrap into a small need.
    if (static_cast<u64>(mappingTableSize) < 2ull * dataBlkNum + kGroupTailBytes)
        return "mapping_table_size cannot hold a rank per data block and the group ranks";
    return nullptr;
}

const char* Fmd5RegionHeader::TableProblem(const u32* table, u32 devBlocks, u32* entry) const {
    for (u32 k = 0; k < physicalBlkNum; ++k) {
        *entry = k;
        if (EntryBlock(table[k]) >= devBlocks) return "names a block beyond the device";
        if (k < dataBlkNum && EntryGroup(table[k]) >= groupNum) return "gives a data block a group beyond GroupNum";
    }
    return nullptr;
}
