// The placement walks the MTK image formats share: the skip over a socket's bad blocks, the
// code partition placed from a cursor behind its predecessor's reservation, and the FS area in
// regions of 256 blocks, each with a pattern block and its FS blocks after it.
//
// Every walk writes into a block map (physical block per logical block, kNoBlock for none) and
// marks what it takes in the socket's taken flags: a block that is bad, past its bound or
// already holds another logical block is never handed out, and the logical block that would
// have gone there stays unmapped, so that the scheme fails the socket if the job programs it.
#pragma once
#include <vector>

#include "basetypes.h"
#include "bbm/BadBlockMgr.h"

namespace MtkPlacement {

constexpr u32 kNoBlock = 0xFFFFFFFFu;

// One socket's bad blocks, ascending, and the blocks its map already holds.
class SocketBlocks {
public:
    // From the socket's list as it stands (any order), on a device of devBlocks blocks.
    void Assign(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 devBlocks);

    bool IsBad(u32 b) const;
    // Listed bad blocks b with lo <= b <= hi.
    u32 BadIn(u32 lo, u32 hi) const;
    bool IsTaken(u32 b) const { return b < m_taken.size() && m_taken[b] != 0; }
    // Usable for a new logical block: inside the device, good and not yet taken.
    bool IsFree(u32 b) const { return b < m_taken.size() && !m_taken[b] && !IsBad(b); }
    // The (n + 1)-th good block counted from `from` (n good blocks passed over), or kNoBlock
    // when it lies at or past `end`.
    u32 Skip(u32 from, u32 n, u32 end) const;
    // Maps logical block `log` to b and takes b; false (the entry left unmapped) when b is
    // kNoBlock or not free.
    bool Place(u32* map, u32 log, u32 b);
    // Gives the block of logical block `log` back (it is left unmapped).
    void Release(u32* map, u32 log);
    u32 DevBlocks() const { return static_cast<u32>(m_taken.size()); }

private:
    std::vector<u32> m_bad;
    std::vector<u8> m_taken;
};

// Logical blocks first .. first + count - 1 onto the good blocks from physical `cursor` on, in
// order, passing over the bad ones. A block that would reach `end`, or one taken already, ends
// the walk: it and the rest stay unmapped. Returns the cursor after the last block placed.
u32 PlaceInOrder(SocketBlocks& s, u32* map, u32 first, u32 count, u32 cursor, u32 end);

// Where a code partition with a reservation behind its predecessor begins: after the
// predecessor's reserved blocks when it has any (its first block's physical block plus its
// Max blocks), else right after the physical block of its last logical block. kNoBlock when
// the block it counts from is not mapped.
u32 ReservedCursor(const u32* map, u32 prevStart, u32 prevSize, u32 prevMax);

// The FS area of the file-translation layouts: `regions` regions of kRegionBlocks physical
// blocks from physStart. Each region's first good block holds its pattern block; FS block k
// (logical fsFirst + k) goes to the region its FS position positions[k] falls into, counted
// against the regions' cumulative capacities (kRegionData less their bad blocks), on the
// region's next good block after the pattern block and the FS blocks placed there before it.
struct FsArea {
    static constexpr u32 kRegionBlocks = 256;
    static constexpr u32 kRegionData = 244;
    // The pattern value of a region adds its bad blocks to this: the pattern block and the 11
    // good blocks a full region leaves unused.
    static constexpr u32 kPatternBase = kRegionBlocks - kRegionData;

    u32 physStart;
    u32 regions;
    u32 fsFirst;       // logical block of FS block 0
    u32 fsBlocks;
    u32 patternFirst;  // logical block of region 0's pattern block; region r's is patternFirst + r
    const u32* positions;

    u32 RegionStart(u32 r) const { return physStart + kRegionBlocks * r; }
};

// What the FS walk found on one socket, for the scheme's pages and traces.
struct FsPlacement {
    std::vector<u32> bad;       // listed bad blocks per region
    std::vector<u32> pattern;   // physical pattern block per region; kNoBlock: the region is all bad
    std::vector<u32> regionOf;  // region of each FS block; `regions` when its position lies past them
};

void FsAreaPlace(SocketBlocks& s, const FsArea& a, u32* map, FsPlacement& out);

// The file-translation formats' FS-area check: every socket of `active` that lists more bad
// blocks in [lo, hi) than `limit` is failed with "Found too many bad blocks in FS area: ...". True
// when the host answered that no socket is left.
bool FsAreaBadCheck(FlashProgAPI* api, BadBlockMgr::BadBlkTable* const lists[4], const u32 listed[4], u16 active,
                    u64 lo, u64 hi, u32 limit);

// What makes an image's FS positions unusable for `capacity` positions: one past them, or one
// that does not follow the one before it (two FS blocks would then share a block).
enum FS_POSITIONS_E { FS_POSITIONS_OK, FS_POSITION_PAST, FS_POSITION_BACK };
FS_POSITIONS_E FsPositionsCheck(const std::vector<u32>& positions, u32 capacity, u32* at);

}  // namespace MtkPlacement
