// The relocation-table engine of the Marvell Monahans family. A pool of N reserved blocks
// below the block End; every listed bad block of a socket is given the next good pool block
// (counted down from End, or up from the pool's first block), and the socket's relocation
// table goes into the last page of block 0:
//   0      magic 0x524E                      2      count of listed bad blocks
//   4 + 4j bad block j (low 16 bits)         6 + 4j its replacement; 0xFFFF for a bad block at
//   4 + 4 x count .. 4N + 3: 0xFF                   or above End - N
//   4N + 4 .. the page's end: the image's own last page of block 0
// Each field is the little-endian value the target reads: low byte first on an 8-bit device,
// high byte first in the page buffer of a 16-bit device (whose bus word it then is).
//
// The family's schemes differ in how their reserve is configured and in what the table page's
// spare receives; those are the hooks. The engine keeps the rules every scheme shares:
// - the pool never overlaps an image block that is programmed: image blocks inside the pool
//   are taken out of the job (deselected and left out of every operation);
// - only a socket that was live at power-up and whose bad blocks all found a place is
//   translated and written; any other is left out, and nothing about it ends the job.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"

class BBMgr_MonahansCore : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    using BadBlockMgr::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MonahansCore() override;
    // The relocation: a listed bad block goes to its replacement, any other block stays where
    // it is; fromBlk is not used.
    virtual void BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk);

    // What Initialize settled.
    u32 ReservedBlocksGet() const { return m_reserved_blks; }
    u32 ReservedEndGet() const { return m_reserved_end; }
    u32 ReservedStartGet() const { return m_reserved_start; }
    bool ReservedDownGet() const { return m_reserved_down != 0; }
    // The pool [first, End).
    u32 PoolFirstGet() const;

protected:
    struct MONAHANS_NAMES {
        const char* className;  // in the debug traces
        const char* file;       // reporting source file
    };
    virtual const MONAHANS_NAMES& Names() const = 0;
    // Reads the reserve's settings into N, End, Start, the direction and the spare options,
    // with their checks and texts.
    virtual void ReserveSettingsRead() = 0;
    // Writes the spare of a finished table page (only when m_ecc_update is set).
    virtual void TableSpareSet(u8* page) = 0;
    // Whether the page geometry holds what TableSpareSet writes.
    virtual bool TableGeometryFits() const;
    // Called for every socket before its replacements are built.
    virtual void SocketNotice(u32 i);
    // A bus word size the table's fields cannot be written for.
    virtual void TableWordSizeRefuse();

    // The Monahans keys: "MON: Number of Reserved blocks" with its checks, "Spare area",
    // "MON: Force filling FF to reserved bad block tables", "MON: Next Block of Reserved Area".
    void MonSettingsRead();
    // The Monahans 6-byte code of each main-area sector at spare 40 + 6j.
    void Spare6ByteEccSet(u8* page);
    // Spare bytes 16j + 8 .. 16j + 15 of each main-area sector j erased, for the device's
    // on-chip ECC.
    void SpareOnChipGroupsErase(u8* page);
    void SettingRefuse(u16 line, const char* text);

    u32 m_reserved_blks = 16;  // N
    u32 m_reserved_end = 0;    // End; 0 until Initialize (the device end)
    u32 m_reserved_start = 0;  // the pool's first block when replacing upward
    u8 m_ecc_update = 0;
    u8 m_force_ff = 0;
    u8 m_reserved_down = 1;
    u32* m_reloc_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_table_page_p[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    bool InPool(u32 blk) const;
    // Whether the job programs image block blk: inside the count, outside the pool, selected.
    bool Programmed(u32 blk);
    // Replacements of socket i's list; the first programmed bad block without one, else
    // 0xFFFFFFFF.
    u32 ReplacementsBuild(u32 i);
    void TablePageBuild(u32 i);
    void BuffersRelease();

    bool m_mapped[4] = {false, false, false, false};
};
