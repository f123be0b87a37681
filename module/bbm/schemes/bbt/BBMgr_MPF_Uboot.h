// "Multiple Partition Uboot": the generic sixteen-partition scheme for U-Boot targets on a
// controller that keeps a 4-symbol Reed-Solomon code in each of four interleaved 528-byte
// sectors (512 data bytes, then that sector's 16 spare bytes). The device's last two blocks
// hold a Linux-MTD style table of the socket's bad blocks, main ("Bbt0") in page 0 of the last
// block and mirror ("1tbB") in page 0 of the one before; their other pages are left erased.
// Each table page is built with the spare area behind the main area, gets each sector's code
// in bytes 7 to 15 of its spare slice, and is then laid out in the controller's sectors.
// The page check ("bad block detection" 1 or 2) takes a block as bad where bytes 512, 517 and
// 2048 of page 0 all carry a mark (a block marked in its spare area alone is found by the
// default scan). A socket with a bad block among the last four blocks is failed; no
// partition places an image block on the table blocks. 8-bit devices of 2048 + 64-byte pages.
#pragma once
#include <vector>

#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    BBMgr_MPF_Uboot(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords, u32 spareWords,
                    FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                    u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    using BBMgr_GenericMPF::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int i, int blk, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int i, int blk, u16* result) override;
    int BB_MarkGetNumPages(int blk) override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    ~BBMgr_MPF_Uboot() override;
    virtual void GetBlankPage(DATA_MODE_E& mode, u8** data);
    virtual void GetBBTable(int type, DATA_MODE_E& mode, u8** data);
    virtual void GenerateBBTable(int type, u8* buf, const BadBlkTable* list, int count);
    virtual void InsertECCInPage(u8* page);
    virtual void PopulateSubPageBuffer(int sector, const u8* page, u8* sub);
    virtual void CopyECCToPageBuffer(int sector, u8* page, const u8* spare16);
    virtual void RearrangePageBuffer(u8* page);

protected:
    bool SocketChecks(u32 i) override;
    void PartitionPlace(u32 i, u32 j, u32* map) override;

private:
    std::vector<u8> m_blank;
    std::vector<u8> m_table[4];
    std::vector<u16> m_check_data;
    std::vector<u16> m_check_mask;
    std::vector<u8> m_info;
};
