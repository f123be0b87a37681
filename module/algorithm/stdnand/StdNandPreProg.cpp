// Blocks the scheme needs written and verified before the normal pass (a table block at the end
// of the device, for instance). Each is programmed and verified from a window of its own; an
// image block done here is taken out of the host's selection so the pass does not write it
// again, until the next power-up puts it back.
#include <cstring>

#include "algorithm/stdnand/StdNand.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\StdNand";
// The logical block that makes BlockNumTranslate take the scheme's physical blocks as given.
constexpr u32 kTakePhysicalAsGiven = 0xFFFFFFFFu;
}  // namespace

int StdNand::PreProgVeriBlocks() {
    u32 n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n < 1) return RES_OK;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);

    // A block's place in the image follows from the geometry (the image is laid out block by
    // block, pages with their spare areas); the sector table holds only the first and last block.
    const u32 blockBytes = m_PagesPerBlock * m_PageBytes;
    ImagePageInfo win{};
    HostBuffer buf(m_flashapi_p, OwnWindowOpen(win, blockBytes, 26));
    const u32 dies = DieNumberGet();
    int r = RES_OK;
    for (u32 i = 0; i < n && r == RES_OK; ++i, n = m_bb_mgr_p->GetNumBlocksPreProg()) {
        u32 phys[4] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};
        u32 b = m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (b < m_ImageBlocks) {
            if (!m_flashapi_p->BlockFlagGet(BLK_FLAG_PROGRAM, b)) continue;
            u8* dest = buf.Get();
            if (m_flashapi_p->ImageBufGet(b * blockBytes, &dest, blockBytes) < blockBytes)
                m_flashapi_p->ErrorThrow(ERR_ALGO_INTERNAL, 36, kFile, "ImageBufGet Failed");
            m_flashapi_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
            if (m_pPreProgFlags && i < m_PreProgFlagCount) m_pPreProgFlags[i] = 1;
        } else {
            // A block of the scheme's own: its pages come from the scheme, the window is blank.
            b = m_DevBlocks - 1;
            std::memset(buf.Get(), 0xFF, blockBytes);
        }
        if (m_flashapi_p->SysEventChk()) {
            r = RES_ABORT;
            break;
        }
        OwnWindowAt(win, b);
        u32 dieBlk[4];
        u32 dieIdx[4];
        BlockNumTranslate(kTakePhysicalAsGiven, phys, dieBlk, dieIdx);
        for (u32 d = 0; d < dies && r == RES_OK; ++d) {
            if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
            // The block's last page is waited for with the program budget and its result read
            // before the verify reads the block back.
            if (ProgramBlock_Std(win, b, dieBlk) || ProgPendingCheck())
                r = RES_PROGRAM_FAIL;
            else if (VerifyBlock_Std(win, b, dieBlk))
                r = RES_VERIFY_FAIL;
        }
    }
    buf.Release();

    if (r == RES_OK) r = ProgStatusCheck();
    if (r == RES_OK) {
        SwitchToDie(0, nullptr);
        if (ResetDevice()) r = RES_PROGRAM_FAIL;
        m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    }
    return r;
}
