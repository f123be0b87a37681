// "Multi-Partition w NFC an BBT": the sixteen QMP partitions selected as "Generic Multiple
// Partition" does, for devices on an i.MX NAND flash controller. Page 0 of every selected
// block from the Start of the highest used partition on carries, per socket, a freshly built
// Linux-MTD table page of that socket's bad blocks ("Bbt0", no mirror); a layout whose only
// used partition is partition 1 has no table. Initially bad blocks are filled with zeros at
// the first program call.
//
// A bad block whose two-bit state would fall on the table's signature, version or code (blocks
// 2048 to 2111 on a device of 8192 blocks) cannot be recorded: its socket is failed rather
// than given a table that hides it or loses its signature.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool FillBadBlocksWithZeros() override;
    ~BBMgr_NFC_GMPF_LinBBT() override;
    // The start block is not used: the blocks are those of the partition maps.
    void BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk) override;

    // The first image block whose page 0 is the table page; the device block count: none.
    u32 TableStartGet() const { return m_table_start; }

protected:
    const PARTITION_TRAITS& Traits() const override;
    bool SocketChecks(u32 i) override;

    u32 m_table_start = 0;
    u8* m_table_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
};
