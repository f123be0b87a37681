// Shared ground of the schemes that replace a socket's bad blocks from a pool of N reserved
// blocks below a block End and write a relocation table into block 0 (the Monahans family,
// Boot Rom, Brismal). The schemes differ in how replacements are handed out, in the table they
// write and in how a listed block is followed to its place; those are the hooks. The rules every
// one of them keeps live here:
// - the pool never overlaps an image block that is programmed: image blocks inside the pool are
//   taken out of the job (deselected and left out of every operation);
// - only a socket that was live at power-up, kept no more bad blocks than N and found a place
//   for every bad block the job programs is translated and written; any other is left out, and
//   nothing about it ends the job for the others.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_ReservedPool : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    using BadBlockMgr::BlockNumTranslate;

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_ReservedPool() override;
    // Every listed bad block to its place, any other block where it is; fromBlk is not used.
    virtual void BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk);

    // What Initialize settled.
    u32 ReservedBlocksGet() const { return m_reserved_blks; }
    u32 ReservedEndGet() const { return m_reserved_end; }
    u32 ReservedStartGet() const { return m_reserved_start; }
    bool ReservedDownGet() const { return m_reserved_down != 0; }
    // The pool [first, End): the N blocks below End, or from Start on when replacing upward.
    u32 PoolFirstGet() const;

protected:
    struct POOL_NAMES {
        const char* className;  // in the debug traces
        const char* file;       // reporting source file
    };
    virtual const POOL_NAMES& Names() const = 0;
    // Fills m_reloc_p[i] for socket i's list; returns the first bad block the job programs that
    // found no place, else 0xFFFFFFFF.
    virtual u32 ReplacementsBuild(u32 i) = 0;
    // Builds socket i's table page once its replacements stand.
    virtual void TablePageBuild(u32 i) = 0;
    // Where socket s puts the bad block of its list entry j; 0xFFFFFFFF for nowhere.
    virtual u32 Relocated(u32 s, u32 j) const;
    // Called for every socket before its replacements are built.
    virtual void SocketNotice(u32 i);

    void SettingRefuse(u16 line, const char* text);
    // The pool must lie inside the device and above block 0, which holds the table.
    void PoolEndCheck(u16 line, const char* text);
    // Takes the device's top N blocks and the pool's image blocks out of the program job.
    void PoolDeselect();
    // Per socket, N replacement entries and a table page of host memory, given back first when
    // a previous Initialize left them.
    void PoolBuffersAllocate(u16 line);
    // A page outside the scheme's count or the block is error 40.
    void PageRangeCheck(u32 blk, u32 page, u16 line);
    bool InPool(u32 blk) const;
    // Whether the job programs image block blk: inside the count, outside the pool, selected.
    bool Programmed(u32 blk);
    bool SocketMapped(u32 s) const { return m_mapped[s]; }
    // The list entry of socket s that holds blk, or m_bad_blk_listed[s].
    u32 ListEntryOf(u32 s, u32 blk) const;

    u32 m_reserved_blks = 16;  // N
    u32 m_reserved_end = 0;    // End
    u32 m_reserved_start = 0;  // the pool's first block when replacing upward
    u8 m_reserved_down = 1;
    u32* m_reloc_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_table_page_p[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    void PoolBuffersRelease();

    bool m_mapped[4] = {false, false, false, false};
};
