// A test-only scheme for the checks around programming: "Skip Bad Blocks" as it is, plus blocks
// to be programmed and verified before the pass (image blocks, or a block of the scheme's own at
// the end of the device whose first page it supplies itself), and the disturbed blank check with
// sockets that get no page 0 data for some blocks.
//
// It is registered at run time only (PreProgSchemeScope), under a test-only ID, so the listing
// of the module's schemes never shows it.
#pragma once
#include <map>
#include <vector>

#include "bbm/schemes/skip/BBMgr_Skip.h"
#include "support/BbmFixture.h"

namespace testsupport {

constexpr u32 kPreProgSchemeId = 0xF1;
constexpr char kPreProgSchemeName[] = "Test pre-programmed blocks";
// What GetPreProgBlock answers for the scheme's own block (the last block of the device).
constexpr u32 kOwnPreProgBlock = 0xFFFFFFFFu;

struct PreProgSchemeConfig {
    // GetPreProgBlock's answers, in order: image blocks, or kOwnPreProgBlock.
    std::vector<u32> preProgBlocks;
    // Page 0 of the scheme's own block (page bytes); its other pages are not written.
    std::vector<u8> ownPage;
    // Disturbed blank check: per image block, the sockets (bit i = socket index i) that get no
    // page 0 data.
    bool disturbedBlankCheck = false;
    std::map<u32, u8> emptyPageZero;
    // NumBlocksProgGet; 0: the skip scheme's own.
    u32 progBlocks = 0;
    // NumWordsProgPerPageGet; 0: the base's (main and spare area).
    u32 progWords = 0;
};

PreProgSchemeConfig& PreProgScheme();  // the configuration every built scheme follows

class TestSchemePreProg : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    u32 GetNumBlocksPreProg() override;
    u32 GetPreProgBlock(u32 i, u32 phys[4]) override;
    bool BBMDisturbBlankCheck() override;
    u32 NumBlocksProgGet() override;
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    ~TestSchemePreProg() override;
};

// Registers the scheme for the scope's life and starts a fresh configuration.
class PreProgSchemeScope {
public:
    PreProgSchemeScope();
    ~PreProgSchemeScope();
    PreProgSchemeScope(const PreProgSchemeScope&) = delete;
    PreProgSchemeScope& operator=(const PreProgSchemeScope&) = delete;

private:
    RegistryScope m_registry;
};

}  // namespace testsupport
