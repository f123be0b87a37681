// Comparing the devices with an image window. The standard path reads every page through the
// comparator (counting bit errors in software for pages with one buffer per socket); the
// sequencer path lets the FPGA compare a page while the next one is prepared. A socket may
// differ from its data by up to "Error bits allowed in one page" bits per page before it fails.
#include <algorithm>
#include <cstdio>

#include "algorithm/stdnand/StdNand.h"
#include "byteorder.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
constexpr u32 kSockets = 4;
constexpr u8 kAllSockets = 0xF;
// REG_NAND_MODE: every socket is compared with its own REG_SKT_OUTi instead of the compare-data
// register.
constexpr u16 kNandModeOwnExpected = 0x0008;
// Counting form of the comparator's info word: bit errors in bits 24-31, position below.
constexpr u32 kInfoCountShift = 24;
constexpr u32 kInfoIndexMask = 0x00FFFFFFu;
constexpr char kVerifyAfterProgName[] = "Verify After Programming";
constexpr char kHardwareEccName[] = "Hardware ECC";
// The sequencer's bit-error count of a socket: 4 bits, saturating.
constexpr u32 kCountMax = 0xF;

u32 BitsSet(u32 v) { return static_cast<u32>(__builtin_popcount(v)); }
}  // namespace

u8 StdNand::SmResultSockets(u16 result) { return static_cast<u8>((result | (result >> 4)) & kAllSockets); }

u8 StdNand::QueryExpOnChipECCState(int blk) {
    u32 v = 0;
    const u8 all = (m_flashapi_p->SFValueGet(kHardwareEccName, &v) && v == 1) ? kAllSockets : 0;
    return static_cast<u8>(all | m_bb_mgr_p->QueryExpOnChipECCState(blk));
}

u32 StdNand::VerifyRangeEnd(const ImagePageInfo& info) {
    const u32* job = m_flashapi_p->JobInfoGet();
    const bool verifyRead = job && job[0] == JOB_OP_VERIFY_READ;
    return BlockRangeEnd(info, verifyRead ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
}

int StdNand::Verify(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    int r = SequencerPathChosen() ? Verify_SM(info) : Verify_Std(info);
    if (r == RES_OK && m_otp_info_p) r = VerifyOTP(info);
    if (r == RES_OK && ResetDevice()) r = RES_VERIFY_FAIL;
    return r;
}

int StdNand::Verify_Std(ImagePageInfo& info) {
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(info.startBlk),
              static_cast<int>(info.startBlk + info.numBlks - 1));
    const u32 end = VerifyRangeEnd(info);
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    int r = BlockPass(info, end, m_HostBlkOffset, &StdNand::VerifyBlock_Std, RES_VERIFY_FAIL);
    if (ResetDevice()) r = RES_VERIFY_FAIL;
    return r;
}

int StdNand::Verify_SM(ImagePageInfo& info) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const u32 end = VerifyRangeEnd(info);
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(info.startBlk), static_cast<int>(end - 1));
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (end <= info.startBlk) return RES_OK;

    // With "Verify After Programming" in a program-and-verify job the sequencer compared every
    // page it programmed itself; the pages the processor programmed (one buffer per socket) it
    // never saw, so those are still verified here.
    const u32* job = m_flashapi_p->JobInfoGet();
    m_bVerifyUncoveredOnly = m_bVerifyAfterProg && job && job[0] == JOB_OP_PROGRAM_VERIFY;
    if (m_bVerifyUncoveredOnly) dbgprintf("%s - Skip separate Verify\n", kVerifyAfterProgName);
    // Ends with the pass, also when a host error unwinds it: no other verify leaves pages out.
    struct UncoveredOnlyEnd {
        bool& flag;
        ~UncoveredOnlyEnd() { flag = false; }
    } uncoveredOnlyEnd{m_bVerifyUncoveredOnly};

    int r = RES_OK;
    if (ResetDevice()) r = RES_VERIFY_FAIL;
    if (m_flashapi_p->SysEventChk()) r = RES_ABORT;
    api.PinSet(m_pinCE, PIN_LOW);
    api.SM_Clear();
    api.SM_SetSwitchMask();
    CmpMaskSet(m_DefaultCompMask);
    m_SmPage.pending = false;

    if (r == RES_OK) r = BlockPass(info, end, 0, &StdNand::VerifyBlock_SM, RES_VERIFY_FAIL);

    api.SM_ResetSwitchMask();
    if (ResetDevice()) return RES_VERIFY_FAIL;
    return r;
}

bool StdNand::VerifyPagePrepare(ImagePageInfo& info, u32 blk, u32 page, ProgPage& pg) {
    pg.words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, page);
    pg.mode = BadBlockMgr::DATA_MODE_IMAGE;
    for (u8*& d : pg.data) d = nullptr;
    m_bb_mgr_p->PageDataGet(blk, page, pg.mode, pg.data, info);
    // The interleaved verify saw only the pages the sequencer programmed.
    if (m_bVerifyUncoveredOnly && pg.mode == BadBlockMgr::DATA_MODE_IMAGE && !SkipPageAsFree(blk, page)) return false;
    const u8* view[4] = {pg.data[0], pg.data[1], pg.data[2], pg.data[3]};
    pg.sockets = static_cast<u8>(CheckDutlife(pg.mode, view) & kAllSockets);
    return pg.sockets != 0;
}

int StdNand::PageVerifyAddressed(u32 blk, u32* dieBlk, u32 page, ProgPage& pg, bool ecc) {
    const bool maskIrq = (m_parms_p->algFlags & ALG_VERIFY_IRQ_MASKED) != 0;
    if (PageReadAddress(blk, dieBlk, page, maskIrq)) return RES_ADDR_TIMEOUT;
    // Under on-chip ECC only the main area is compared, whether or not the page carries a spare.
    const u32 words = ecc ? std::min(pg.words, m_MainWords) : pg.words;
    if (pg.mode == BadBlockMgr::DATA_MODE_IMAGE) return PageVerifyGang(blk, page, pg.data[0], words);
    return PageVerifySet(blk, page, pg.data, words);
}

int StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    const bool ecc = QueryExpOnChipECCState(static_cast<int>(blk)) != 0;
    int r = RES_OK;
    for (u32 p = 0; p < m_PagesPerBlock && r == RES_OK; ++p) {
        ProgPage pg;
        if (!VerifyPagePrepare(info, blk, p, pg)) continue;
        const u16 restore = ProgSocketsNarrow(pg);
        r = PageVerifyAddressed(blk, dieBlk, p, pg, ecc);
        if (restore) SetDutsState(restore);
    }
    if ((m_parms_p->resetFlags & RST_AFTER_VERIFY_BLOCK) && ResetDie()) r = RES_VERIFY_FAIL;
    return r;
}

int StdNand::PageVerifyGang(u32 blk, u32 page, u8* data, u32 words) {
    NANDHardwareAPI& api = *m_nand_api_p;
    CmpMaskSet(m_DefaultCompMask);
    u32 info[kSockets] = {0, 0, 0, 0};
    const int allowed = static_cast<int>(m_ErrorBitsAllowed);
    u16 f = 0;
    if (m_DataWidth == 8)
        f = allowed ? api.DataCompareBuff8(data, words, allowed, info) : api.DataCompareBuff8(data, words);
    else
        f = allowed ? api.DataCompareBuff16(data, words, allowed, info) : api.DataCompareBuff16(data, words);
    const u8 failed = static_cast<u8>(f & kAllSockets);
    if (!failed) return RES_OK;

    const u16 expected = HwRead16(api.m_CmpDataReg);
    const int r = MisCompare(VERIFY, failed, DeviceAddrCompute(blk, page), expected) ? RES_OK : RES_VERIFY_FAIL;
    if (allowed) {
        char line[128];
        for (u32 i = 0; i < kSockets; ++i) {
            if (!(failed & (1u << i))) continue;
            std::snprintf(line, sizeof line,
                          "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n",
                          static_cast<int>(i), static_cast<int>(info[i] >> kInfoCountShift),
                          static_cast<int>(info[i] & kInfoIndexMask), static_cast<int>(blk), static_cast<int>(page));
            m_flashapi_p->EvtLogPost(line);
        }
    }
    return r;
}

int StdNand::PageVerifySet(u32 blk, u32 page, u8** data, u32 words) {
    NANDHardwareAPI& api = *m_nand_api_p;
    CmpMaskSet(m_DefaultCompMask);
    const bool wide = m_DataWidth != 8;
    const u16 counted = wide ? 0xFFFF : 0x00FF;
    const u32 allowed = m_ErrorBitsAllowed;
    u32 errors[kSockets] = {0, 0, 0, 0};
    u8 reported = 0;
    char line[128];

    for (u32 w = 0; w < words; ++w) {
        u16 expected[kSockets];
        for (u32 s = 0; s < kSockets; ++s) {
            // A socket without data is off the bus for the page; its buffer is never read.
            expected[s] = !data[s] ? counted : wide ? Be16Load(data[s] + 2 * w) : data[s][w];
            HwWrite16(api.m_REG_SKT_OUT[s], expected[s]);
        }
        const u16 mode = HwRead16(api.m_REG_NAND_MODE);
        HwWrite16(api.m_REG_NAND_MODE, static_cast<u16>(mode | kNandModeOwnExpected));
        const u16 m = static_cast<u16>(FlagRead() & kAllSockets);
        HwWrite16(api.m_REG_NAND_MODE, mode);
        for (u32 s = 0; s < kSockets; ++s) HwWrite16(api.m_REG_SKT_OUT[s], 0);
        if (!m) continue;

        u8 over = 0;
        for (u32 s = 0; s < kSockets; ++s) {
            const u32 bit = 1u << s;
            if ((m & bit) && errors[s] <= allowed)
                errors[s] += BitsSet((expected[s] ^ HwRead16(m_DutInReg_p[s])) & counted);
            // A socket is reported once per page, where it passed the allowance.
            if (errors[s] > allowed && !(reported & bit)) over = static_cast<u8>(over | bit);
        }
        if (!over) continue;
        reported = static_cast<u8>(reported | over);
        if (allowed) {
            for (u32 s = 0; s < kSockets; ++s) {
                if (!(over & (1u << s))) continue;
                std::snprintf(line, sizeof line,
                              "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n",
                              static_cast<int>(s), static_cast<int>(errors[s]), static_cast<int>(w),
                              static_cast<int>(blk), static_cast<int>(page));
                m_flashapi_p->EvtLogPost(line);
            }
        }
        if (!MisCompare(VERIFY, over, DeviceAddrCompute(blk, page) + w, 0)) return RES_VERIFY_FAIL;
    }
    return RES_OK;
}

u16 StdNand::ProcessVerifyBitFail(u32 blk, u32 page, u16 result) {
    return BitFailJudge(blk, page, result, HwRead32(m_nand_api_p->SM_BITERR_REG));
}

u16 StdNand::BitFailJudge(u32 blk, u32 page, u16 result, u32 counts) {
    if (!counts) return result;
    char line[96];
    for (u32 i = 0; i < kSockets; ++i) {
        const u16 bit = static_cast<u16>(1u << i);
        // A socket that timed out has no count worth forgiving.
        if (!(result & bit) || (result & (bit << 4))) continue;
        const u32 n = (counts >> (4 * i)) & kCountMax;
        if (n > m_ErrorBitsAllowed) {
            std::snprintf(line, sizeof line, "Verify blk %d page %d - fail Skt%d (%d bit-errors)",
                          static_cast<int>(blk), static_cast<int>(page), static_cast<int>(kSockets - i),
                          static_cast<int>(n));
            m_flashapi_p->EvtLogPost(line);
        } else {
            result = static_cast<u16>(result & ~bit);
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", static_cast<int>(blk),
                      static_cast<int>(page), static_cast<int>(kSockets - i), static_cast<int>(n));
        }
    }
    return static_cast<u16>(result & 0xFFFF);
}

void StdNand::SmPageNote(const ProgPage& pg, u32 blk, u32 page, const u32* dieBlk, bool half, bool ecc,
                         u32 transferWords) {
    SmPage& t = m_SmPage;
    t.pending = true;
    t.blk = blk;
    t.page = page;
    for (u32 s = 0; s < kSockets; ++s) t.dieBlk[s] = dieBlk[s];
    t.half = half;
    t.words = pg.words;
    t.compared = ecc ? std::min(pg.words, m_MainWords) : pg.words;
    t.spareCompared = transferWords > t.compared;
    const u8* d = pg.data[0];
    const u32 last = t.compared ? t.compared - 1 : 0;
    t.lastWord = m_DataWidth == 8 ? d[last] : Be16Load(d + 2 * last);
}

int StdNand::SmCompareJudge(u16 result, u32 counts) {
    const SmPage& t = m_SmPage;
    // Sockets whose data differed, not those that timed out.
    const u8 differing = static_cast<u8>(result & kAllSockets & ~(result >> 4));
    u8 recompare = 0;
    for (u32 i = 0; i < kSockets; ++i) {
        const u32 n = (counts >> (4 * i)) & kCountMax;
        // A saturated count means 15 or more: it fails a socket only against a smaller allowance.
        const bool undecided = t.spareCompared || (counts && n == kCountMax && m_ErrorBitsAllowed >= kCountMax);
        if ((differing & (1u << i)) && undecided) recompare = static_cast<u8>(recompare | (1u << i));
    }
    const u16 judged = static_cast<u16>(result & ~recompare);
    const u8 failed = judged ? SmResultSockets(BitFailJudge(t.blk, t.page, judged, counts)) : 0;
    if (failed) {
        dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(t.blk), static_cast<int>(t.page));
        if (!MisCompare(VERIFY, failed, DeviceAddrCompute(t.blk, t.page), t.lastWord)) return RES_VERIFY_FAIL;
    }
    const u8 left = static_cast<u8>(recompare & LM_Phapi::ActiveDUTMaskGet());
    return left ? SmPageRecompare(left) : RES_OK;
}

int StdNand::SmPageRecompare(u8 sockets) {
    NANDHardwareAPI& api = *m_nand_api_p;
    SmPage& t = m_SmPage;
    const u32 bytes = t.words * (m_DataWidth / 8);
    m_SmRecompareBuf.resize(bytes);
    api.CopyBRAM2Data(m_SmRecompareBuf.data(), t.half, bytes);
    api.SM_ResetSwitchMask();
    const u16 restore = SocketsNarrow(sockets);
    const bool maskIrq = (m_parms_p->algFlags & ALG_VERIFY_IRQ_MASKED) != 0;
    int r = RES_VERIFY_FAIL;
    if (!PageReadAddress(t.blk, t.dieBlk, t.page, maskIrq))
        r = PageVerifyGang(t.blk, t.page, m_SmRecompareBuf.data(), t.compared);
    if (restore) SetDutsState(restore);
    CmpMaskSet(m_DefaultCompMask);
    api.SM_SetSwitchMask();
    return r;
}

int StdNand::SmVerifyCollect() {
    // Only a compare not collected yet: the result registers keep the last one until the next
    // start, and reading them again would fail its sockets a second time.
    if (!m_SmPage.pending) return RES_OK;
    m_SmPage.pending = false;
    const u8 v = m_nand_api_p->SM_VerData_GetResult();
    if (!v) return RES_OK;
    return SmCompareJudge(v, HwRead32(m_nand_api_p->SM_BITERR_REG));
}

int StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const bool ecc = QueryExpOnChipECCState(static_cast<int>(blk)) != 0;
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    api.SM_ResetSwitchMask();
    api.SM_SetSwitchMask();
    bool half = false;
    int r = RES_OK;
    for (u32 p = 0; p < pages && r == RES_OK; ++p) {
        ProgPage pg;
        if (!VerifyPagePrepare(info, blk, p, pg)) continue;
        const u16 restore = ProgSocketsNarrow(pg);
        u32 rows[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlk, p, rows);
        api.SM_SetNandAddr(rows, half);
        const bool image = pg.mode == BadBlockMgr::DATA_MODE_IMAGE;
        if (image) api.CopyData2BRAM(pg.data[0], half, pg.words * (m_DataWidth / 8));
        // The previous page's result, reported under that page.
        r = SmVerifyCollect();
        if (r == RES_OK) {
            if (image) {
                const u32 words = ecc ? std::min(pg.words, m_MainWords) : pg.words;
                SmPageNote(pg, blk, p, dieBlk, half, ecc, words);
                api.SM_DataCompareBuff8(words, half, true);
            } else {
                api.SM_ResetSwitchMask();
                r = PageVerifyAddressed(blk, dieBlk, p, pg, ecc);
                CmpMaskSet(m_DefaultCompMask);
                api.SM_SetSwitchMask();
            }
        }
        half = !half;
        if (restore) SetDutsState(restore);
    }
    const int last = SmVerifyCollect();
    return r != RES_OK ? r : last;
}
