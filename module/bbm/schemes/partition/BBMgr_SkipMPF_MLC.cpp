#include "bbm/schemes/partition/BBMgr_SkipMPF_MLC.h"

#include <algorithm>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_SkipMPF_MLC";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_QMP,
                                  PARTITION_TABLE_STANDARD_64, PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("Multiple Parition Skip for MLC", 0x99, kFile, BBMgr_SkipMPF_MLC::Construct)

BadBlockMgr* BBMgr_SkipMPF_MLC::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_SkipMPF_MLC>(p); }

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC() { dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

const PARTITION_TRAITS& BBMgr_SkipMPF_MLC::Traits() const { return kTraits; }

void BBMgr_SkipMPF_MLC::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    mode = DATA_MODE_IMAGE;
    const u32* job = m_api_p->JobInfoGet();
    if (!job || job[0] != JOB_OP_PROGRAM) return;
    const u8* p = data[0];
    if (!std::all_of(p, p + m_page_sz_bytes, [](u8 b) { return b == 0xFF; })) return;
    for (u32 s = 0; s < kSockets; ++s) data[s] = nullptr;
    dbgprintf("Page Skip on Blk = %u, Page = %u\n", blk, page);
}
