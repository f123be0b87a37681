/*
 * Overlays the skip scheme with answers steered by one file-level configuration. Tests change it
 * through PerSocketScheme, and the translation and page calls read it afresh, so a change also
 * reaches a scheme that is already built. PerSocketSchemeScope resets configuration and record
 * before it registers the query function, so a test creates the scope first and fills in the
 * configuration afterwards.
 */
#include "support/TestSchemePerSocket.h"

namespace testsupport {

namespace {
const char kFile[] = "..\\TestSchemePerSocket";

PerSocketSchemeConfig g_config;
PerSocketSchemeRecord g_record;

bool QueryPerSocketScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, kPerSocketSchemeName, kPerSocketSchemeId, kFile,
                                            TestSchemePerSocket::Construct);
}
}  // namespace

PerSocketSchemeConfig& PerSocketScheme() { return g_config; }
PerSocketSchemeRecord& PerSocketRecord() { return g_record; }

BadBlockMgr* TestSchemePerSocket::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<TestSchemePerSocket>(p); }

TestSchemePerSocket::~TestSchemePerSocket() = default;

void TestSchemePerSocket::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    BBMgr_Skip::BlockNumTranslate(logBlk, phys);
    // The base fills phys first, so this pass can only take blocks away: with active mask 0x3,
    // entries 2 and 3 become 0xFFFFFFFF.
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i)
        if (!(active & (1u << i)) || (logBlk == g_config.unmappedBlock && (g_config.unmappedSockets & (1u << i))))
            phys[i] = 0xFFFFFFFFu;
}

void TestSchemePerSocket::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const PerSocketSchemeConfig& c = g_config;
    if (blk == c.refuseBlock) m_api_p->ErrorThrow(ERR_ALGO_JOB, 1, "test", "page data refused");
    BBMgr_Skip::PageDataGet(blk, page, mode, data, win);
    // The mode changes even outside the window; only the null pointers depend on it.
    mode = DATA_MODE_PER_SOCKET;
    if (blk < c.firstBlock || blk > c.lastBlock || page < c.firstPage || page > c.lastPage) return;
    for (u32 i = 0; i < kSockets; ++i)
        if (c.emptySockets & (1u << i)) data[i] = nullptr;
}

void TestSchemePerSocket::NewImageDataNotify() {
    ++g_record.newImageNotifications;
    BBMgr_Skip::NewImageDataNotify();
}

PerSocketSchemeScope::PerSocketSchemeScope() {
    g_config = PerSocketSchemeConfig{};
    g_record = PerSocketSchemeRecord{};
    BadBlockMgr::AddBBScheme(QueryPerSocketScheme);
}

PerSocketSchemeScope::~PerSocketSchemeScope() = default;

}  // namespace testsupport
