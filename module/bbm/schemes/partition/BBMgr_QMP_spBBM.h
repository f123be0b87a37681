// "QMP with Special BB Mark": "Qualcomm Multiple Partition style" for re-programming devices whose
// bad blocks are marked in the main area: with "bad block detection" on, a block is bad on a
// socket when a configured run of main-area bytes ("BBM location in Main Area", "BBM bytes in
// Main Area") of configured pages ("BBM location Page within Block", "BBM location Pages") reads
// other than all ones. Defaults: word 0 of pages 0 and 1.
#pragma once
#include <vector>

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    template <class... Args>
    explicit BBMgr_QMP_spBBM(Args... args) : BBMgr_QualcommMPF(args...) {
        Trace("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int i, int blk, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int i, int blk, u16* result) override;
    int BB_MarkGetNumPages(int blk) override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    ~BBMgr_QMP_spBBM() override;

protected:
    std::vector<u8> m_BBTable;  // bit i of entry b: block b is bad on socket index i
    u16 m_first_page = 0;
    u16 m_pages = 2;
    u16 m_position = 0;    // bus words into the main area
    u16 m_byte_count = 0;  // bytes compared from the position on

private:
    static void Trace(const char* text);
    // 553 for a bus of neither 8 nor 16 bits.
    void WidthCheck() const;
};
