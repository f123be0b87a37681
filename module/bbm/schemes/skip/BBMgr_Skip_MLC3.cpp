#include "bbm/schemes/skip/BBMgr_Skip_MLC3.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MLC3";
}  // namespace

BB_SCHEME_REGISTRATION("Skip bad blocks MLC3", 0x8B, kFile, BBMgr_Skip_MLC3::Construct)

BadBlockMgr* BBMgr_Skip_MLC3::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MLC3>(p); }

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() { dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

bool BBMgr_Skip_MLC3::PageLeftOut(u32 blk, u32 page, const u8* pageData) {
    // The operation is asked for every page: only a program pass leaves blank pages out.
    const u32* job = m_api_p->JobInfoGet();
    if (!job || job[0] != JOB_OP_PROGRAM || !pageData) return false;
    for (u32 k = 0; k < m_page_sz_bytes; ++k)
        if (pageData[k] != 0xFF) return false;
    dbgprintf("Page Skip on Blk = %u, Page = %u\n", blk, page);
    return true;
}
