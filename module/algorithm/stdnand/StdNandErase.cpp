// The host's ID check and erase, and the block erase they share. The full-device erase walks
// physical blocks and keeps bad blocks out on the sockets where they are bad; the erase through
// the scheme erases only the physical blocks the scheme maps the image onto.
#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"

namespace {
u32 HostSocket(u32 i) { return BadBlockMgr::SocketNumChange(i + 1); }
}  // namespace

int StdNand::IDCheck() {
    dbgprintf("StdNand::IDCheck()\n");
    SwitchToDie(0, nullptr);
    bool ok = true;
    for (u32 d = 0; d < DieNumberGet() && ok; ++d) {
        SwitchToDie(d, nullptr);
        m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
        IdCommandSend();
        CmpDataSet(m_parms_p->makerId);
        CmpMaskSet(m_DefaultCompMask);
        u8 flags = static_cast<u8>(FlagRead());
        if (flags && MisCompare(ID_CHECK, flags, 0, m_parms_p->makerId) == 0) ok = false;
        if (!ok) break;
        // The device byte is read also when some sockets failed the maker byte: they have left.
        CmpDataSet(m_parms_p->deviceId);
        flags = static_cast<u8>(FlagRead());
        if (flags && MisCompare(ID_CHECK, flags, 0, m_parms_p->deviceId) == 0) return false;
    }
    if (ResetDevice() != 0) ok = false;
    return ok;
}

int StdNand::Erase() {
    SwitchToDie(0, nullptr);
    return (m_parms_p->algFlags & ALG_ERASE_THROUGH_SCHEME) ? EraseUsingBBM() : EraseFullDevice();
}

int StdNand::EraseFullDevice() {
    dbgprintf("StdNand::EraseFullDevice()\n");
    const u32 limit = m_bb_mgr_p->NumBlocksProgGet();
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    int result = RES_OK;
    for (u32 d = 0; d < DieNumberGet() && result == RES_OK; ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_die_info_p[d].firstBlk; b <= m_die_info_p[d].lastBlk && result == RES_OK; ++b) {
            // The blocks past the scheme's range (the reserve) are erased whether selected or not.
            if (b < limit && !m_flashapi_p->BlockFlagGet(BLK_FLAG_ERASE, static_cast<u32>(b + m_HostBlkOffset))) continue;
            if (m_flashapi_p->SysEventChk()) {
                result = RES_ABORT;
                break;
            }
            // With the "None" scheme bad blocks are erased like the others.
            u8 setAside = 0;
            if (m_BBHandlingType != 0) {
                for (u32 s = 0; s < BadBlockMgr::kSockets; ++s) {
                    if (IsBlockBad(s, b) && m_flashapi_p->SktActiveChk(static_cast<u16>(HostSocket(s))) == 1) {
                        m_flashapi_p->SktStateSet(SKT_DISABLE, HostSocket(s));
                        setAside |= static_cast<u8>(1u << s);
                    }
                }
            }
            u32 dieBlk[4];
            u32 phys[4] = {b, b, b, b};
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            // A failure where sockets were set aside leaves those sockets in the job.
            if (EraseBlock(b, dieBlk, phys) != RES_OK && !setAside) result = RES_ERASE_FAIL;
            for (u32 s = 0; s < BadBlockMgr::kSockets; ++s)
                if (setAside & (1u << s)) m_flashapi_p->SktStateSet(SKT_ENABLE, HostSocket(s));
        }
    }
    if ((m_parms_p->resetFlags & RST_ONCE_AFTER_ERASE) && ResetDevice() != 0) result = RES_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseUsingBBM() {
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const u32 limit = m_bb_mgr_p->NumBlocksProgGet();
    m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
    int result = RES_OK;
    for (u32 l = 0; l < limit && result == RES_OK; ++l) {
        if (!m_flashapi_p->BlockFlagGet(BLK_FLAG_ERASE, static_cast<u32>(l + m_HostBlkOffset))) continue;
        if (m_flashapi_p->SysEventChk()) {
            result = RES_ABORT;
            break;
        }
        u32 phys[4] = {l, l, l, l};
        u32 dieBlk[4];
        u32 dieIdx[4];
        BlockNumTranslate(l, phys, dieBlk, dieIdx);
        for (u32 d = 0; d < DieNumberGet() && result == RES_OK; ++d)
            if (CheckDieExist(d, dieIdx) && SwitchToDie(d, dieIdx) && EraseBlock(l, dieBlk, phys) != RES_OK)
                result = RES_ERASE_FAIL;
    }
    if ((m_parms_p->resetFlags & RST_ONCE_AFTER_ERASE) && ResetDevice() != 0) result = RES_ERASE_FAIL;
    // Sockets set aside for the last block (another die, or no block there) are put back.
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseBlock(u32 lblk, u32* dieBlk, u32*) {
    const u32 polls = m_parms_p->erasePollMax;
    CePulse();
    if (BlkAddSet(0x60, false, lblk, dieBlk, 0, m_read_timeout, true) != 0) return RES_ERASE_FAIL;
    CommandCycle(0xD0);
    HwSpin(10);
    CommandCycle(0x70);
    // Ready (1), not write-protected (bit 7, 1) and erase passed (bit 0, 0) are compared.
    const u16 expected = static_cast<u16>(m_ReadyBitMask | 0x80);
    CmpDataSet(expected);
    CmpMaskSet(static_cast<u16>(~(m_ReadyBitMask | 0x81)));
    u8 flags = 0;
    for (u32 k = 0; k < polls; ++k) {
        flags = static_cast<u8>(FlagRead());
        if (!flags) break;
        HwSpin(100);
    }
    if (flags) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%u, die blocks num: DUT1=#%u, DUT2=#%u, DUT3=#%u, DUT4=#%u\n",
                  lblk, dieBlk[0], dieBlk[1], dieBlk[2], dieBlk[3]);
        if (MisCompare(ERASE, flags, lblk << 12, expected) == 0) return RES_ERASE_FAIL;
    }
    if (!(m_parms_p->resetFlags & RST_ONCE_AFTER_ERASE) && ResetDie() != 0) return RES_ERASE_FAIL;
    return RES_OK;
}

int StdNand::Protect() {
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return RES_OK;
}

int StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return RES_OK;
}

int StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return RES_OK;
}
