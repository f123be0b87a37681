// "Samsung PocketMory Filesystem": the image in seven partitions described by special features,
// repeated in one, two or four banks. A per-socket block map takes each image block to a
// physical block: most straight through, the TOC partition (2) from its first good block,
// partition 3 in good pairs, the bad blocks of partitions 4 and 7 replaced from the VFS reserved
// area (partition 6), and in partition 5, per bank, a VFL context page that lists the bank's bad
// blocks and the states of its context candidates. The context page and the candidate-state page
// carry a spare area with a 7-byte BCH parity per 512 bytes.
//
// Block numbers of the settings count within a bank. The pages the scheme builds are the target's
// little-endian byte stream; on a 16-bit bus each byte pair of a finished page is exchanged.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    BBMgr_SAMSUNG_Pocketmory(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                             u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                             u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SAMSUNG_Pocketmory() override;

    static constexpr u32 kPartitions = 7;
    static constexpr u32 kMaxBanks = 4;
    static constexpr u32 kCandidates = 4;
    static constexpr u32 kBadListWords = 800;
    static constexpr u32 kSeqWords = 65;
    static constexpr u32 kSeqBlocks = 10;
    static constexpr u32 kGroupBytes = 256;
    static constexpr u32 kCandidatePage = 126;

    // The in-memory record of a bank's VFL context page, its fields in the page's order.
    struct VFLCxt {
        u32 bankNo;
        u16 seqBlocks[kSeqWords];
        u16 reserved134;
        u32 reserved136;
        u32 cxtIndex;
        u16 badCount;
        u16 reserved146;
        u16 reserved148;
        u16 badUnits;
        u16 badList[kBadListWords];
        u8 badGroups[kGroupBytes];
        u8 cxtBlkState[kCandidates];
    };
    static constexpr u32 kCxtBytes = 2012;

    // The 7-byte parity of data[0 .. n-1]: (D(x) x^53 mod g(x)) << 3, most significant byte first.
    static void enc_reg(int n, const u8* data, u8* out);
    // The parity of the one byte t: (t(x) x^53 mod g(x)) << 3.
    static void enc_mult(u8 t, u8* out0, u8* out1, u8* out2, u8* out3, u8* out4, u8* out5, u8* out6);
    // The spare area of a page the scheme builds, from its main area; flag 1 for the context page.
    void MakeSpareData(const u8* main, u8* spare, u8 flag) const;
    // 1 when blk is not in the socket's bad-block list, 0 when it is.
    int CheckInitialBad(u32 blk, u32 socket) const;

    const VFLCxt* ContextGet(u32 socket, u32 bank) const { return m_VFLCxt[socket][bank]; }
    u32 BankCountGet() const { return m_dwTotBankNum; }

private:
    // Reads the 28 partition keys and refuses settings the layout cannot hold.
    void SettingsRead();
    void GapsDeselect();
    // Fills every mapped socket's context records.
    void MakeVFLCxtLs();
    // The block maps; true when the host answered that no socket is left.
    bool MapBlocks();
    bool Bad(u32 socket, u32 blk) const { return !CheckInitialBad(blk, socket); }
    void Fail(u32 socket, const char* format, bool& noSocketLeft);
    // Bad blocks of partitions 4 or 7 (from `first`, pairs up to first + length), replaced from
    // partition 6; false when a block the job programs has no good replacement there.
    bool PartitionRepair(u32 i, u32 first, u32 length);
    // The page the scheme hands out for socket s: the stream built in m_pageBuf, swapped for the bus.
    u8* PageFinish(u32 s);
    u32 Start(u32 k) const { return m_dwPartStart[k - 1]; }
    u32 End(u32 k) const { return m_dwPartEnd[k - 1]; }
    u32 Length(u32 k) const { return m_dwPartLength[k - 1]; }

    u32 m_dwPartStart[kPartitions] = {};
    u32 m_dwPartEnd[kPartitions] = {};
    u32 m_dwPartLength[kPartitions] = {};
    u32 m_dwPartOption[kPartitions] = {};
    u32 m_dwPad[kPartitions + 1] = {};
    u32 m_dwTotBankNum = 1;
    u32 m_pairFactor = 1;  // a
    u32 m_dwBankStart[kMaxBanks] = {};
    u32 m_dwBankPhyStart[kMaxBanks] = {};
    u32* m_blockMap[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_pageBuf[4] = {nullptr, nullptr, nullptr, nullptr};
    u8* m_blankPage = nullptr;
    VFLCxt* m_VFLCxt[4][kMaxBanks] = {};
    u16 m_mapped = 0;  // sockets whose maps were built at the last power-up
    bool m_listFull[4] = {false, false, false, false};  // more bad blocks than the context list holds
};
