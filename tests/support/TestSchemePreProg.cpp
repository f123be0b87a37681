/*
 * Puts pre-programming answers on top of the skip scheme, taken from one file-level configuration.
 * GetPreProgBlock names a block and PageDataGet supplies its pages: those of the last device block
 * from ownPage if that is set, those of other blocks from the base. The scope clears the
 * configuration and registers the scheme, so tests fill it in after creating the scope.
 */
#include "support/TestSchemePreProg.h"

namespace testsupport {

namespace {
const char kFile[] = "..\\TestSchemePreProg";

PreProgSchemeConfig g_config;

bool QueryPreProgScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, kPreProgSchemeName, kPreProgSchemeId, kFile,
                                            TestSchemePreProg::Construct);
}
}  // namespace

PreProgSchemeConfig& PreProgScheme() { return g_config; }

BadBlockMgr* TestSchemePreProg::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<TestSchemePreProg>(p); }

TestSchemePreProg::~TestSchemePreProg() = default;

void TestSchemePreProg::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const PreProgSchemeConfig& c = g_config;
    if (blk == m_dev_blocks - 1 && !c.ownPage.empty()) {
        mode = DATA_MODE_IMAGE;
        // The pointer leads straight into ownPage, so the vector must not be resized while a
        // caller still uses it. The sockets share it on page 0 and get null on later pages.
        u8* own = page == 0 ? g_config.ownPage.data() : nullptr;
        for (u32 i = 0; i < kSockets; ++i) data[i] = own;
        return;
    }
    BBMgr_Skip::PageDataGet(blk, page, mode, data, win);
    const auto empty = c.emptyPageZero.find(blk);
    if (!c.disturbedBlankCheck || page != 0 || empty == c.emptyPageZero.end()) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i)
        if (empty->second & (1u << i)) data[i] = nullptr;
}

u32 TestSchemePreProg::GetNumBlocksPreProg() { return static_cast<u32>(g_config.preProgBlocks.size()); }

u32 TestSchemePreProg::GetPreProgBlock(u32 i, u32 phys[4]) {
    // An index past the list answers kOwnPreProgBlock and leaves phys untouched.
    if (i >= g_config.preProgBlocks.size()) return kOwnPreProgBlock;
    const u32 b = g_config.preProgBlocks[i];
    for (u32 s = 0; s < kSockets; ++s) phys[s] = b == kOwnPreProgBlock ? m_dev_blocks - 1 : b;
    // An image block still needs the translation; the scheme's own block is already a device
    // block.
    if (b != kOwnPreProgBlock) BlockNumTranslate(b, phys);
    return b;
}

bool TestSchemePreProg::BBMDisturbBlankCheck() { return g_config.disturbedBlankCheck; }

u32 TestSchemePreProg::NumWordsProgPerPageGet(u32 blk, u32 page) {
    return g_config.progWords ? g_config.progWords : BBMgr_Skip::NumWordsProgPerPageGet(blk, page);
}

u32 TestSchemePreProg::NumBlocksProgGet() {
    return g_config.progBlocks ? g_config.progBlocks : BBMgr_Skip::NumBlocksProgGet();
}

PreProgSchemeScope::PreProgSchemeScope() {
    g_config = PreProgSchemeConfig{};
    BadBlockMgr::AddBBScheme(QueryPreProgScheme);
}

PreProgSchemeScope::~PreProgSchemeScope() = default;

}  // namespace testsupport
