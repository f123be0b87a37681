#include "support/BbmFixture.h"

#include <cstring>

namespace testsupport {

BadBlockMgr::BB_SCHEME_PARAMS DeviceSchemeParams(FlashProgAPI* api) {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.devBlocks = 8192;
    p.imageBlocks = 8192;
    p.pagesPerBlock = 64;
    p.blkBadMax = 160;
    p.mainWords = 1024;
    p.spareWords = 32;
    p.api_p = api;
    p.dataWidth = 16;
    return p;
}

TestScheme* TestScheme::Build(BB_SCHEME_PARAMS p) {
    return static_cast<TestScheme*>(SchemeBuild<TestScheme>(&p));
}

TestScheme::~TestScheme() {
    if (markTable) m_api_p->MemFree(markTable);
}

std::vector<u32> TestScheme::Listed(u32 i) const {
    std::vector<u32> out;
    for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) out.push_back(m_bad_blk_table_p[i][k].badBlk);
    return out;
}

void OwnPagesScheme::PageDataGet(u32, u32, DATA_MODE_E& mode, u8* data[4], ImagePageInfo&) {
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) data[i] = ownPage;
}

void BbmTest::SetUp() {
    ModuleTest::SetUp();
    host.AttachBoard(&link);
    RegisterHost();
    params = DeviceSchemeParams(&host);
}

void BbmTest::TearDown() {
    EXPECT_TRUE(host.MemoryProblems().empty()) << host.MemoryProblems().front();
    host.AttachBoard(nullptr);
    ModuleTest::TearDown();
}

void BbmTest::Report(BadBlockMgr* s, const std::vector<std::pair<u16, u32>>& blocks) {
    for (const auto& b : blocks) EXPECT_EQ(s->ReportBadBlock(b.first, b.second), 0);
}

RegistryScope::RegistryScope() : m_count(BadBlockMgr::iNumBBQEntries) {
    std::memcpy(m_saved, BadBlockMgr::BBQ_Ptrs, sizeof m_saved);
}

RegistryScope::~RegistryScope() {
    std::memcpy(BadBlockMgr::BBQ_Ptrs, m_saved, sizeof m_saved);
    BadBlockMgr::iNumBBQEntries = m_count;
}

}  // namespace testsupport
