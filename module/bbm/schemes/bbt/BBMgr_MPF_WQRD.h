// "Skip MPF WQRD": the sixteen QMP partitions with per-partition skip (and the Attribute key of
// each, read but not used), and two pages of its own in place of pages 0 to 3 of image block
// 0 on every socket: a bad-block record (pages 0, 1 and 2: BA DD B1 0C, the count and the
// socket's bad blocks in 16 bits, most significant byte first, then a CRC-16) and a status page
// (page 3: "STAT", the count, 00 01 00 01, a CRC-16 over bytes 0 to 2019). Each page carries the
// 13-byte BCH parity (t = 8) of every 512-byte sector of its main area in its spare area.
//
// Block 0 is always programmed: where no partition places image block 0 it goes on block 0
// itself, which is good on every socket the base check keeps.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_MPF_WQRD : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MPF_WQRD() override;

    // The CRC of the record and status pages.
    static u16 CalcCRC(const u8* data, u32 len);

protected:
    const PARTITION_TRAITS& Traits() const override;
    void BlocksSelect() override;
    void PartitionKeysMore(const PARTITION_KEYS& keys, u32 n) override;

private:
    void PagesBuild(u32 s);
    u8* RecordPage(u32 s) { return m_ws_p + 2 * static_cast<size_t>(s) * m_page_sz_bytes; }
    u8* StatusPage(u32 s) { return RecordPage(s) + m_page_sz_bytes; }

    u32 m_attribute[16] = {};
    u8* m_ws_p = nullptr;
};
