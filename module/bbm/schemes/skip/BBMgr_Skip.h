// "Skip Bad Blocks": each image block goes to the next good physical block of each socket; the
// last blkBadMax blocks of the device are the reserve the image is pushed into. Its appended
// translation, with a start block for the region to skip within, is the skip every scheme
// family of the system builds on.
//
// A derived class that overrides one BlockNumTranslate declares
// `using BBMgr_Skip::BlockNumTranslate;` to keep the other visible.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;

    // Appended operation: the (logBlk - fromBlk + 1)-th good block from fromBlk on each socket;
    // bad blocks below fromBlk never count. Past the device: error 40 on an active socket,
    // 0xFFFFFFFF (left out) on a socket out of the job.
    virtual void BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk);
};
