// "BBM_ReadBack": reads a master device into the image (and verifies against it) rather than
// programming one. A window of chip blocks is read either into the same image positions or
// moved down to image block 0; bad blocks are left out unless they are to be read too. The bad-
// block detection may be given a mark descriptor built from two settings. No socket is ever
// failed.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    BBMgr_ReadBack(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                   FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                   u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // A block left out (bad, or on a socket out of the job) is 0xFFFFFFFF: it is neither read
    // nor erased nor blank checked there.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_ReadBack() override;

    bool ReadBadBlocksGet() const { return m_read_bad; }
    bool MoveReadBlocksGet() const { return m_move; }
    u32 FirstChipBlockGet() const { return m_first_chip_blk; }
    u32 ReadBlocksGet() const { return m_read_blks; }

private:
    // The chip block that image block blk is read from.
    u32 ChipBlockGet(u32 blk) const { return m_move ? blk + m_first_chip_blk : blk; }
    bool ChipBlockBad(u32 i, u32 chipBlk) const;
    void MarkTableBuild(u32 style, u32 location);

    bool m_read_bad;
    bool m_move;
    u32 m_first_chip_blk;  // F
    u32 m_read_blks;       // T
    bool m_no_special_mark;
    u16* m_mark_table_p;
    u16 m_live_mask;  // sockets in the job at the last power-up
};
