// What the first Program call of a device cycle writes into bad blocks before any image data:
// the marks of blocks the scheme newly declared bad, zeros in the mark pages of initially bad
// blocks, or the large-page mark pattern of scheme 88. Each goes to one socket at a time, the
// socket on which the block is bad.
#include <cstring>

#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\StdNand";
// The pattern page of MarkBadBlock: byte 5 of each 16-byte quarter of the spare area after a
// 2048-byte main area carries the mark.
constexpr u32 kPatternMarkBytes[] = {2053, 2069, 2085, 2101};
constexpr u32 kLargePageMainWords = 2048;
constexpr u32 kErasePollSpin = 100;  // rounds between the polls of an erase, as EraseBlock spaces them
}  // namespace

u8* StdNand::PageBufferAlloc(u8 fill) {
    u8* page = static_cast<u8*>(m_flashapi_p->MemAlloc(m_PageBytes));
    if (!page) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 22, kFile, "No enough memory for a page buffer");
    std::memset(page, fill, m_PageBytes);
    return page;
}

void StdNand::WriteNewBadBlocks() {
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice() != 0) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 29, kFile, "Unknown error calling ResetDie");
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    // The scheme's count of mark pages never reaches past the block.
    u32 markPages = m_MarkPages > 0 ? static_cast<u32>(m_MarkPages) : 0u;
    if (markPages > m_PagesPerBlock) markPages = m_PagesPerBlock;
    for (u32 i = 0; i < BadBlockMgr::kSockets; ++i) {
        if (!(active & (1u << i)) || !m_NewBadList_p[i]) continue;
        for (int k = 0; k < m_NewBadCount_p[i]; ++k) {
            const u32 b = m_NewBadList_p[i][k];
            if (b >= m_DevBlocks) continue;
            if (m_PowerUpBBInfo_p && (m_PowerUpBBInfo_p[b] & (1u << i))) continue;  // bad already
            dbgprintf("DUT%u-%u, ", i, b);
            u32 dieBlk[4];
            u32 dieIdx[4];
            BlockNumTranslate(b, nullptr, dieBlk, dieIdx);
            for (u32 d = 0; d < DieNumberGet(); ++d) {
                if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
                for (u32 l = 0; l < markPages; ++l) {
                    bool wasEnabled[4];
                    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
                    DisableAllDutsExcept(static_cast<int>(i), wasEnabled);
                    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
                    if (BlkAddSet(0x80, false, b, dieBlk, l, m_parms_p->progPollMax, false) == 0) {
                        PageProgramGang(m_MarkPage_p, m_PageWords);
                        CommandCycle(0x10);
                        HwSpin(10);
                        (void)BusyWait(static_cast<int>(m_parms_p->progPollMax), PROGRAM, static_cast<int>(b << 12 | l), true);
                        (void)ResultTake();  // a mark page that does not take is not reported
                    }
                    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
                    EnableDutsExcept(static_cast<int>(i), wasEnabled);
                    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
                }
            }
        }
    }
    dbgprintf("\n");
    if (ResetDevice() != 0) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 65, kFile, "Unknown error calling ResetDie");
}

void StdNand::BadBlocksProgram(u8* page, u32 pages, bool zeroFill) {
    for (u32 d = 0; d < DieNumberGet(); ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_die_info_p[d].firstBlk; b <= m_die_info_p[d].lastBlk; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b]) continue;
            u32 dieBlk[4];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            if (zeroFill && m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros()) {
                // The erase is awaited with the erase's own budget and pace (the program budget of
                // the next addressing is too short for it); as there, only sockets that stay busy
                // are reported, and the result is taken off the devices.
                BlkAddSet(0x60, false, b, dieBlk, 0, m_read_timeout, true);
                CommandCycle(0xD0);
                HwSpin(100);
                (void)ReadyWait(static_cast<int>(m_parms_p->erasePollMax), kErasePollSpin, AlgorithmTypes::READ,
                                static_cast<int>(DeviceAddrCompute(b, 0)), true);
                (void)ResultTake();
            }
            for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) {
                if (!IsBlockBad(s, b)) continue;
                for (u32 p = 0; p < pages; ++p) {
                    PageProgramDut(static_cast<int>(s), b, dieBlk, static_cast<int>(p), page, m_PageWords);
                    if (zeroFill) CePulse();
                }
                if (!zeroFill) m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
            }
        }
    }
}

void StdNand::FillBadBlock() {
    u8* zeros = PageBufferAlloc(0x00);
    BadBlocksProgram(zeros, 2, true);
    m_flashapi_p->MemFree(zeros);
}

void StdNand::MarkBadBlock() {
    if (m_MainWords != kLargePageMainWords)
        m_flashapi_p->ErrorThrow(ERR_ALGO_INTERNAL, 101, kFile, "MarkBadBlock() can only run with large page device!");
    u8* pattern = PageBufferAlloc(0xFF);
    for (u32 off : kPatternMarkBytes)
        if (off < m_PageBytes) pattern[off] = 0x00;
    BadBlocksProgram(pattern, m_PagesPerBlock, false);
    m_flashapi_p->MemFree(pattern);
    (void)ResetDevice();
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
}

void StdNand::SetBadBlockMarks() {
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 113, kFile, "Unknown error calling BadBlockMemUpdate");
    BadBlocksToScheme(false);
    (void)Erase();
    if (ResetDevice() != 0) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 116, kFile, "Unknown error calling ResetDie");
}
