// Shared ground of the table schemes whose target keeps its boot or table blocks at the top of
// the device: image blocks from block 0 on go onto the good blocks in order (the skip), and the
// image's top blocks onto the device's top good blocks, counted downward (the reverse skip).
//
// The maps are rebuilt at every power-up for the sockets still in the job; a failed or inactive
// socket translates every block to 0xFFFFFFFF. A block the forward skip would push onto or past
// the lowest top block is left unmapped, so that no image block lands on a table block; a
// socket on which a block the job programs is left unmapped is failed (MapsUnplacedFail).
#pragma once
#include "bbm/HostArray.h"
#include "bbm/schemes/skip/BBMgr_Skip.h"

// The depth-th block at or below `top` (depth 1 = the highest) that is not among `listed`
// entries of `list`, counted downward and not below `floor`; 0xFFFFFFFF when there are fewer.
u32 ReverseSkipBlock(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 top, u32 depth, u32 floor = 0);

class BBMgr_TopBlocksSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

    // phys[s] = map s at logBlk; 0xFFFFFFFF for a block past the maps or a socket without a place.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;  // the device block count
    u32 NumBlocksReadGet() override;  // NumBlocksProgGet()

protected:
    // The four maps, once; refused with 553 and failText when the host has no memory.
    void MapsAllocate(u16 line, const char* file);
    // Image blocks 0 .. forwardEnd - 1 skip-placed from block 0, image blocks D - 1 down to
    // D - topBlocks on the top good blocks (image block D - 1 on the highest), for the sockets
    // in the job; every other entry 0xFFFFFFFF.
    void MapsBuild(u32 forwardEnd, u32 topBlocks);
    // Fails each socket in the job on which a block the host selected has no place. True when
    // the host answers that no socket is left.
    bool MapsUnplacedFail();
    // After the scheme failed sockets: they are translated no more.
    void MapsKeepActive();
    // Where image block `blk` lies on socket s (0xFFFFFFFF: nowhere).
    u32 MapAt(u32 s, u32 blk) const { return m_live & (1u << s) && blk < m_dev_blocks ? m_maps[s][blk] : kNoBlock; }

    HostArray<u32> m_maps[4];
    u16 m_live = 0;  // sockets the last MapsBuild placed
};
