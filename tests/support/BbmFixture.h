// Common ground for the scheme tests: a simulated board linked to the host, so the active-socket
// mask the schemes read is what the host's socket states say (a failed or disabled socket leaves
// REG_DUT_SEL), and a test-only scheme that exposes the base services as they are.
#pragma once
#include <memory>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/board/Board.h"
#include "sim/board/BoardHostLink.h"
#include "support/ModuleTest.h"

namespace testsupport {

// Owns a scheme built in the aligned object buffer and releases it the way the algorithm does.
struct SchemeRelease {
    void operator()(BadBlockMgr* s) const { s->DeleteObj(); }
};
template <class T = BadBlockMgr>
using SchemePtr = std::unique_ptr<T, SchemeRelease>;

// The record the NAND algorithm fills for this device: 8192 blocks of 64 pages, 1024 + 32 words
// a page on a 16-bit bus, at most 160 bad blocks.
BadBlockMgr::BB_SCHEME_PARAMS DeviceSchemeParams(FlashProgAPI* api);

// Derived from the base only: page data, lists, checks and the skip translation are the base's.
// The block counts are the test's choice; the mark table is built through the base's builders
// and answered only while the scheme holds one.
class TestScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    // Built in the aligned object buffer like every scheme; released with DeleteObj.
    static TestScheme* Build(BB_SCHEME_PARAMS p);

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override { BlockNumTranslate_Skip(logBlk, phys, 0); }
    u32 NumBlocksProgGet() override { return progBlocks; }
    u32 NumBlocksReadGet() override { return readBlocks; }
    bool HasSpecialBBmark() override { return markTable != nullptr; }
    u16* GetSpecialBBmark() override { return markTable; }
    ~TestScheme() override;

    using BadBlockMgr::SpecialBBmarkTableCode;
    using BadBlockMgr::SpecialBBmarkTableFixed;
    using BadBlockMgr::SpecialBBmarkTableGenerate;
    using BadBlockMgr::m_bad_blk_found;
    using BadBlockMgr::m_bad_blk_listed;
    using BadBlockMgr::m_bad_blk_table_p;
    using BadBlockMgr::m_initialized;
    using BadBlockMgr::m_needed_good_blk_size;
    using BadBlockMgr::m_needed_good_blk_start;
    using BadBlockMgr::m_post_info_count;
    using BadBlockMgr::m_prog_spare;

    // The listed bad blocks of socket index i, in list order.
    std::vector<u32> Listed(u32 i) const;

    u32 progBlocks = 0;
    u32 readBlocks = 0;
    u16* markTable = nullptr;
};

// A test scheme that builds its own program pages: PageDataGet is its own, PageDataGetRead the
// base's.
class OwnPagesScheme : public TestScheme {
public:
    using TestScheme::TestScheme;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    u8 ownPage[16] = {};
};

class BbmTest : public ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Reports each block on the sockets of its mask, as the power-up does.
    static void Report(BadBlockMgr* s, const std::vector<std::pair<u16, u32>>& blocks);

    sim::Board board;
    sim::Board::Installation installed{board};
    sim::BoardHostLink link{board};
    BadBlockMgr::BB_SCHEME_PARAMS params{};
};

// Saves the registry and puts it back: a test may register schemes of its own meanwhile.
class RegistryScope {
public:
    RegistryScope();
    ~RegistryScope();
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

private:
    BadBlockMgr::BBSchemeQuery m_saved[BadBlockMgr::kMaxSchemes];
    int m_count;
};

}  // namespace testsupport
