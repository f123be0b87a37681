// Programming one image block into one die, page by page, with the page data the scheme
// supplies: free pages skipped, each page restricted to the sockets that have data for it, the
// image checked for bad-block marks where the devices keep theirs, and the status of each page
// read while the next one is prepared.
#include <cstdio>
#include <cstring>

#include "algorithm/stdnand/StdNand.h"
#include "byteorder.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\StdNand";
constexpr u16 kLineImageMark = 2207;

constexpr u8 kCmdProgram = 0x80;
constexpr u8 kCmdProgramConfirm = 0x10;
constexpr u32 kConfirmSpin = 10;
constexpr u8 kAllSockets = 0xF;
constexpr u16 kFreeEntry = 0xFFFF;  // trailing-free-space table: no trailing free run known

enum class MarkVerdict { Unknown, Good, Bad };

// Bus word k of a spare area: on a 16-bit bus high byte first; on an 8-bit bus the byte, with
// the undriven high byte read as ones.
u16 SpareWord(const u8* spare, u32 k, bool wide) {
    return wide ? Be16Load(spare + 2 * k) : static_cast<u16>(0xFF00 | spare[k]);
}
}  // namespace

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, const u8** data) {
    if (mode == BadBlockMgr::DATA_MODE_IMAGE) return data[0] ? 0xFF : 0;
    u8 nulls = 0;
    for (u32 s = 0; s < 4; ++s)
        if (!data[s]) nulls = static_cast<u8>(nulls | (1u << s));
    if (nulls == kAllSockets) return 0;
    if (!nulls) return 0xFF;
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet());
    const u8 withData = static_cast<u8>(active & ~nulls);
    return withData == active ? 0xFF : withData;
}

// ---- Free pages ---------------------------------------------------------------------------------

bool StdNand::FreePageInfoHeld(u32 blk) const {
    return blk < m_ImageBlocks && m_pPageFreeStatus && m_pBlockLastFreeSpaceBgnPage;
}

bool StdNand::PageFreeGet(u32 blk, u32 page) const {
    const u32 bit = blk * m_PagesPerBlock + page;
    return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1u;
}

int StdNand::CheckPageFree(u8* data, u32 blk, u32 page, u16 words) {
    const u32 bytes = u32{words} * (m_DataWidth / 8);
    for (u32 k = 0; k < bytes; ++k)
        if (data[k] != 0xFF) return 1;
    const u32 bit = blk * m_PagesPerBlock + page;
    m_pPageFreeStatus[bit / 8] = static_cast<u8>(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
    return 1;
}

int StdNand::SkipPageAsFree(u32 blk, u32 page) {
    if (!FreePageInfoHeld(blk)) return 0;
    if (m_bSkipFreePages) return PageFreeGet(blk, page) ? 1 : 0;
    if (m_bSkipLastFreeSpace) return page >= m_pBlockLastFreeSpaceBgnPage[blk] ? 1 : 0;
    return 0;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 blk) {
    // The scan runs while a pass moves upwards through the image; a later pass (the next
    // device) starts below and reuses what the first one found.
    if (blk < m_LastScannedBlk) {
        ++m_LastScannedBlk;
        return 1;
    }
    m_LastScannedBlk = blk;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
    if (!FreePageInfoHeld(blk)) return 1;

    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_IMAGE;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, data, info);
        if (mode == BadBlockMgr::DATA_MODE_IMAGE && data[0]) CheckPageFree(data[0], blk, p, static_cast<u16>(words));
    }
    if (m_bSkipLastFreeSpace)
        for (u32 p = m_PagesPerBlock; p-- > 0 && PageFreeGet(blk, p);)
            m_pBlockLastFreeSpaceBgnPage[blk] = static_cast<u16>(p);
    return 1;
}

void StdNand::FreePagesReset() {
    m_LastScannedBlk = 0;
    if (m_pPageFreeStatus) std::memset(m_pPageFreeStatus, 0, (m_ImageBlocks * m_PagesPerBlock + 7) / 8);
    if (m_pBlockLastFreeSpaceBgnPage)
        for (u32 b = 0; b < m_ImageBlocks; ++b) m_pBlockLastFreeSpaceBgnPage[b] = kFreeEntry;
}

// ---- The image's own bad-block marks ------------------------------------------------------------

bool StdNand::IsBBMarkPage(u32 blk, u32 page) {
    const int n = GetBBMarkPages(static_cast<int>(blk));
    for (int i = 0; i < n; ++i)
        if (static_cast<u32>(GetRealBBMarkPage(static_cast<int>(blk), i)) == page) return true;
    return false;
}

u16* StdNand::ImageMarkPatternGet(u32 words) {
    if (m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
    if (m_DataWidth == 16 && words < 1024) return default_BBmark_16bitsmallpage;
    return nullptr;
}

void StdNand::CheckImageBadBlkmark(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 blk, u32 page,
                                   u16* pattern) {
    if (m_bImageMarkChecked || words <= m_MainWords) return;
    const bool wide = m_DataWidth != 8;
    const u32 bytesPerWord = m_DataWidth / 8;
    const u32 spareWords = words - m_MainWords;  // only what the page carries is examined
    const bool perSocket = mode == BadBlockMgr::DATA_MODE_PER_SOCKET;
    char line[160];

    for (u32 s = 0; s < 4; ++s) {
        // In image mode data[0] is the page of every socket.
        const u8* buf = perSocket ? data[s] : (s == 0 ? data[0] : nullptr);
        if (!buf) continue;
        const u8* spare = buf + m_MainWords * bytesPerWord;

        if (pattern) {
            MarkVerdict verdict = MarkVerdict::Unknown;
            bool orCodeMet = false;
            u32 i = 0;
            while (i < spareWords && pattern[i] != BBMARK_END && verdict == MarkVerdict::Unknown) {
                const u16 code = pattern[i];
                const u16 w = SpareWord(spare, i, wide);
                const u8 low = static_cast<u8>(w);
                const u8 high = wide ? static_cast<u8>(w >> 8) : low;
                ++i;
                switch (code) {
                case BBMARK_WORD_AND: if (w == 0xFFFF) verdict = MarkVerdict::Good; break;
                case BBMARK_WORD_OR: orCodeMet = true; if (w != 0xFFFF) verdict = MarkVerdict::Bad; break;
                case BBMARK_LOW_AND: if (low == 0xFF) verdict = MarkVerdict::Good; break;
                case BBMARK_LOW_OR: orCodeMet = true; if (low != 0xFF) verdict = MarkVerdict::Bad; break;
                case BBMARK_HIGH_AND: if (high == 0xFF) verdict = MarkVerdict::Good; break;
                case BBMARK_HIGH_OR: orCodeMet = true; if (high != 0xFF) verdict = MarkVerdict::Bad; break;
                default: break;
                }
            }
            if (verdict == MarkVerdict::Unknown && orCodeMet) verdict = MarkVerdict::Good;
            if (verdict == MarkVerdict::Good) continue;
            if (perSocket)
                std::snprintf(line, sizeof line,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(blk), static_cast<int>(page), static_cast<int>(s), static_cast<int>(i));
            else
                std::snprintf(line, sizeof line,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(blk), static_cast<int>(page), static_cast<int>(i));
            m_flashapi_p->EvtLogPost(line);
            SequencerBusRelease();
            m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, kLineImageMark, kFile, line);
        }

        bool marked = false;
        u32 adjusted = 0;
        if (!wide) {
            marked = m_BadBlkmarkOffset < spareWords && spare[m_BadBlkmarkOffset] != 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            adjusted = 2u * m_BadBlkmarkOffset + (m_flashapi_p->HostFlagGet(HOST_FLAG_BYTE_ORDER) ? 1 : 0);
            marked = adjusted < 2 * spareWords && spare[adjusted] != 0xFF;
        } else {
            marked = m_BadBlkmarkOffset < spareWords &&
                     static_cast<u16>(SpareWord(spare, m_BadBlkmarkOffset, true) | m_BBMarkCompMask) != 0xFFFF;
        }
        if (!marked) continue;
        std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                      static_cast<int>(blk), static_cast<int>(page));
        m_flashapi_p->EvtLogPost(line);
        std::snprintf(line, sizeof line,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      static_cast<int>(m_DataWidth), m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                      static_cast<int>(m_BadBlkmarkOffset));
        m_flashapi_p->EvtLogPost(line);
        SequencerBusRelease();
        m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, kLineImageMark, kFile, line);
    }
}

// ---- Page transfer and status -------------------------------------------------------------------

void StdNand::PageProgramSet(u8** data, u32 words) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const bool wide = m_DataWidth != 8;
    for (u32 w = 0; w < words; ++w) {
        for (u32 s = 0; s < 4; ++s) {
            // A socket without data is set aside for the page; its buffer is never read.
            const u16 v = !data[s] ? 0xFFFF : wide ? Be16Load(data[s] + 2 * w) : data[s][w];
            HwWrite16(api.m_REG_SKT_OUT[s], v);
        }
        const u16 outEn = HwRead16(api.m_REG_SKT_OUT_EN);
        HwWrite16(api.m_REG_SKT_OUT_EN, 0xFFFF);
        HwWrite16(api.m_GangSktPort, 0);
        HwWrite16(api.m_REG_SKT_OUT_EN, outEn);
        for (u32 s = 0; s < 4; ++s) HwWrite16(api.m_REG_SKT_OUT[s], 0);
    }
}

void StdNand::PageDataWrite(const ProgPage& pg) {
    if (pg.mode == BadBlockMgr::DATA_MODE_IMAGE)
        PageProgramGang(pg.data[0], pg.words);
    else
        PageProgramSet(const_cast<u8**>(pg.data), pg.words);
}

void StdNand::ProgConfirm(u32 blk, u32 page) {
    CommandCycle(kCmdProgramConfirm);
    HwSpin(kConfirmSpin);
    m_ProgPending = ProgPending{true, blk, page};
}

int StdNand::ProgPendingCheck() {
    if (!m_ProgPending.held) return RES_OK;
    return ProgResultGet(m_ProgPending.blk, m_ProgPending.page + 1, false);
}

int StdNand::ProgResultGet(u32 blk, u32 page, bool bySequencer) {
    u8 failed = 0;
    u8 differing = 0;
    NANDHardwareAPI::SM_COMPARE_RESULT compare{0, 0};
    if (bySequencer) {
        CmpDataSet(static_cast<u16>(m_ReadyBitMask | 0x80));
        const u8 result = m_nand_api_p->SM_ProgData_GetResult(&compare);
        // Bits 4-7 only tell which of the failed sockets timed out.
        failed = static_cast<u8>(result & kAllSockets);
        // Sockets whose interleaved verify read back other data fail as a verify would fail
        // them, not as a program failure.
        if (m_SmPage.pending) differing = static_cast<u8>(failed & compare.mismatch);
        m_SmPage.pending = false;
        failed = static_cast<u8>(failed & ~differing);
    } else {
        if (m_uSdelayBusyPoll) HwSpin(m_uSdelayBusyPoll * 10);
        failed = ProgStatusPoll();
    }
    if (failed) {
        dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
        const u16 expected = HwRead16(m_nand_api_p->m_CmpDataReg);
        if (!MisCompare(PROGRAM, failed, DeviceAddrCompute(blk, page), expected)) return RES_PROGRAM_FAIL;
    }
    if (differing && SmCompareJudge(differing, compare.bitErrors)) return RES_PROGRAM_FAIL;
    return RES_OK;
}

int StdNand::GetProgResult(u32 blk, u32*, u32 page) { return ProgResultGet(blk, page, m_bSMProgramActive); }

// ---- The block routines -------------------------------------------------------------------------

bool StdNand::ProgPagePrepare(ImagePageInfo& info, u32 blk, u32 page, ProgPage& pg) {
    if (SkipPageAsFree(blk, page)) return false;
    pg.words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, page);
    pg.mode = BadBlockMgr::DATA_MODE_IMAGE;
    for (u8*& d : pg.data) d = nullptr;
    m_bb_mgr_p->PageDataGet(blk, page, pg.mode, pg.data, info);
    const u8* view[4] = {pg.data[0], pg.data[1], pg.data[2], pg.data[3]};
    pg.sockets = static_cast<u8>(CheckDutlife(pg.mode, view) & kAllSockets);
    if (!pg.sockets) return false;
    if (m_bCheckBBMarkInDataFile && !m_bImageMarkChecked && IsBBMarkPage(blk, page))
        CheckImageBadBlkmark(pg.words, pg.data, pg.mode, blk, page, ImageMarkPatternGet(pg.words));
    return true;
}

u16 StdNand::ProgSocketsNarrow(const ProgPage& pg) { return pg.sockets == kAllSockets ? 0 : SocketsNarrow(pg.sockets); }

u16 StdNand::SocketsNarrow(u8 sockets) {
    // Put back afterwards is the set as it was, not every socket: one set aside for the whole
    // block (no physical block there, another die) stays off the bus.
    const u16 before = LM_Phapi::ActiveDUTMaskGet();
    SetDutsState(sockets);
    return before;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    CheckBlockFreePages(info, blk);
    const u32 pollMax = m_parms_p->progPollMax;
    int r = RES_OK;
    for (u32 p = 0; p < m_PagesPerBlock && r == RES_OK; ++p) {
        ProgPage pg;
        if (!ProgPagePrepare(info, blk, p, pg)) continue;
        // The previous page's status is read while every socket that programmed it is still on
        // the bus, before the set is narrowed for this page.
        r = GetProgResult(blk, dieBlk, p);
        if (r != RES_OK) break;
        const u16 restore = ProgSocketsNarrow(pg);
        if (BlkAddSet(kCmdProgram, false, blk, dieBlk, p, pollMax, false)) {
            r = RES_ADDR_TIMEOUT;
        } else {
            PageDataWrite(pg);
            ProgConfirm(blk, p);
            if (m_parms_p->busFlags & BUS_PROG_STATUS_EVERY_PAGE) r = GetProgResult(blk, dieBlk, p);
        }
        if (restore) SetDutsState(restore);
    }
    return r;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_ResetSwitchMask();
    api.SM_SetSwitchMask();
    CheckBlockFreePages(info, blk);
    const u32 pollMax = m_parms_p->progPollMax;
    // What the interleaved verify compares the processor's verify leaves out under on-chip ECC.
    const bool ecc = m_bVerifyAfterProg && QueryExpOnChipECCState(static_cast<int>(blk)) != 0;
    bool half = false;
    int r = RES_OK;
    u32 p = 0;
    for (; p < m_PagesPerBlock && r == RES_OK; ++p) {
        ProgPage pg;
        if (!ProgPagePrepare(info, blk, p, pg)) continue;
        u32 rows[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlk, p, rows);
        api.SM_SetNandAddr(rows, half);
        const bool image = pg.mode == BadBlockMgr::DATA_MODE_IMAGE;
        if (image) api.CopyData2BRAM(pg.data[0], half, pg.words * (m_DataWidth / 8));
        r = GetProgResult(blk, dieBlk, p);
        if (r != RES_OK) break;
        const u16 restore = ProgSocketsNarrow(pg);
        if (image) {
            if (m_bVerifyAfterProg) SmPageNote(pg, blk, p, dieBlk, half, ecc, pg.words);
            api.SM_DataWriteBuff8(pg.words, half);
        } else {
            api.SM_ResetSwitchMask();
            if (!BlkAddSet(kCmdProgram, false, blk, dieBlk, p, pollMax, false)) {
                PageProgramSet(pg.data, pg.words);
                ProgConfirm(blk, p);
                // The sequencer knows nothing of this page: its status is read now, while the
                // sockets that programmed it are the ones on the bus.
                r = ProgResultGet(blk, p, false);
            }
            CmpMaskSet(m_DefaultCompMask);
            api.SM_SetSwitchMask();
        }
        half = !half;
        if (restore) SetDutsState(restore);
    }
    if (r != RES_OK) return r;
    return GetProgResult(blk, dieBlk, p);
}
