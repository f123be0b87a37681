// "Skip HCC EFFS": "Skip Bad Blocks" with the HCC EFFS file system's bad-block table in the last
// page of block 0: two signatures, the socket's list, a CRC over the table and a bit-position
// code of the main area. Laid out for a 2048-byte main area.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_SkipTablePage {
public:
    using BBMgr_SkipTablePage::BBMgr_SkipTablePage;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override;

    // The table CRC: register from 1, bytes entering least significant bit first, polynomial
    // 0x84088000, no final XOR.
    static u32 CalculateECC_Page63_CRC32(const u8* data, u32 len);
    static u32 CRC32Helper(u32 reg, u8 byte);
    // XOR of 65535 x (k + 1) over every set bit k (k = 8 x byte + bit, least significant first).
    static u32 CalculateECC_SpareArea(const u8* data, u32 len);

protected:
    // The last page of block 0.
    u32 TablePageIndex() const override;

private:
    void TablePageBuild(u32 i);
};
