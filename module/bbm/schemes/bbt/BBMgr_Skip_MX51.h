// "Skip_MX51": the i.MX51 boot-table scheme, for 4096 + 224-byte pages that the controller
// reads as 538-byte chunks (524 bytes and their 14-byte BCH parity, t = 8). The boot area is
// the first four pages of image block D - 4; each socket's copy also gets fixed header values
// (bytes 40-43 = 02 00 00 CB, 1 at 56 and at 60) and new parity in chunks 0 and 1.
//
// The boot table names a BADT block: page 0 of it is a bad-block table page (42 41 44 54, the
// count, the socket's bad blocks, all 32-bit little-endian, BCH parity at 524) rebuilt for
// each socket that has bad blocks. A socket whose image BADT page lacks the letters fails once
// and gets nothing; one with more bad blocks than the page's 129 entries fails too, instead of
// getting a table whose count does not match its list.
//
// Image block D - B - 4 keeps the host's selection while the blocks above it, up to the boot
// blocks, are deselected: on a socket with the allowed number of bad blocks the skip would put
// it on the lowest boot block, and that socket is failed when the host programs it.
#pragma once
#include "bbm/schemes/bbt/BBMgr_BootTableSkip.h"

class BBMgr_Skip_MX51 : public BBMgr_BootTableSkip {
public:
    BBMgr_Skip_MX51(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                    FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                    u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_MX51() override;

    static constexpr u32 kNoBadtBlock = 0xFFFFFFFFu;
    // The image block whose page 0 is the BADT page; kNoBadtBlock when the records name none.
    u32 BadtBlockGet() const { return m_badt_block; }

protected:
    const BOOT_AREA_FORM& Form() const override;
    void GeometryCheck() override;
    void BlocksSelect() override;
    void SignatureMissing() override;
    void AreaFinish(u8* area) override;
    void RecordsRead() override;

private:
    u32 m_badt_block = kNoBadtBlock;
    u16* m_bbmark_table_p = nullptr;
    HostArray<u8> m_badt_page[4];
};
