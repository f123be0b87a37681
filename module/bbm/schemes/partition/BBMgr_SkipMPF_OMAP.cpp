#include "bbm/schemes/partition/BBMgr_SkipMPF_OMAP.h"

#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Partition_OMAP_boot";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kSmpKeys16, PARTITION_SELECT_SMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Partition style", 0x78, kFile, BBMgr_SkipMPF_OMAP::Construct)

BadBlockMgr* BBMgr_SkipMPF_OMAP::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_SkipMPF_OMAP>(p); }

BBMgr_SkipMPF_OMAP::~BBMgr_SkipMPF_OMAP() { dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

const PARTITION_TRAITS& BBMgr_SkipMPF_OMAP::Traits() const { return kTraits; }

void BBMgr_SkipMPF_OMAP::PartitionsCheck() {
    // The boot partition's reserve is its last block, whatever its Length key says.
    if (!m_parts.empty() && m_parts[0].end >= m_parts[0].start)
        m_parts[0].length = static_cast<u32>(m_parts[0].Size() - 1);
    BBMgr_PartitionCore::PartitionsCheck();
}

void BBMgr_SkipMPF_OMAP::BlocksSelect() {
    const BB_PARTITION& boot = m_parts[0];
    for (u32 b = boot.start; b < boot.end; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, boot.end, false);
    DeselectReserves(1);
    // Blocks outside every partition have no physical block: they are not left to the host.
    DeselectOutside();
    m_api_p->BlockFlagCommit();
}

void BBMgr_SkipMPF_OMAP::Initialize() {
    BBMgr_PartitionCore::Initialize();
    const u32 blockBytes = m_pages_per_blk * m_page_sz_bytes;
    const u32 room = m_api_p->WorkSpaceGet(&m_work_space_p);
    char text[120];
    if (!m_work_space_p || room < blockBytes) {
        std::snprintf(text, sizeof text, "Work space of %u bytes cannot hold image block 0 (%u bytes)",
                      m_work_space_p ? room : 0, blockBytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 60, kFile, text);
    }
    u8* buf = m_work_space_p;
    const u32 got = m_api_p->ImageBufGet(0, &buf, blockBytes);
    if (got < blockBytes) {
        std::snprintf(text, sizeof text, "Image block 0 could not be read for the boot partition (%u of %u bytes)", got,
                      blockBytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 67, kFile, text);
    }
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk > m_parts[0].end) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 76, kFile, nullptr);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) data[s] = m_work_space_p + page * m_page_sz_bytes;
}
