// "MTK Android Nand Writer 6516": an Android image programmed for an MTK 6516 target by
// skipping bad blocks, with one more logical block, the table block, after the image blocks.
// It always lands on the device's last block: pages 0, 1, P-4 and P-2 carry the text "RE-MARK
// BAD BLOCK MECHANISM IS ENABLED!!" and a zero mark byte in the spare, so that the target
// takes that block for a bad one again, and its last page lists the socket's bad blocks
// (big-endian 32-bit numbers, then zeros); its other pages are erased. No image block goes to
// the device's last block: a socket whose bad blocks would push one there is failed.
#pragma once
#include <vector>

#include "bbm/HostArray.h"
#include "bbm/schemes/mtk/MtkByteStream.h"
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    u32 NumBlocksProgGet() override;  // the image blocks the skip may place, and the table block
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK6516() override;
    // The table block on the device's last block; every other block skipped over the socket's
    // bad blocks from fromBlk, none at or past the device's last block.
    void BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk) override;
    using BBMgr_Skip::BlockNumTranslate;
    // Exchanges the bytes of each pair that starts below n.
    virtual void SwapBuff(u8* buf, u32 n);

    static const char MARK[41];

private:
    u32 m_table_blk = 0;
    u8 m_bSetBBTable = 0;
    u32 m_mark_pos = 0;  // in 16-bit units of the spare
    HostArray<u8> m_list[kSockets];
    std::vector<u8> m_mark_page;
    std::vector<u8> m_erased_page;
    MtkByteStream m_stream{m_dev_word_size};
};
