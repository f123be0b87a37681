// "Generic MPF NFC BBT ECC": the i.MX35 form of the controller table scheme (BBMgr_NfcTableCore).
// The i.MX35 controller lays a 2048-byte page out as four sectors of 512 data and 16 spare
// bytes and keeps the 9-byte Reed-Solomon code of each in bytes 7 to 15 of its spare. The main
// table ("Bbt0") is built for image block D - 1, the mirror ("1tbB") for D - 2, each on the
// table partition's top good blocks: two bits a block for blocks 0 to 2047 in sector 0's data
// and 2048 to 4095 in sector 1's, version 1 after the signature, the code of sectors 0 and 1;
// sectors 2 and 3 erased. On a 16-bit bus the page is turned into the target's byte order
// before the codes are computed. Reading back takes the two sectors' states only.
//
// "BBT Enabled" = 1 takes both table blocks from the image: every partition is then skip-placed
// and programmed from its bottom. "Debug Messages in Eventlog" (default 1) adds listings.
#pragma once
#include "bbm/schemes/bbt/BBMgr_NfcTableCore.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_NfcTableCore {
public:
    using BBMgr_NfcTableCore::BBMgr_NfcTableCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgr_GMPF_NFC_IMX35_BBT() override;

    // out[0..8] := the sector code of the 528-byte sector at page + offset.
    static int ComputeNFC_ECC_IMX35(const u8* page, u8* out, int offset);

protected:
    const PARTITION_TRAITS& Traits() const override;
    const NFC_TABLE_FORM& Form() const override;
    void PartitionsCheck() override;
    u32 DebugLevel() override { return m_debug; }
    bool TableWritten() const override { return m_bbt_in_image == 0; }
    bool TableDataFromTop() const override { return m_bbt_in_image == 0; }
    bool ListingsPosted() override { return true; }
    void SearchPost(u32 i) override;
    bool TableRead(u32 s, const u8* stream, u32 blockRead, u32 i) override;

private:
    void TablePageBuild(u32 s, bool mirror, u8* buf);

    u32 m_bbt_in_image = 0;  // "BBT Enabled"
    u32 m_debug = 1;
};
