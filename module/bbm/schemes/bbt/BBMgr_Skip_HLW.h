// "Skip with HLW": a boot-table scheme for 8-bit devices of 2048 + 64-byte pages. The image's
// last four blocks (of the N the scheme programs, N = the image or the device less its allowed
// bad blocks) go on the device's last four good blocks, the others skip from block 0. Page 0 of
// each of those four blocks holds an HLW boot table (HlwBootTable.h) that is rebuilt for each
// socket whenever it is asked for: field 52 and the records in the first increasing run (at most
// records 0 to 13) are turned into physical blocks counting from block 0, record 15 from the
// device's top, field 68 gets the socket's bad-block count, and every 528-byte sector gets a new
// 24-bit word Hamming code at bytes 518 to 520.
//
// A top page without the boot table's signature is not rewritten: the sockets are failed once,
// and nothing is written on them. Record block numbers come from the image and are refused (553)
// when they lie outside the device.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostArray.h"

class BBMgr_Skip_HLW : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_HLW() override;
    // Image blocks below N - 4: the skip from fromBlk; the top four: the reverse skip.
    virtual void BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk);

private:
    // The boot table of socket s's copy of page 0 rebuilt in place.
    void TableRebuild(u32 s, u8* page);

    HostArray<u8> m_page[4];
    u16* m_bbmark_table_p = nullptr;
};
