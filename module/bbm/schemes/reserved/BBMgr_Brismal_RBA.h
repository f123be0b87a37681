// "Brismal RBA style": a reserved block area of N blocks below End; bad block j of a socket's
// list is given block End - (j + 1), and a replacement that is itself bad is followed to its own.
// Block 0 carries a header in page 0 and the socket's {bad block, replacement} entries in a
// later page, each sector with its check bytes in a 16-byte spare group (Hamming code and
// CRC-16). At power-up, with the scheme's table style, the list a previous job left is read
// back, checked, and its blocks taken as the device's bad blocks.
//
// Table fields are 32-bit values in the byte order of "Bri: Data Swap Mode": 2 little-endian
// (b0 b1 b2 b3), 1 with the halves exchanged (b2 b3 b0 b1), any other big-endian.
//   page 0:  0x44 manufacturer ID + 256 x device ID    0x48 main words x pages per block
//            0x4C device blocks x main words x pages    0x68 most bad blocks a device may have
//            0x6C byte offset of the list in block 0    0x84 main bytes per page
//   list:    entry j = bad block << 16 | replacement, from offset 0 of page 30 (512-byte main
//            area) or offset 1024 of page 63 (2048-byte main area)
// The page buffers go out as they are built (bus words high byte first on a 16-bit device), and
// the list is read back in that order.
#pragma once
#include "bbm/schemes/reserved/BBMgr_ReservedPool.h"

class BBMgrBrismalRBA : public BBMgr_ReservedPool {
public:
    BBMgrBrismalRBA(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                    FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                    u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16* bufs[4]) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    ~BBMgrBrismalRBA() override;

    // The 32-bit field order of a swap mode.
    static void FieldStore(u8* p, u32 v, u32 mode);
    static u32 FieldLoad(const u8* p, u32 mode);

protected:
    const POOL_NAMES& Names() const override;
    u32 ReplacementsBuild(u32 i) override;
    void TablePageBuild(u32 i) override;
    u32 Relocated(u32 s, u32 j) const override;

private:
    // Page of block 0 that holds the list, and the sector of that page it lies in.
    u32 ListPageGet() const;
    u32 ListSectorGet() const;
    // Checks the list page socket s read back and takes its blocks; false when it is no table
    // of this layout (why goes to the event log unless the page was never written).
    bool ListTake(u32 s, const u8* page);

    u32 m_data_swap_mode = 2;
    u32 m_manufactory_id = 0xFF;
    u32 m_device_id = 0xFF;
    u32 m_table_offset = 0;
    s32 m_table_found[4] = {-1, -1, -1, -1};
    u8* m_BadBlockInfo_p = nullptr;
    u8* m_out_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
};
