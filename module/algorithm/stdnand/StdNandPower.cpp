// The device cycle's bracket: power-up (supplies, resets, the safety ID check, the bad-block scan
// and the hand-over of its result to the scheme) and power-down (the re-scan that catches bad-block
// states changed during the cycle, then the supplies off).
#include <cstdio>
#include <cstring>
#include <new>

#include "algorithm/stdnand/StdNand.h"
#include "hwaccess.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
// Brings a set of devices up, finds their bad blocks and shuts them down again. PowerUp clears the
// per-cycle state, raises the supplies, then resets, checks IDs and scans into
// m_PrimaryBadBlockInfo_p, which also gets the scheme's newly declared blocks before it is
// reported to the scheme. PowerDown scans again into m_SecondaryBadBlockInfo_p and compares the
// two. m_MarkBadResult carries the scheme's answer from one end to the other, and
// m_PowerUpBBInfo_p must be released by PowerDown before the next PowerUp.
const char kFile[] = "..\\StdNand";
// Adapter pins besides the NAND interface: pin 12 is low while the supplies come on, high once
// they are in force and low again at power-down; pin 179 is held low.
constexpr PIN_NAME_E kPin12 = static_cast<PIN_NAME_E>(12);
constexpr PIN_NAME_E kPin179 = static_cast<PIN_NAME_E>(179);
}  // namespace

bool StdNand::Pin179RuleApplies() const { return m_parms_p->adapterId != ADAPTER_NO_PIN179_RULE; }

void StdNand::PowerUp() {
    dbgprintf("StdNand::PowerUp\n");
    SetUpPrePowerUp();
    // The order follows the description, but the first two calls pass false and merely prepare
    // their levels, so Supply2Set with true has to stay last.
    if (m_parms_p->algFlags & ALG_SUPPLY3_FIRST) {
        m_api_p->Supply3Set(m_parms_p->supply3Level, false);
        m_api_p->Supply1Set(m_parms_p->supply1Level, false);
    } else {
        m_api_p->Supply1Set(m_parms_p->supply1Level, false);
        m_api_p->Supply3Set(m_parms_p->supply3Level, false);
    }
    m_api_p->Supply2Set(m_parms_p->supply2Level, true);  // puts all three in force
    SetUpPostPowerUp();
}

void StdNand::SetUpPrePowerUp() {
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_FirstCallFlags = 0xFF;
    // What was learned about the previous devices, disabled sockets and bad blocks alike, must not
    // carry over to the new ones.
    m_DisabledDutMask = 0;
    BadBlockMgr::SetAsideSocketsSet(0);
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    NandInterfaceSetUp();
    if (m_api_p->PinValidChk(m_pinSE)) m_api_p->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    m_api_p->PinLevelSet(kPin12, PIN_LOW, 0, 0);
    if (Pin179RuleApplies()) m_api_p->PinLevelSet(kPin179, PIN_LOW, 0, 0);
    // The chip enable is active low, so the devices stay deselected while the supplies rise.
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
}

void StdNand::SetUpPostPowerUp() {
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    HwSpin(10000);
    SwitchToDie(0, nullptr);
    m_api_p->PinLevelSet(kPin12, PIN_HIGH, 0, 0);
    if (Pin179RuleApplies()) m_api_p->PinLevelSet(kPin179, PIN_LOW, 0, 0);
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    m_flashapi_p->PowerStateNotify(true);
    delay(10);

    if (ResetDevice() != 0) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 60, kFile, "Unknown error calling ResetDie");
    // The sockets whose ID did not match are failed already; the scan goes on with the others.
    if (!m_bSafetyIDCheckOff) (void)IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 64, kFile, "Unknown error calling BadBlockMemUpdate");

    // A result of 2 means there are no new blocks to add to the table. Otherwise the scan result
    // is copied before AddNewBadBlocksToTable changes it, because WriteNewBadBlocks needs the
    // untouched copy to skip blocks that were bad already.
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_NewBadCount_p.get(), m_NewBadList_p.get(), m_MarkPage_p, &m_MarkPages);
    if (m_MarkBadResult != 2) {
        // PowerDown frees this copy and clears the pointer, so a value here means that a power-up
        // was not followed by its power-down.
        if (m_PowerUpBBInfo_p) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 68, kFile, "Memory Leak Detected");
        // The nothrow form returns null on failure, which lets the next line report it through the
        // host.
        m_PowerUpBBInfo_p = new (std::nothrow) u8[m_DevBlocks];
        if (!m_PowerUpBBInfo_p) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 70, kFile, "No enough memory m_PowerUpBBInfo_p");
        std::memcpy(m_PowerUpBBInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    // Comes after the new blocks were added, so the scheme hears of found and newly declared
    // blocks together.
    BadBlocksToScheme(true);

    if (ResetDevice() != 0) m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 77, kFile, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

// The calls form a fixed sequence: announce new devices, report every block with a nonzero socket
// mask, then let the scheme evaluate. With reportBack the scheme is also handed the table itself;
// SetBadBlockMarks passes false and leaves that out.
void StdNand::BadBlocksToScheme(bool reportBack) {
    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 mask = m_PrimaryBadBlockInfo_p[b];
        if (mask && m_bb_mgr_p->ReportBadBlock(mask, b) != 0)
            m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 86, kFile, "Unknown error calling ReportBadBlock");
    }
    if (reportBack) (void)m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    // A nonzero answer means that the scheme cannot work with these bad blocks, and the job stops.
    if (m_bb_mgr_p->BadBlocksReadNotify())
        m_flashapi_p->ErrorThrow(ERR_ALGO_JOB, 91, kFile, "unexpected number or position of bad blocks see eventlog");
}

// Sets the program flag again for pre-programmed blocks whose byte in m_pPreProgFlags is set, and
// clears that byte so that it happens once. Blocks outside the image and indexes beyond the buffer
// are passed over.
void StdNand::PreProgVeriBlocksFlagRestore() {
    if (!m_pPreProgFlags) return;
    const u32 n = m_bb_mgr_p->GetNumBlocksPreProg();
    for (u32 i = 0; i < n; ++i) {
        u32 phys[4] = {0, 0, 0, 0};
        const u32 b = m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (b < m_ImageBlocks && i < m_PreProgFlagCount && m_pPreProgFlags[i]) {
            m_flashapi_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
            m_pPreProgFlags[i] = 0;
        }
    }
}

// ---- ID reads shared by the safety check, the scan and the host's ID check -------------------

void StdNand::IdCommandSend() {
    if (m_parms_p->algFlags & ALG_COMMANDS_TWICE) {
        // A first ID command whose answer is not read.
        CommandCycle(0x90);
        CommonAddrCycle(0x00);
        CmpDataSet(m_parms_p->makerId);
    }
    CommandCycle(0x90);
    CommonAddrCycle(0x00);
}

// Compares the maker ID, then the device ID, and stops at the first mismatch. The result has one
// bit per failing socket, and *expected is left at the value that was being compared, ready for
// MisCompare.
u8 StdNand::IdBytesCompare(u16* expected) {
    *expected = m_parms_p->makerId;
    CmpDataSet(*expected);
    u8 flags = static_cast<u8>(FlagRead());
    if (flags) return flags;
    *expected = m_parms_p->deviceId;
    CmpDataSet(*expected);
    return static_cast<u8>(FlagRead());
}

void StdNand::SocketListPost(const char* prefix, u8 flags) {
    // Host socket numbers: socket index i is socket 4 - i, listed from socket 1.
    char line[128];
    std::snprintf(line, sizeof line, "%s", prefix);
    // Counting down from index 3 gives ascending socket numbers: flags 0x9 appends "1, 4, ".
    for (int i = 3; i >= 0; --i)
        if (flags & (1u << i)) {
            const size_t len = std::strlen(line);
            std::snprintf(line + len, sizeof line - len, "%d, ", 4 - i);
        }
    m_flashapi_p->EvtLogPost(line);
}

// Reads the ID count times on each die and returns false once MisCompare answers zero or a reset
// fails. A mismatch for which MisCompare returns nonzero is logged and the loop continues.
bool StdNand::IDCheckLoop(int count) {
    char line[64];
    std::snprintf(line, sizeof line, "StdNand::IDCheckLoop: count = %d", count);
    m_flashapi_p->EvtLogPost(line);
    SwitchToDie(0, nullptr);
    CmpMaskSet(m_DefaultCompMask);
    bool ok = true;
    for (u32 d = 0; d < DieNumberGet() && ok; ++d) {
        SwitchToDie(d, nullptr);
        for (int k = 0; k < count; ++k) {
            m_nand_api_p->PinSet(m_pinCE, PIN_LOW);
            IdCommandSend();
            // The data lines are preset to all ones and all zeros in turn, so a level merely left
            // on the bus would change from round to round and not pass as a steady ID.
            m_nand_api_p->SetDataPins((k & 1) ? 0x0000 : 0xFFFF, true);
            u16 expected = 0;
            const u8 flags = IdBytesCompare(&expected);
            if (flags) {
                if (MisCompare(ID_CHECK, flags, 0, expected) == 0) ok = false;
                SocketListPost("StdNand::IDCheckLoop(): failed on socket(s): ", flags);
            }
            if ((m_parms_p->resetFlags & RST_AFTER_SAFETY_ID) && ResetDie() != 0) ok = false;
            m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
            if (!ok) break;
        }
    }
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    if (ResetDevice() != 0) ok = false;
    return ok;
}

// ---- Power-down ------------------------------------------------------------------------------

void StdNand::PowerDown() {
    dbgprintf("StdNand::PowerDown()\n");
    // A host error in the middle of a sequencer pass leaves the sequencer holding the bus;
    // take it back so the resets below reach the devices.
    SequencerBusRelease();
    SwitchToDie(0, nullptr);
    (void)ResetDevice();

    u8 fail = 0;
    // The conditions are evaluated in order, so the scan runs only if the marker check is on and
    // no system event is pending. If the scan fails, no comparison is made.
    if (m_bCheckBBMarkInDataFile && m_flashapi_p->SysEventChk() == 0 &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        // The first table holds the blocks the scheme declared bad at power-up. In these cases
        // they are added to the second one too, since they would otherwise show up as changes.
        if (m_MarkBadResult == 1 || (m_MarkBadResult == 0 && m_bReadDone)) AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadDone = false;
        const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet());
        for (u32 b = 0; b < m_DevBlocks; ++b) {
            const u8 was = m_PrimaryBadBlockInfo_p[b];
            const u8 now = m_SecondaryBadBlockInfo_p[b];
            // Keeps the sockets whose state differs and that are active: was 0x1, now 0x3 and
            // active 0xF give 0x2, which is socket index 1.
            const u8 changed = static_cast<u8>((was ^ now) & active);
            if (!changed) continue;
            char line[96];
            std::snprintf(line, sizeof line, "Inconsistent Bad Block Info: Block %u was 0x%X, now it's 0x%X\n", b, was, now);
            m_flashapi_p->EvtLogPost(line);
            fail |= changed;
        }
    }
    // The sockets are collected over all blocks and reported once, after each block has had its
    // own line in the log.
    if (fail) (void)MisCompare(READ, fail, 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_PowerUpBBInfo_p;
    // SetUpPostPowerUp takes a pointer that is not null for a leak, so it has to be cleared along
    // with the memory.
    m_PowerUpBBInfo_p = nullptr;
    std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadCount_p.get(), m_NewBadList_p.get());

    // The devices are deselected and pin 12 is taken low before the supplies go.
    m_nand_api_p->PinSet(m_pinCE, PIN_HIGH);
    m_api_p->PinLevelSet(kPin12, PIN_LOW, 0, 0);
    HwSpin(1000);
    m_flashapi_p->PowerStateNotify(false);
    m_api_p->Supply1Set(0, false);
    m_api_p->Supply2Set(0, false);
    // Here the third supply is the last call, and its true puts all three zero levels in force.
    m_api_p->Supply3Set(0, true);
}
