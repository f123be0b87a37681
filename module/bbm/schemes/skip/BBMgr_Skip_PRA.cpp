#include "bbm/schemes/skip/BBMgr_Skip_PRA.h"

#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_PRA";
const char kKeyPrivateArea[] = "Blocks of Private Area";
}  // namespace

BB_SCHEME_REGISTRATION("Skip Bad Blocks within PrivateArea", 0x6B, kFile, BBMgr_Skip_PRA::Construct)

BadBlockMgr* BBMgr_Skip_PRA::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_PRA>(p); }

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

void BBMgr_Skip_PRA::Initialize() {
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    SkipLargePageRequire(m_api_p, m_spare_size, 20, kFile);
    u32 blocks = 0;
    if (!m_api_p->SFValueGet(kKeyPrivateArea, &blocks))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 23, kFile, "Missed Special Feature 'Blocks of Private Area'");
    // The area plus the reserve after it must lie on the device: then every translated block does.
    if (static_cast<u64>(blocks) + m_blk_bad_max > m_dev_blocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 26, kFile, "the value of 'Blocks of Private Area' is over range!");
    m_private_blocks = blocks;
    dbgprintf("Blocks of Private Area=#%u\n", m_private_blocks);
}

u32 BBMgr_Skip_PRA::NumBlocksProgGet() {
    return m_image_blocks < m_private_blocks ? m_image_blocks : m_private_blocks;
}
