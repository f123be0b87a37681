// The relocation-table engine of the Marvell Monahans family. Every listed bad block of a socket
// is given the next good pool block (counted down from End, or up from the pool's first block),
// and the socket's relocation table goes into the last page of block 0:
//   0      magic 0x524E                      2      count of listed bad blocks
//   4 + 4j bad block j (low 16 bits)         6 + 4j its replacement; 0xFFFF for a bad block at
//   4 + 4 x count .. 4N + 3: 0xFF                   or above End - N
//   4N + 4 .. the page's end: the image's own last page of block 0
// Each field is the little-endian value the target reads: low byte first on an 8-bit device,
// high byte first in the page buffer of a 16-bit device (whose bus word it then is).
//
// The family's schemes differ in how their reserve is configured and in what the table page's
// spare receives; those are the hooks.
#pragma once
#include "bbm/schemes/reserved/BBMgr_ReservedPool.h"

class BBMgr_MonahansCore : public BBMgr_ReservedPool {
public:
    using BBMgr_ReservedPool::BBMgr_ReservedPool;

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;

protected:
    // Reads the reserve's settings into N, End, Start, the direction and the spare options,
    // with their checks and texts.
    virtual void ReserveSettingsRead() = 0;
    // Writes the spare of a finished table page (only when m_ecc_update is set).
    virtual void TableSpareSet(u8* page) = 0;
    // Whether the page geometry holds what TableSpareSet writes.
    virtual bool TableGeometryFits() const;
    // A bus word size the table's fields cannot be written for.
    virtual void TableWordSizeRefuse();

    u32 ReplacementsBuild(u32 i) override;
    void TablePageBuild(u32 i) override;

    // The Monahans keys: "MON: Number of Reserved blocks" with its checks, "Spare area",
    // "MON: Force filling FF to reserved bad block tables", "MON: Next Block of Reserved Area".
    void MonSettingsRead();
    // The Monahans 6-byte code of each main-area sector at spare 40 + 6j.
    void Spare6ByteEccSet(u8* page);
    // Spare bytes 16j + 8 .. 16j + 15 of each main-area sector j erased, for the device's
    // on-chip ECC.
    void SpareOnChipGroupsErase(u8* page);

    u8 m_ecc_update = 0;
    u8 m_force_ff = 0;
};
