#include "bbm/schemes/vendor/BBMgr_Lirabelko2_1.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Lirabelko2_1_27";
const char kKeyLanguageCnt[] = "Lirabelko2 - language cnt";
// x_0 (one block), x_1 .. x_7 (two blocks each), w_1 and w_2 (four blocks each).
constexpr u32 kPairRegions = 7;
constexpr u32 kW1 = 8;
constexpr u32 kW2 = 9;
constexpr u32 kSkipAreaStart = 449;  // the last skipped area: 449 .. G_0 - 1
}  // namespace

BB_SCHEME_REGISTRATION("Lirabelko2", 0x41, kFile, BBMgr_Lirabelko2_1::Construct)

BadBlockMgr* BBMgr_Lirabelko2_1::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Lirabelko2_1>(p); }

BBMgr_Lirabelko2_1::BBMgr_Lirabelko2_1(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                       u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                       u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                       u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_Lirabelko2Core(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                           dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset, kFile,
                           "BBMgr_Lirabelko2_1: dtor\n") {}

void BBMgr_Lirabelko2_1::LayoutBuild(LAYOUT& l) {
    SFValueGetPrivate(kKeyLanguageCnt, &m_languageCnt, 29, kFile);
    if (m_languageCnt != 4 && m_languageCnt != 5)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 31, kFile, "Parameter out of range: Lirabelko2 - language cnt ");
    const u32 d = m_dev_blocks;
    const u32 span = kLanguageBlocks * m_languageCnt;
    // The smallest device whose areas keep their order: 449 .. G_0 - 1 holds a block.
    l.minBlocks = span + kSkipAreaStart + 1;
    const u32 g0 = d > span ? d - span : 0;

    l.rules = {{0, 0, RULE_SKIP, 0, d - 1}, {1, 64, RULE_SKIP, 1, 64}, {65, 65, RULE_REGION, 0, 0}};
    for (u32 j = 0; j < kPairRegions; ++j) l.rules.push_back({66 + 2 * j, 67 + 2 * j, RULE_REGION, j + 1, 0});
    l.rules.push_back({80, 83, RULE_REGION, kW1, 0});
    l.rules.push_back({84, 87, RULE_REGION, kW2, 0});
    l.rules.push_back({88, 128, RULE_FIXED, 128, 0});
    l.rules.push_back({129, 384, RULE_SKIP, 129, 384});
    l.rules.push_back({385, 448, RULE_SKIP, 385, 448});
    l.rules.push_back({kSkipAreaStart, g0 - 1, RULE_SKIP, kSkipAreaStart, g0 - 1});
    for (u32 g = 0; g < m_languageCnt; ++g) {
        const u32 start = g0 + kLanguageBlocks * g;
        l.languageStarts.push_back(start);
        l.rules.push_back({start, start + kLanguageBlocks - 1, RULE_LANGUAGE, g, 0});
    }

    l.regions.push_back({kNoRegion, 65, 1});
    l.regions.push_back({0, 1, 2});
    for (u32 j = 2; j <= kPairRegions; ++j) l.regions.push_back({j - 1, 2, 2});
    l.regions.push_back({kPairRegions, 2, 4});
    l.regions.push_back({kW1, 4, 4});

    l.fixedEntries = {{1, ENTRY_BLOCK, 65, 0}, {22, ENTRY_BLOCK, 129, 0}, {24, ENTRY_BLOCK, 385, 0},
                      {26, ENTRY_BLOCK, 449, 0}};
    l.entries = {{0, ENTRY_VALID, 1, 0}, {2, ENTRY_REGION, 0, 0}};
    for (u32 j = 0; j < kPairRegions; ++j) {
        l.entries.push_back({3 + 2 * j, ENTRY_REGION, j + 1, 0});
        l.entries.push_back({4 + 2 * j, ENTRY_REGION, j + 1, 2});
    }
    l.entries.push_back({17, ENTRY_REGION, kW1, 0});
    l.entries.push_back({18, ENTRY_REGION, kW1, 4});
    l.entries.push_back({19, ENTRY_REGION, kW2, 0});
    l.entries.push_back({20, ENTRY_REGION, kW2, 4});
    l.entries.push_back({21, ENTRY_REGION, kW2, 4});
    l.entries.push_back({23, ENTRY_VALID, 129, 0});
    l.entries.push_back({25, ENTRY_VALID, 385, 0});

    l.copies.push_back({0, {80, 81}});
    l.copies.push_back({10, {84, 85}});
    l.rewrites.push_back({80, 81, kW1, 2});
    l.rewrites.push_back({84, 85, kW2, 2});
    for (u32 g = 0; g < m_languageCnt; ++g) {
        const u32 start = l.languageStarts[g];
        l.copies.push_back({20 + 30 * g, {start, start + 1, start + 2, start + 3, start + 68, start + 69}});
        l.rewrites.push_back({start, start + 2, kNoRegion, 0});
        l.rewrites.push_back({start + 1, start + 3, kNoRegion, 0});
        l.rewrites.push_back({start + 68, start + 69, kNoRegion, 0});
    }
    l.slots = 20 + 30 * m_languageCnt;
}
