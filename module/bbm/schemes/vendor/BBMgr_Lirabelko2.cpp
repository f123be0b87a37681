#include "bbm/schemes/vendor/BBMgr_Lirabelko2.h"

namespace {
const char kFile[] = "..\\BBMgr_Lirabelko2";
constexpr u32 kSmallRegions = 7;  // x_0 .. x_6, then w
constexpr u32 kW = kSmallRegions;
constexpr u32 kLanguages = 3;
constexpr u32 kLanguagesFromEnd = 1524;  // B = D - 1524
constexpr u32 kTailBlocks = 330;         // T = D - 330
}  // namespace

BB_SCHEME_REGISTRATION("Lirabelko2", 0x33, kFile, BBMgr_Lirabelko2::Construct)

BadBlockMgr* BBMgr_Lirabelko2::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Lirabelko2>(p); }

BBMgr_Lirabelko2::BBMgr_Lirabelko2(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                   u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart,
                                   u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize,
                                   u32 bbMarkOffset)
    : BBMgr_Lirabelko2Core(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                           dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset, kFile,
                           "BBMgr_Lirabelko2: dtor\n") {}

void BBMgr_Lirabelko2::LayoutBuild(LAYOUT& l) {
    const u32 d = m_dev_blocks;
    // The smallest device whose areas keep their order: 513 .. B - 1 holds a block.
    l.minBlocks = kLanguagesFromEnd + 514;
    const u32 b = d > kLanguagesFromEnd ? d - kLanguagesFromEnd : 0;
    const u32 t = d > kTailBlocks ? d - kTailBlocks : 0;

    l.rules = {{0, 0, RULE_SKIP, 0, d - 1}, {1, 64, RULE_SKIP, 1, 64}};
    for (u32 j = 0; j < kSmallRegions; ++j) l.rules.push_back({65 + 2 * j, 66 + 2 * j, RULE_REGION, j, 0});
    l.rules.push_back({79, 81, RULE_REGION, kW, 0});
    l.rules.push_back({82, 192, RULE_FIXED, 192, 0});
    l.rules.push_back({193, 448, RULE_SKIP, 193, 448});
    l.rules.push_back({449, 512, RULE_SKIP, 449, 512});
    l.rules.push_back({513, b - 1, RULE_SKIP, 513, b - 1});
    for (u32 g = 0; g < kLanguages; ++g) {
        const u32 start = b + kLanguageBlocks * g;
        l.languageStarts.push_back(start);
        l.rules.push_back({start, start + kLanguageBlocks - 1, RULE_LANGUAGE, g, 0});
    }
    l.rules.push_back({t, d - 1, RULE_SKIP, t, d - 1});

    l.regions.push_back({kNoRegion, 65, 2});
    for (u32 j = 1; j < kSmallRegions; ++j) l.regions.push_back({j - 1, 2, 2});
    l.regions.push_back({kSmallRegions - 1, 2, 3});

    l.fixedEntries = {{1, ENTRY_BLOCK, 65, 0},  {19, ENTRY_BLOCK, 193, 0}, {21, ENTRY_BLOCK, 449, 0},
                      {23, ENTRY_BLOCK, 513, 0}, {24, ENTRY_BLOCK, t, 0},   {25, ENTRY_BLOCK, d, 0}};
    l.entries = {{0, ENTRY_VALID, 1, 0}};
    for (u32 j = 0; j < kSmallRegions; ++j) {
        l.entries.push_back({2 + 2 * j, ENTRY_REGION, j, 0});
        l.entries.push_back({3 + 2 * j, ENTRY_REGION, j, 2});
    }
    l.entries.push_back({16, ENTRY_REGION, kW, 0});
    l.entries.push_back({17, ENTRY_REGION, kW, 3});
    l.entries.push_back({18, ENTRY_REGION, kW, 3});
    l.entries.push_back({20, ENTRY_VALID, 193, 0});
    l.entries.push_back({22, ENTRY_VALID, 449, 0});

    for (u32 g = 0; g < kLanguages; ++g) {
        const u32 start = l.languageStarts[g];
        l.copies.push_back({30 * g, {start, start + 1, start + 2, start + 3, start + 68, start + 69}});
        l.rewrites.push_back({start, start + 2, kNoRegion, 0});
        l.rewrites.push_back({start + 1, start + 3, kNoRegion, 0});
        l.rewrites.push_back({start + 68, start + 69, kNoRegion, 0});
    }
    l.copies.push_back({90, {79, 80}});
    l.rewrites.push_back({79, 80, kW, 2});
    l.slots = 100;
}
