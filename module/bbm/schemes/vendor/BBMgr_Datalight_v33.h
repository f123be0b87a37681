// "Datalight FlashFX Pro 3.3": the top R = M + 2 blocks of each device are a reserved area (M the
// bad-block limit). The "dBBM5.00" header goes into the highest good block but one of that
// area, the highest good block is kept for the header's next copy, and every bad block below
// the area is replaced by the next good block below the two. Image block I - 2 carries the
// header: its main area is replaced by the socket's header, its spare stays the image's.
//
// Header (little-endian fields, pair-swapped as a whole on a 16-bit bus):
//   0  "dBBM5.00"      8  serial number   12  12          16  pages per block (2 bytes)
//   18 page shift      19 0               20  R (2 bytes) 22  0 (2 bytes)
//   24 D - R           28 R               32  1           36  next-header block (3 bytes), 39 0
//   40 0               44 CRC-32 of the whole header, computed with bytes 44-47 at 0
//   44 + 4k, k = 1 .. R: block D - k: 0xFFFFFFFF free; a bad block of the area its own number;
//      a replacement the bad block it replaces; a header block 0x10000000 + its own number.
//
// The whole area is out of the image: none of its blocks but the header's is programmed from
// the image, so no replacement lands on a programmed block.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~BBMgrDatalight_v33() override;
    // Builds the four headers; false.
    virtual bool BMPBufferGenerate();

    u32 ReservedAreaBlocksGet() const { return m_ReservedAreaBlocks; }
    u32 HeaderBlockGet(u32 i) const { return m_HeaderPhyBlock[i]; }
    u32 HeaderBlockNextGet(u32 i) const { return m_HeaderPhyBlockNext[i]; }
    // The socket's header as the device receives it (m_header_bytes bytes).
    const u8* HeaderGet(u32 i) const { return m_header_buf_p[i]; }
    u32 HeaderBytesGet() const { return m_header_bytes; }

protected:
    // Whether page of image block blk carries header bytes.
    bool HeaderPage(u32 blk, u32 page) const;
    bool SocketMapped(u32 s) const { return m_mapped[s]; }

    u32 m_header_bytes = 0;
    u8* m_header_buf_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_page_buf_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u32 m_ReservedAreaBlocks = 0;
    u32 m_serial_number = 0;
    u32 m_HeaderPhyBlock[4] = {0, 0, 0, 0};
    u32 m_HeaderPhyBlockNext[4] = {0, 0, 0, 0};

private:
    // Lowers blk past the listed bad blocks of socket i, pass by pass as the target searches;
    // true when some pass lowered it.
    bool PastBadBlocks(u32 i, u32& blk) const;
    bool InReserve(u32 blk) const { return blk >= m_dev_blocks - m_ReservedAreaBlocks; }

    bool m_mapped[4] = {false, false, false, false};
};
