// A test-only scheme for the device cycle: "Skip Bad Blocks" as it is, plus every seam the
// registered schemes leave at their defaults, made configurable: the scan style it asks for
// (page check or table), whether its scan result is good, blocks it wants marked bad, the zero
// fill of bad blocks, and a translation that leaves a socket out. It records the power-up and
// power-down calls in their order and a copy of the bad-block info array it was given.
//
// It is registered at run time only (ScanSchemeScope), under a test-only ID, so the listing of
// the module's schemes never shows it.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bbm/schemes/skip/BBMgr_Skip.h"
#include "support/BbmFixture.h"

namespace testsupport {

constexpr u32 kScanSchemeId = 0xF0;
constexpr char kScanSchemeName[] = "Test device cycle";

struct ScanSchemeConfig {
    int style = 0;  // BB_QueryStyle

    // Page check: blocks below pageCheckBlocks get one query each, page 0 with the mark word
    // (spare word 0) compared against 0xFFFF. At stopAtBlock the scheme asks the scan to stop
    // (high byte of its answer = every socket).
    u32 pageCheckBlocks = 0;
    u32 stopAtBlock = 0xFFFFFFFFu;

    // Table: the pages to read, in order. A table page holds, per socket, word 0 = n and words
    // 1..n = the bad blocks of that socket.
    std::vector<std::pair<int, int>> tablePages;

    bool badBlockInfoOk = true;  // what BB_GetBadBlockInfo answers

    // GetBlocksToMarkBad: its result, the blocks per socket, the mark pages and the word the mark
    // page carries at its first spare word.
    int markResult = 2;
    std::array<std::vector<u32>, 4> blocksToMark{};
    int markPages = 0;
    u16 markWord = 0x0000;

    // A special bad-block-mark table (SPECIAL_BBMARK_E codes from spare word 0); empty: none.
    std::vector<u16> markTable;

    bool fillWithZeros = false;
    bool eraseBeforeFill = false;

    // Image blocks at or above this are left out (0xFFFFFFFF) on the sockets of unmappedMask.
    u32 unmappedFrom = 0xFFFFFFFFu;
    u8 unmappedMask = 0;
};

struct ScanSchemeRecord {
    std::vector<std::string> calls;  // the device-set calls, e.g. "ReportBadBlock(0x1,2)"
    std::vector<u8> reportedInfo;    // the array ReportBackBadBlock was given
    std::vector<int> markQueries;    // blocks the page check asked about
    int tablePagesAnalyzed = 0;
    std::array<std::vector<u32>, 4> tableLists{};
};

ScanSchemeConfig& ScanScheme();   // the configuration the next built scheme takes
ScanSchemeRecord& ScanRecord();   // what the built scheme saw

class TestSchemeScan : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    int ReportBadBlock(u16 socketMask, u32 blk) override;
    int ReportBackBadBlock(u8* bbInfo) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void PostBadBlockInfo() override;
    int GetBlocksToMarkBad(int counts[4], u32* lists[4], u8* markPage, int* markPages) override;
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override;
    bool FillBadBlocksWithZeros() override;
    bool EraseBadBlockBeforeFillWithZeros() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int i, int blk, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int i, int blk, u16* result) override;
    int BB_MarkGetNumPages(int blk) override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16* bufs[4]) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~TestSchemeScan() override;

private:
    std::vector<u16> m_markTable;
    std::array<std::vector<u32>, 4> m_markLists{};
    std::vector<std::array<u16, 4>> m_found;  // per block below pageCheckBlocks
};

// Registers the scheme for the scope's life and starts a fresh configuration and record.
class ScanSchemeScope {
public:
    ScanSchemeScope();
    ~ScanSchemeScope();
    ScanSchemeScope(const ScanSchemeScope&) = delete;
    ScanSchemeScope& operator=(const ScanSchemeScope&) = delete;

private:
    RegistryScope m_registry;
};

}  // namespace testsupport
