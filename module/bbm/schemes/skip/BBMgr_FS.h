// "File System style": the image block for block in a user area at the bottom of the device, a
// reserved area as large as the allowed bad blocks at the top; each bad block of a socket is
// replaced by a good reserved block, and the replacement list goes into page 0 of block 0 from
// byte 8 on. Block 0 must be good.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgrFS() override;

    // The map page starts at this byte of page 0 of block 0.
    static constexpr u32 kMapOffset = 8;

private:
    // Replacements and map pages of every socket; true when the host answered a socket failure
    // with "no socket left".
    bool BMPBufferGenerate();

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u8* m_map_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_page0_p[4] = {nullptr, nullptr, nullptr, nullptr};
};
