// "QEL NAND Training": the image goes block for block into the front of the device; each bad
// block there is replaced from a reserved area at the device's end (the A = "Bad Block Table
// Size" + 2 blocks from R = D - A), and the target finds the replacements through a bad-block
// table and a block bit mask that the scheme writes, in two copies, into the two highest good
// blocks of every device. The image covers the whole device: its last two blocks are the
// templates of the table blocks' pages, the blocks before them over the reserved area are not
// laid.
//
// Table-block pages (both copies the same): page 0 the image page with the socket's
// replacement cursor (LE16 at bytes 12-13), page 3 the block bit mask (bit b mod 8 of byte b/8:
// 1 good, 0 a replaced bad block), pages 4 on the bad-block table (LE16 bad blocks below R,
// then 0xFF) in halves of the main area; each with its chunk ECC in the spare on large pages.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/mtk/MtkByteStream.h"

class BBMgr_MTK_QEL : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    // Builds the scheme and traces it.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // An image block below N on its block or its replacement; the last two logical blocks on
    // the socket's table blocks; the reserved area's logical blocks on none.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~BBMgr_MTK_QEL() override;
    // Replacements, table blocks, bit mask and table of every socket in the job; true only
    // when a socket that could not take them was the last one.
    virtual bool CalculateReplacementBlks();

    // What Initialize settled.
    u32 ReservedStartGet() const { return m_usRBAStartNo; }
    u32 ImageBlocksPlacedGet() const { return m_usUBABlkAmount; }

protected:
    // The 22-bit code of each 256-byte chunk of the first 2048 bytes into the spare.
    void UpdateECCLargeBlk(u8* page, u8* spare);

private:
    struct Socket {
        bool live = false;  // placed at the last power-up
        u32 cursor = 0;
        u32 tableBlk[2] = {0, 0};
        std::vector<u8> table;
        std::vector<u8> mask;
        std::vector<u8> page;
    };
    // Socket i's replacement of block p, or p.
    u32 Replacement(u32 i, u32 p) const;
    // Fails socket i with `text` posted; true when it was the last one.
    bool SocketFail(u32 i, const char* text);

    u32 m_usUBAStartNo = 0;    // U
    u32 m_usRBAStartNo = 0;    // R
    u32 m_usRBABlkAmount = 0;  // A
    u32 m_usUBABlkAmount = 0;  // N
    u32 m_usBitMaskSize = 0;
    u32 m_usBBTSize = 0;
    u32 m_page_bytes_total = 0;
    Socket m_socket[kSockets];
    MtkByteStream m_stream{m_dev_word_size};
};
