#include "bbm/schemes/reserved/BBMgr_UVO_XSR.h"

#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_UVO_XSR";
constexpr u32 kNoBlock = 0xFFFFFFFFu;

const BBMgr_GBBMCore::GBBM_FORM kForm = {
    6, 2, 6, BBMgr_UVO_XSR::kBootAreaBlocks, 1, gbbm::kMapEntriesPerSector, true, true, false,
    BBMgr_GBBMCore::FIFTH_EMPTY_MAP, gbbm::kXsrPartitionVersion, BBMgr_GBBMCore::SMALL16_FE_5_21,
    gbbm::LARGE_SPARE_XSR, kFile, nullptr, "BBMgr_UVO_XSR: dtor\n"};

// Control blocks in logical order.
constexpr u32 kUPCB1 = 2;
constexpr u32 kUPCB2 = 3;
constexpr u32 kLPCB1 = 4;
constexpr u32 kLPCB2 = 5;
}  // namespace

BB_SCHEME_REGISTRATION("XSR with UVO solution", 0xAC, kFile, BBMgr_UVO_XSR::Construct)

const char* const BBMgr_UVO_XSR::m_spec_func_boot_blocks = "BootCode SizeBlock";

BadBlockMgr* BBMgr_UVO_XSR::Construct(BB_SCHEME_PARAMS* p) { return GbbmBuild<BBMgr_UVO_XSR>(p); }

BBMgr_UVO_XSR::BBMgr_UVO_XSR(const BB_SCHEME_PARAMS& p) : BBMgr_GBBMCore(p, kForm) {}

void BBMgr_UVO_XSR::Initialize() {
    dbgprintf("BBMgr_UVO_XSR::Initialize\n");
    m_partition_num = PartitionsProbe();
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));

    UnlockedStartRead();
    RBASizeRead();
    const u32 firstSize = m_usRBABlkAmount;
    BadBlockMgr::Initialize();
    GeometryCheck();
    PagesAllocate(nullptr);

    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, 75, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, 76, kFile);
    SFValueGetPrivate(m_spec_func_boot_blocks, &m_dwBootLoaderBlks, 77, kFile);
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                  static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount),
                  static_cast<int>(m_dwBootLoaderBlks));
    m_api_p->EvtLogPost(line);
    UnlockedStartPost();

    if (m_usRBABlkAmount != firstSize) m_api_p->ErrorThrow(ERR_ALGO_JOB, 86, kFile, "RBA block number does not match");
    // The boot-loader area stands where the others' UBA starts.
    const UBARBA_LAYOUT area{m_dev_blocks,   m_image_blocks,   kBootAreaBlocks,
                             m_usRBAStartNo, m_usRBABlkAmount, m_UnlockedAreaStartBlk};
    UBARBAAreaCheck(m_api_p, area,
                    UBARBA_C1_IMAGE_IN_DEVICE | UBARBA_C3_RBA_IN_DEVICE | UBARBA_C6_UNLOCKED_ABOVE_UBA |
                        UBARBA_C7_UNLOCKED_BELOW_RBA,
                    90, kFile);
    if (m_dwBootLoaderBlks >= kBootAreaBlocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 94, kFile, "bootloader block size overlaps with XSR area");
    // N = I - A, counted from block 0: it must leave the boot-loader area whole and must not
    // reach into the RBA, or image blocks would share blocks with control blocks and
    // replacements.
    m_usUBABlkAmount = UBARBAImageBlocksPlaced(m_api_p, area, 100, kFile) + kBootAreaBlocks;
    if (m_usUBABlkAmount > m_usRBAStartNo) m_api_p->ErrorThrow(ERR_ALGO_JOB, 102, kFile, "Image blks overlap RBA area");

    for (u32 b = m_dwBootLoaderBlks; b < kBootAreaBlocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    const u32 n = m_usUBABlkAmount;
    for (u32 b = n; b < n + kControlBlocksMax; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
    for (u32 b = n + kControlBlocksMax; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();
}

void BBMgr_UVO_XSR::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    if (logBlk >= kBootAreaBlocks || logBlk >= m_usUBABlkAmount) {
        BBMgr_GBBMCore::BlockNumTranslate(logBlk, phys);
        return;
    }
    const u16 live = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        phys[s] = kNoBlock;
        if (!(live & (1u << s))) continue;
        // Block 0 is never skipped: a bad block 0 fails the socket in the framework's check.
        const BadBlkTable* list = m_bad_blk_table_p[s];
        const u32 listed = m_bad_blk_listed[s];
        u32 p = logBlk;
        u32 from = 1;
        for (u32 k; p < kBootAreaBlocks && (k = BadBlkListCount(list, listed, from, p)) != 0;) {
            from = p + 1;
            p += k;
        }
        if (p < kBootAreaBlocks) phys[s] = p;
    }
}

bool BBMgr_UVO_XSR::BadBlocksReadNotify() {
    dbgprintf("BBMgr_UVO_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    const u32 room = kBootAreaBlocks - m_dwBootLoaderBlks;
    for (u32 s = 0; s < kSockets; ++s) {
        const u32 c = BadBlkListCount(m_bad_blk_table_p[s], m_bad_blk_listed[s], 0, kBootAreaBlocks - 1);
        if (c <= room) continue;
        char text[128];
        std::snprintf(text, sizeof text,
                      "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on "
                      "DUT%d \n",
                      static_cast<int>(c), static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0) noSocketLeft = true;
    }
    if (noSocketLeft) return true;
    return PCBBufferGenerate();
}

void BBMgr_UVO_XSR::PartitionRecordsPrepare() { PartitionRecordsBuild(m_partition_num, true); }

void BBMgr_UVO_XSR::ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (k < kUPCB1) {
        AnswerImage(mode, data, m_erased.data());
        return;
    }
    if (k == kUPCB2 || k == kLPCB2) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    const bool lpcb = k == kLPCB1;
    if (m_geometry == GEOM_512_8) {
        SmallPageAnswer(lpcb, page, mode, data, win, false);
        return;
    }
    if (m_geometry == GEOM_512_16) {
        SmallPageRepeatedAnswer(lpcb, page, mode, data);
        return;
    }
    if (page >= 2) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    // Large pages: sector a twice, then sector b twice, each with its page's first spare group.
    u32 a = lpcb ? gbbm::KIND_LPCB_HEADER : gbbm::KIND_UPCB_HEADER;
    u32 b = lpcb ? gbbm::KIND_PARTITION : gbbm::KINDS_MAX;
    if (page == 1) {
        a = lpcb ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP;
        b = gbbm::KIND_FIFTH;  // the empty map
    }
    AnswerAssembled(mode, data, [&](u32 s, u8* dst) {
        const gbbm::SECTOR_SOURCE sa = Sector(a, s);
        const gbbm::SECTOR_SOURCE sb = b < gbbm::KINDS_MAX ? Sector(b, s) : gbbm::kSectorErased;
        gbbm::LargePageAssemble(dst, nullptr, &sa, &sb);
    });
}
