// "BBM ICERA": header copies (one block each, never moved), four boot-code copies with a reserve,
// and up to five file-system partitions, each skipped over its bad blocks inside its own reserve.
// Page 0 of every header block carries a header with a checksum and this socket's physical first
// blocks of the boot-code copies; page 1 a bitmap of the socket's bad blocks. Both pages carry a
// 16-bit code per 528-byte fragment. At power-up the bitmaps of a device programmed earlier can
// be read back (table scan).
//
// The pages are the target's little-endian byte stream; on a 16-bit bus each byte pair of the
// page buffer is exchanged, so fields, checksum and codes are worked on a copy in stream order.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_ICERA : public BadBlockMgr {
public:
    BBMgr_ICERA(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16* bufs[4]) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    ~BBMgr_ICERA() override;

    static constexpr u32 kPartitions = 5;
    static constexpr u32 kBootCopiesListed = 4;
    static constexpr u32 kFragmentBytes = 528;

    // The first used partition (0 to 4) that holds blk; -1 when none does.
    int FindFSPartition(int blk) const;
    // The header's checksum over n bytes (whole groups of four).
    static u32 CalculateChecksumI4(const u8* data, int n);
    // The 16-bit code of n bytes (a multiple of 4).
    static u16 mphalnand_ECCCalculate(const u8* data, u32 n);

    u32 PartitionStartGet(u32 k) const { return m_dwFSStart[k]; }
    u32 PartitionBlocksGet(u32 k) const { return m_dwFSDataBlocks[k]; }
    u32 PartitionReserveGet(u32 k) const { return m_dwFSMaxBB[k]; }
    u32 BootSpareBlocksGet() const { return m_dwBootSpareBlocks; }

private:
    // NP: the image's blocks, at most the device less its allowed bad blocks.
    u32 ProgBlocks() const;
    bool PartitionUsed(u32 k) const;
    void SettingsRead();
    // The code fields of a page in stream order, fragment by fragment.
    void EccFieldsSet(u8* stream) const;
    // Copies a page into socket s's work page in stream order, and back into the bus order.
    u8* StreamOf(u32 s, const u8* page);
    u8* BusOf(u32 s);
    bool Listed(u32 s, u32 blk) const;

    u32 m_dwNumHeaderCpy = 4;
    u32 m_dwBootCodeBlocks = 1;
    u32 m_dwBootCodeCopies = 4;
    u32 m_dwImageFSStartBlock = 16;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    u32 m_dwFSStart[kPartitions] = {};
    u32 m_dwFSDataBlocks[kPartitions] = {};
    u32 m_dwFSMaxBB[kPartitions] = {};
    u32 m_dwBootSpareBlocks = 0;
    int m_iLastTablePage = -1;
    u8* m_BadBlockInfo_p = nullptr;
    u8* m_hdrPage_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_bbMapPage_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_eccPage_p[4] = {nullptr, nullptr, nullptr, nullptr};
    // Read-back: bitmap copies accepted per socket (a copy never programmed is passed over).
    u32 m_copiesRead[4] = {0, 0, 0, 0};
    u16 m_mapped = 0;  // sockets placed at the last power-up
};
