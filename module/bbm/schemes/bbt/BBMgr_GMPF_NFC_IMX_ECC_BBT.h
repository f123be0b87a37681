// "Generic MPF NFC_IMX_ECC & BBT": i.MX targets whose boot software reads a bad-block table in
// the device's last block (BBMgr_NfcTableCore). The image holds a placeholder table page in
// page 0 of image block D - 1; for each socket it is rebuilt: two bits a block for blocks 0 to
// 2047 in bytes 0 to 511, "Bbt0", version 1 and 0xFF at 512, and the i.MX controller's Hamming
// code of the first 512-byte sector and of the spare's first three bytes at 518 to 522 (the
// controller's layout of sector 0 and its spare). On a 16-bit bus the page is turned into the
// target's byte order before the code is computed. Reading back takes the states of bytes 0
// to 511 only.
//
// "Debug Messages in Eventlog" (read before each use, 0 at every Initialize) adds listings.
#pragma once
#include "bbm/schemes/bbt/BBMgr_NfcTableCore.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_NfcTableCore {
public:
    using BBMgr_NfcTableCore::BBMgr_NfcTableCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;

protected:
    const PARTITION_TRAITS& Traits() const override;
    const NFC_TABLE_FORM& Form() const override;
    void PartitionsCheck() override;
    u32 DebugLevel() override;
    void SearchPost(u32 i) override;
    bool TableRead(u32 s, const u8* stream, u32 blockRead, u32 i) override;

private:
    u32 m_debug = 0;
};
