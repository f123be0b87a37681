// The bad-block scan: reads every block's bad-block marks in all active sockets at once and
// records per block in which sockets it is bad. A scheme may ask for its own page-check or
// table scan instead (on devices that were programmed before); the default mark scan is the
// fallback when the scheme cannot tell.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
// Builds the per-block bad map, one bit per socket, by reading marks from all sockets in parallel
// through a hardware comparator. BadBlockMemUpdate drives it: it resets the devices, runs the
// table or page-check scan if the scheme wants one, and falls back to DefaultScan when that yields
// no valid map. The comparator's data and mask registers are shared state: they must be set before
// FlagRead, which clocks one word and returns a flag for each socket that differs. The findings
// counter passes from the page-check scan into the default scan.
const char kFile[] = "..\\StdNand";

// The number of mark pages when the device table names them (a count of its mark-page bits);
// worked out once per module run, -1 until then.
int s_markPagesNamed = -1;

constexpr u16 kErased = 0xFFFF;
// The host addresses KSAlgorithm keeps for the comparator.
constexpr unsigned kHostAddrCmpData = 6;
constexpr unsigned kHostAddrCmpMask = 7;

// What reading one mark page came to.
constexpr int kMarkReadDone = 0;
constexpr int kMarkReadNoSocketLeft = 1;  // a busy time-out left no socket
constexpr int kMarkReadResetFailed = 2;   // the reset before the read left no socket
// The default scan ended before its last block; the final reset is left out.
constexpr int kScanEnded = 2;

// The comparator's ignore mask of a mark-table code: the byte that is not compared.
u16 MarkCodeIgnoreMask(u16 code) {
    switch (code) {
    case BBMARK_LOW_AND:
    case BBMARK_LOW_OR: return 0xFF00;
    case BBMARK_HIGH_AND:
    case BBMARK_HIGH_OR: return 0x00FF;
    // Other codes compare the whole word. BBMARK_LOW_AND, for example, gives 0xFF00, so the high
    // byte is ignored.
    default: return 0x0000;
    }
}

// Relies on the compare codes being one unbroken range from BBMARK_WORD_AND to BBMARK_HIGH_OR.
// Within it, MarkTableCompare takes odd codes as AND and even ones as OR.
bool IsCompareCode(u16 code) { return code >= BBMARK_WORD_AND && code <= BBMARK_HIGH_OR; }
}  // namespace

// ---- Comparator and bus cycles -----------------------------------------------------------------

void StdNand::CmpDataSet(u16 value) { HwWrite16(m_hostAddr[kHostAddrCmpData], value); }
void StdNand::CmpMaskSet(u16 ignore) { HwWrite16(m_hostAddr[kHostAddrCmpMask], ignore); }
u16 StdNand::CmpMaskGet() { return HwRead16(m_hostAddr[kHostAddrCmpMask]); }
u16 StdNand::FlagRead() { return HwRead16(m_nand_api_p->m_GangSktPort); }

// Latches one address byte into the sockets on the gang port. ALE must be high during the write
// and low again before data cycles.
void StdNand::CommonAddrCycle(u8 a) {
    m_nand_api_p->SetALE(true);
    HwWrite16(m_nand_api_p->m_GangSktPort, a);
    m_nand_api_p->SetALE(false);
}

// ---- Mark pages and the bad-block info array ------------------------------------------------

int StdNand::GetBBMarkPages(int) {
    const u32 bits = m_parms_p->algFlags & (ALG_MARK_LAST_PAGE | ALG_MARK_SECOND_LAST_PAGE | ALG_MARK_FIRST_PAGE);
    // Without mark-page bits two pages are checked, and GetRealBBMarkPage then passes indexes 0
    // and 1 through as pages 0 and 1.
    if (bits == 0) return 2;
    if (s_markPagesNamed < 0) {
        s_markPagesNamed = 0;
        // b &= b - 1 clears the lowest set bit, so the loop runs once per bit: 101b becomes 100b,
        // then 0, which counts 2.
        for (u32 b = bits; b; b &= b - 1) ++s_markPagesNamed;
    }
    return s_markPagesNamed;
}

// Turns a mark index into a page number. With all three bits set and 64 pages per block, indexes
// 0, 1 and 2 give pages 0, 62 and 63. The second-last test accepts whatever index reaches it, so
// it has to follow the first-page and last-page tests.
int StdNand::GetRealBBMarkPage(int blk, int i) {
    const u32 flags = m_parms_p->algFlags;
    if (!(flags & (ALG_MARK_LAST_PAGE | ALG_MARK_SECOND_LAST_PAGE | ALG_MARK_FIRST_PAGE))) return i;
    if ((flags & ALG_MARK_FIRST_PAGE) && i == 0) return 0;
    if ((flags & ALG_MARK_LAST_PAGE) && i == GetBBMarkPages(blk) - 1) return static_cast<int>(m_PagesPerBlock) - 1;
    if (flags & ALG_MARK_SECOND_LAST_PAGE) return static_cast<int>(m_PagesPerBlock) - 2;
    return i;
}

bool StdNand::IsBlockBad(u32 socket, u32 blk) {
    // A block number past the device is reported and answered as not bad, which keeps the array
    // access below in range.
    if (blk >= m_DevBlocks) {
        ExcErrorMsg(ERR_ASSERT, 102, kFile, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    return socket < BadBlockMgr::kSockets && ((m_PrimaryBadBlockInfo_p[blk] >> socket) & 1) != 0;
}

void StdNand::AddNewBadBlocksToTable(u8* info) {
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) {
        if (!(active & (1u << s)) || !m_NewBadList_p[s]) continue;
        for (int k = 0; k < m_NewBadCount_p[s]; ++k) {
            const u32 b = m_NewBadList_p[s][k];
            // OR keeps the marks already in info and makes a block listed twice harmless. List
            // entries outside the device are dropped.
            if (b < m_DevBlocks) info[b] |= static_cast<u8>(1u << s);
        }
    }
}

// ---- Mark compare ---------------------------------------------------------------------------

u16 StdNand::SpecialBBmarkCompare(u16* table) { return MarkTableCompare(table, m_SpareWords); }

// A table longer than the page has words from the column (the standard 64-entry table on 32
// spare words) is walked only as far as the page goes: there is nothing past its end to read.
u16 StdNand::MarkTableCompare(const u16* table, u32 words) {
    const u16 kept = CmpMaskGet();
    bool invert = false;
    u32 flagType = 0;
    // Normally a difference from the erased value means a mark. With a special flag value the
    // comparator holds that value instead, so a match means a mark and the flags must be inverted.
    if (m_flashapi_p->SFValueGet("Bad Block Flag Type", &flagType) && flagType) {
        u32 flag = 0;
        if (!m_flashapi_p->SFValueGet("Special BB flag", &flag))
            m_flashapi_p->ErrorThrow(ERR_ALGO_INTERNAL, 128, kFile, "Cannot find Special BB mark");
        CmpDataSet(static_cast<u16>(flag));
        invert = true;
    }
    // One word of the mark area under a compare code: its per-socket flags, or with a special
    // flag value the sockets whose word equals it.
    auto compareWord = [&](u16 code) -> u16 {
        CmpMaskSet(MarkCodeIgnoreMask(code));
        const u16 f = FlagRead();
        // Flags of 0101b, meaning sockets 0 and 2 differ from the special value, become 1010b:
        // sockets 1 and 3 carry the mark.
        return invert ? static_cast<u16>(~f & 0xF) : f;
    };

    u32 k = 0;
    // Table entries and bus words advance together. Words before the first compare code must still
    // be clocked out, or the later codes would be applied to the wrong columns.
    while (k < words && !IsCompareCode(table[k]) && table[k] != BBMARK_END) {
        (void)FlagRead();  // a word that carries no mark
        ++k;
    }
    const bool marked = k < words && IsCompareCode(table[k]);
    u16 result = marked ? compareWord(table[k]) : 0;
    if (!marked || ((table[k] & 1) && result == 0)) {
        // An AND word that matches decides already; so does a table without any mark word.
        CmpMaskSet(kept);
        return 0;
    }
    // Folds the remaining words into the result from left to right, without precedence between AND
    // and OR. The k + 1 test stops the walk at the page end when the table has no end code before
    // it.
    while (table[k] != BBMARK_END && k + 1 < words) {
        const u16 code = table[++k];
        if (IsCompareCode(code)) {
            const u16 v = compareWord(code);
            // With sockets 0 and 1 marked so far (0011b) and 0110b from this word, an AND code
            // leaves 0010b and an OR code gives 0111b.
            result = (code & 1) ? static_cast<u16>(result & v) : static_cast<u16>(result | v);
        } else {
            (void)FlagRead();
        }
        // After inversion a socket that reports no difference counts as marked, so the bits of
        // sockets the host has inactive are taken out.
        if (invert) result &= HostActiveSockets();
        // An AND that empties the result settles the answer, and OR codes further on are not read.
        if ((code & 1) && result == 0) break;
    }
    CmpMaskSet(kept);
    // The special flag value may still be in the compare register, so the erased pattern is put
    // back for the next compare.
    CmpDataSet(kErased);
    return result;
}

// Bit i stands for socket index i, while the host is asked with the number SocketNumChange makes
// of i + 1. Using i directly would ask about the wrong socket.
u16 StdNand::HostActiveSockets() {
    u16 mask = 0;
    for (u32 i = 0; i < BadBlockMgr::kSockets; ++i)
        if (m_flashapi_p->SktActiveChk(static_cast<u16>(BadBlockMgr::SocketNumChange(i + 1))) == 1)
            mask |= static_cast<u16>(1u << i);
    return mask;
}

// ---- Pieces of the scan ---------------------------------------------------------------------

int StdNand::ScanIdCheck(u32 blk) {
    // Returns 0 to carry on and 1 to stop the scan. A mismatch alone does not stop it: MisCompare
    // decides, and a nonzero answer lets the scan continue.
    if (m_bSafetyIDCheckOff) return 0;
    IdCommandSend();
    CmpMaskSet(m_DefaultCompMask);
    u16 expected = 0;
    const u8 flags = IdBytesCompare(&expected);
    if (!flags) return 0;
    char prefix[80];
    std::snprintf(prefix, sizeof prefix, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%u on socket(s): ", blk);
    SocketListPost(prefix, flags);
    return MisCompare(ID_CHECK, flags, 0, expected) == 0 ? 1 : 0;
}

// Loads one page for the style scans and returns 1 on a time-out. The table argument affects just
// the wording of the debug text. Small-page devices finish in the single BlkAddSet call, while the
// others need the confirm command and a wait of their own.
int StdNand::StylePageRead(u32 blk, u32* dieBlk, u32 page, bool table) {
    const bool largePage = (m_parms_p->busFlags & (BUS_LARGE_PAGE_READ | BUS_READ_CONFIRM_TWICE)) != 0;
    if (!largePage) {
        if (BlkAddSet(0x00, true, blk, dieBlk, page, m_read_timeout, false) == 0) return 0;
        dbgprintf(table ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n"
                        : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
        return 1;
    }
    if (BlkAddSet(0x00, false, blk, dieBlk, page, m_read_timeout, false) != 0) {
        dbgprintf(table ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n"
                        : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
        return 1;
    }
    CommandCycle(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(DeviceAddrCompute(blk, page)), true) != 0) {
        dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
        return 1;
    }
    // 00h selects data output again after the wait, so that the following reads deliver page
    // words.
    CommandCycle(0x00);
    HwSpin(10);
    return 0;
}

// The buffer holds one full page of words and belongs to the caller, which returns it through
// MemFree. A failed allocation is raised as a host error.
u16* StdNand::ScanWordsAlloc(const char* failText) {
    u16* p = static_cast<u16*>(m_flashapi_p->MemAlloc(m_PageWords * sizeof(u16)));
    if (!p) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 215, kFile, failText);
    return p;
}

void StdNand::TableScan() {
    u16* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
    // Released on every way out, the host's error included.
    struct Release {
        FlashProgAPI* api;
        u16** bufs;
        ~Release() {
            for (u32 s = 0; s < BadBlockMgr::kSockets; ++s)
                if (bufs[s]) api->MemFree(bufs[s]);
        }
    } release{m_flashapi_p, bufs};
    // Allocation follows the setup of the release guard, so an error on the third buffer still
    // frees the first two. Entries not yet filled are null and are skipped.
    for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) bufs[s] = ScanWordsAlloc("No enough memory allocated\n");

    // The product is formed in 64 bits so that a large device cannot wrap it. It caps the loop
    // should the manager announce more table pages than the device has.
    const u64 devicePages = u64{m_PagesPerBlock} * m_DevBlocks;
    for (u32 i = 0; i < devicePages && static_cast<int>(i) < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
        int blk = 0;
        int page = 0;
        m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(i), blk, page);
        const u32 b = static_cast<u32>(blk);
        u32 dieBlk[4];
        u32 dieIdx[4];
        BlockNumTranslate(b, nullptr, dieBlk, dieIdx);
        SwitchToDie(dieIdx[0], nullptr);
        // Breaking out reports nothing to the caller. Whether the scan gave a usable map is
        // settled later by BB_GetBadBlockInfo.
        if (ScanIdCheck(b) != 0) break;
        SwitchToDie(dieIdx[0], nullptr);
        if (StylePageRead(b, dieBlk, static_cast<u32>(page), true) != 0) break;
        for (u32 w = 0; w < m_PageWords; ++w) {
            m_nand_api_p->SetDataPins(kErased, true);
            (void)FlagRead();  // clocks the word out of every socket
            u16 words[4];
            GetDutsValue(words);
            // One bus cycle yields a word from four sockets at once. They are sorted into one page
            // buffer per socket, the layout BB_TableAnalyzeResult is given.
            for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) bufs[s][w] = words[s];
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(i), bufs) == 0) break;
    }
}

void StdNand::PageCheckScan(u32& findings) {
    u16* expected = nullptr;
    u16* masks = nullptr;
    u16* results = nullptr;
    struct Release {
        FlashProgAPI* api;
        // The guard keeps the addresses of the three pointers, not their values, so it sees the
        // buffers assigned after it was built.
        u16** bufs[3];
        ~Release() {
            for (u16** b : bufs)
                if (*b) api->MemFree(*b);
        }
    } release{m_flashapi_p, {&expected, &masks, &results}};
    expected = ScanWordsAlloc("NO enough memory for pcompdata\n");
    masks = ScanWordsAlloc("NO enough memory for pcompmask\n");
    results = ScanWordsAlloc("NO enough memory for pcompresult\n");

    bool go = true;
    for (u32 d = 0; d < DieNumberGet() && go; ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_die_info_p[d].firstBlk; b <= m_die_info_p[d].lastBlk && go; ++b) {
            // With ALG_COMMANDS_TWICE the counter works as a flag that is cleared here. A mark in
            // the last block leaves it set, and a default scan that follows then skips the ID
            // check of its first block.
            if ((m_parms_p->algFlags & ALG_COMMANDS_TWICE) && findings) {
                findings = 0;  // the block after a mark goes without its ID check
            } else if (!m_bSafetyIDCheckOff) {
                if (m_parms_p->busFlags & BUS_CE_PULSE_BEFORE_ID) CePulse();
                if (ScanIdCheck(b) != 0) go = false;
            }
            u32 dieBlk[4];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            // The manager names the number of pages for this block, capped at the block size. A
            // failed read gives up the rest of this block but not the scan.
            for (int i = 0; go && i < static_cast<int>(m_PagesPerBlock) && i < m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b)); ++i) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(i, static_cast<int>(b), page, expected, masks);
                if (StylePageRead(b, dieBlk, static_cast<u32>(page), false) != 0) break;
                for (u32 w = 0; w < m_PageWords; ++w) {
                    // Mask and expected value belong to a single word, so both registers are
                    // loaded before the FlagRead that compares it.
                    CmpMaskSet(masks[w]);
                    CmpDataSet(expected[w]);
                    m_nand_api_p->SetDataPins(kErased, true);
                    results[w] = FlagRead();
                }
                const u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(i, static_cast<int>(b), results);
                if (r & 0xFF) ++findings;
                // The low byte of r says marks were found, the high byte names sockets that should
                // end the scan. For r = 0x0201 findings goes up, and the scan stops if socket 1 is
                // active.
                if ((r >> 8) & LM_Phapi::ActiveDUTMaskGet()) go = false;
            }
        }
    }
}

int StdNand::MarkPageRead(u32 blk, const u32* dieBlk, u32 page, u8 markOffset, int byteOrder, u8* flagsOut) {
    *flagsOut = 0;
    const bool largePage = (m_parms_p->busFlags & (BUS_LARGE_PAGE_READ | BUS_READ_CONFIRM_TWICE)) != 0;
    // Large-page devices address the spare area as a column behind the main area: 1024 main words
    // and offset 5 give column 1029. Small-page devices reach it with command 50h, so the column
    // stays 5. A special mark table starts at the first spare word, hence offset 0.
    const u32 col = (m_bb_mgr_p->HasSpecialBBmark() ? 0u : markOffset) + (largePage ? m_MainWords : 0u);
    const u32 reportAddr = DeviceAddrCompute(dieBlk[0], page) + col;

    if (m_parms_p->resetFlags & RST_BEFORE_MARK_READ) {
        CePulse();
        CommandCycle(0xFF);
        // A failed reset gets its own code because DefaultScan ends on it at once, whereas after a
        // read time-out it goes on to the next block.
        if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) != 0) return kMarkReadResetFailed;
    }
    CommandCycle(largePage ? 0x00 : 0x50);
    if (m_parms_p->busFlags & BUS_CE_PULSE_AFTER_CMD) CePulse();
    AddrCyclesSend(dieBlk, page, col, false);
    if (largePage) CommandCycle(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(reportAddr), true) != 0)
        return kMarkReadNoSocketLeft;
    HwSpin(10);
    if (largePage) {
        // The read command is repeated without an address to return to data output after the wait.
        // Small-page devices need 50h again to stay in the spare area.
        CommandCycle(0x00);
        if (m_parms_p->busFlags & BUS_READ_CONFIRM_TWICE) CommandCycle(0x30);
    } else {
        CommandCycle(0x50);
    }

    CmpMaskSet(m_DefaultCompMask);
    const u16 kept = CmpMaskGet();
    CmpMaskSet(m_BBMarkCompMask);
    // Just one byte of the 16-bit word carries the mark. Byte order 0 ignores the low byte and
    // compares the high one, other values do the reverse. This mask serves the single-word read
    // below, since a table compare sets its own masks.
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) CmpMaskSet(byteOrder == 0 ? 0x00FF : 0xFF00);
    CmpDataSet(kErased);
    m_nand_api_p->SetDataPins(kErased, true);

    // The scheme is asked for its table at every mark page, whatever it answers next.
    u16* table = m_bb_mgr_p->GetSpecialBBmark();
    u16 flags;
    // Counts the words from the column to the end of the page: 1056 page words and column 1024
    // leave 32. The min keeps the unsigned subtraction from wrapping when the column lies past the
    // end, which then gives 0.
    const u32 words = (largePage ? m_PageWords : m_SpareWords) - std::min(col, largePage ? m_PageWords : m_SpareWords);
    if (m_bb_mgr_p->HasSpecialBBmark())
        flags = MarkTableCompare(table, words);
    else if (m_DataWidth == 16 && m_MainWords < 1024)
        flags = MarkTableCompare(default_BBmark_16bitsmallpage, words);
    else
        flags = FlagRead();
    CmpMaskSet(kept);

    *flagsOut = static_cast<u8>(flags);
    // For the debug log alone: the values read here do not change the flags already handed back.
    for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) {
        if (!(*flagsOut & (1u << s))) continue;
        u16 v = HwRead16(m_DutInReg_p[s]);
        if (m_DataWidth == 8) v &= 0xFF;
        if (v) dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %u, page %u on DUT%u\n", v, blk, page, s + 1);
    }
    return kMarkReadDone;
}

// Overwrites the mark pages of a bad block with zeros over the full page width. Sockets are
// programmed one at a time, since a block bad in one may be good in another and must stay
// untouched there.
void StdNand::MarkPagesZeroFill(u32 blk, u32* dieBlk, u8 bad) {
    u8* zeros = PageBufferAlloc(0x00);
    for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) {
        if (!(bad & (1u << s))) continue;
        for (int i = 0; i < GetBBMarkPages(static_cast<int>(blk)); ++i)
            PageProgramDut(static_cast<int>(s), blk, dieBlk, GetRealBBMarkPage(static_cast<int>(blk), i), zeros, m_PageWords);
    }
    m_flashapi_p->MemFree(zeros);
}

// Fills info for the blocks of each die. Returns 0 on success, 1 when a read timed out but the
// scan got through, and kScanEnded when it stopped early, leaving later entries of info unwritten.
int StdNand::DefaultScan(u8* info, u8 markOffset, int byteOrder, u32& findings) {
    int result = 0;
    for (u32 d = 0; d < DieNumberGet(); ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_die_info_p[d].firstBlk; b <= m_die_info_p[d].lastBlk; ++b) {
            if ((m_parms_p->algFlags & ALG_COMMANDS_TWICE) && findings)
                findings = 0;  // the block after a mark goes without its ID check
            else if (ScanIdCheck(b) != 0)
                return kScanEnded;
            u32 dieBlk[4];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            u8 bad = 0;
            for (int i = 0; i < GetBBMarkPages(static_cast<int>(b)); ++i) {
                const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), i));
                u8 flags = 0;
                const int r = MarkPageRead(b, dieBlk, page, markOffset, byteOrder, &flags);
                if (r == kMarkReadResetFailed) return kScanEnded;
                if (r == kMarkReadNoSocketLeft) {
                    result = 1;  // the scan goes on; it fails once it is through
                    break;
                }
                // One marked page is enough to make the block bad in a socket: flags 0001b from
                // the first page and 0100b from the second give 0101b.
                bad |= flags;
                if (flags) ++findings;
            }
            if (m_bFill00InitialBB && bad) MarkPagesZeroFill(b, dieBlk, bad);
            info[b] = bad;
        }
        SetDutsState(0xFF);
    }
    return result;
}

// The returns of BadBlockMemUpdate go through here, so that the host's BBScanNotify(false) is
// answered by a BBScanNotify(true) and the default compare mask is back in place.
int StdNand::ScanEnd(int result) {
    CmpMaskSet(m_DefaultCompMask);
    m_flashapi_p->BBScanNotify(true);
    return result;
}

// Returns 0 when info holds a complete map and 1 on failure. The devices are reset before the
// first scan, again before a fallback scan and once more at the end.
int StdNand::BadBlockMemUpdate(u8* info) {
    const u8 markOffset = m_BadBlkmarkOffset;
    const int byteOrder = m_flashapi_p->HostFlagGet(HOST_FLAG_BYTE_ORDER);
    m_flashapi_p->BBScanNotify(false);
    HwSpin(5000);
    if (ResetDevice() != 0) return ScanEnd(1);
    (void)m_bb_mgr_p->BB_InitialHandleBBMark();

    bool tableValid = false;
    u32 findings = 0;
    // True when the scheme's own style was asked for. Its result must then be fetched and judged
    // before the default scan is considered.
    const bool styleScan = m_BBDetectionLevel != 0 && m_BBMarkStyle != BBMARK_DEFAULT;
    if (m_BBDetectionLevel != 0) {
        m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
        if (m_BBMarkStyle == BBMARK_TABLE)
            TableScan();
        else if (m_BBMarkStyle == BBMARK_PAGECHECK)
            PageCheckScan(findings);
    }
    if (styleScan) {
        const u16 active = LM_Phapi::ActiveDUTMaskGet();
        if (active == 0) {
            dbgprintf("No active sockets left!\n");
            return ScanEnd(1);
        }
        // A nonzero answer means the scheme has filled info itself, so the default scan is skipped
        // and cannot overwrite it.
        if (m_bb_mgr_p->BB_GetBadBlockInfo(info) != 0) {
            dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            // Without a valid map, detection level 1 fails the job for the active sockets. Other
            // nonzero levels reset the devices and fall through to the default mark scan.
            tableValid = true;
        } else if (m_BBDetectionLevel == 1) {
            m_flashapi_p->EvtLogPost("BB mark style As error met\n");
            MisCompare(BAD_BLOCK_CHECK, static_cast<u8>(active), 0, 0);
            return ScanEnd(1);
        } else {
            m_flashapi_p->EvtLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice() != 0) return ScanEnd(1);
        }
    }

    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    int result = 0;
    if (!tableValid) {
        result = DefaultScan(info, markOffset, byteOrder, findings);
        if (result == kScanEnded) return ScanEnd(1);
    }
    // A failed reset turns a good scan into a failure, while a time-out noted earlier stays a
    // failure even if the reset succeeds.
    if (ResetDevice() != 0) result = 1;
    return ScanEnd(result);
}
