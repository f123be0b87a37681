// Questions the region schemes ask of one socket's bad-block list. The list is searched as it
// stands, so the answers do not depend on the order in which the blocks were reported.
#pragma once
#include "bbm/BadBlockMgr.h"

// Listed bad blocks b with lo <= b <= hi.
inline u32 BadBlkListCount(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 lo, u32 hi) {
    u32 n = 0;
    for (u32 e = 0; list && e < listed; ++e)
        if (list[e].badBlk >= lo && list[e].badBlk <= hi) ++n;
    return n;
}

inline bool BadBlkListHolds(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 blk) {
    return BadBlkListCount(list, listed, blk, blk) != 0;
}
