/*
 * Runs the skip scheme with its scan, mark and translation hooks answered from g_config, while
 * g_record keeps what the scheme was asked. In a page check, BB_InitialHandleBBMark sizes m_found,
 * BB_MarkAnalyzePageResult fills it and BB_GetBadBlockInfo merges it into the caller's array; in a
 * table scan, BB_TableAnalyzeResult collects tableLists for the same merge. BB_InitialHandleBBMark
 * has to run before either scan, as it clears earlier results. ScanSchemeScope resets both
 * globals, so the configuration is set after it.
 */
#include "support/TestSchemeScan.h"

#include <cstdio>

namespace testsupport {

namespace {
const char kFile[] = "..\\TestSchemeScan";

ScanSchemeConfig g_config;
ScanSchemeRecord g_record;

std::string Hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

bool QueryScanScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, kScanSchemeName, kScanSchemeId, kFile,
                                            TestSchemeScan::Construct);
}

// A table page holds at most this many blocks per socket; anything else is no table.
constexpr u16 kMaxTableBlocks = 64;
}  // namespace

ScanSchemeConfig& ScanScheme() { return g_config; }
ScanSchemeRecord& ScanRecord() { return g_record; }

BadBlockMgr* TestSchemeScan::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<TestSchemeScan>(p); }

TestSchemeScan::~TestSchemeScan() = default;

void TestSchemeScan::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    BBMgr_Skip::BlockNumTranslate(logBlk, phys);
    if (logBlk < g_config.unmappedFrom) return;
    for (u32 i = 0; i < kSockets; ++i)
        if (g_config.unmappedMask & (1u << i)) phys[i] = 0xFFFFFFFFu;
}

int TestSchemeScan::ReportBadBlock(u16 socketMask, u32 blk) {
    g_record.calls.push_back("ReportBadBlock(" + Hex(socketMask) + "," + std::to_string(blk) + ")");
    return BBMgr_Skip::ReportBadBlock(socketMask, blk);
}

int TestSchemeScan::ReportBackBadBlock(u8* bbInfo) {
    g_record.calls.push_back("ReportBackBadBlock");
    // Copies one byte per device block before the base gets the array, so the record shows the
    // input whatever the base does with it.
    g_record.reportedInfo.assign(bbInfo, bbInfo + m_dev_blocks);
    return BBMgr_Skip::ReportBackBadBlock(bbInfo);
}

void TestSchemeScan::NewDevicesNotify() {
    g_record.calls.push_back("NewDevicesNotify");
    BBMgr_Skip::NewDevicesNotify();
}

bool TestSchemeScan::BadBlocksReadNotify() {
    g_record.calls.push_back("BadBlocksReadNotify");
    return BBMgr_Skip::BadBlocksReadNotify();
}

void TestSchemeScan::PostBadBlockInfo() {
    g_record.calls.push_back("PostBadBlockInfo");
    BBMgr_Skip::PostBadBlockInfo();
}

int TestSchemeScan::GetBlocksToMarkBad(int counts[4], u32* lists[4], u8* markPage, int* markPages) {
    g_record.calls.push_back("GetBlocksToMarkBad");
    // Result 2 returns with the output arguments unwritten.
    if (g_config.markResult == 2) return 2;
    for (u32 i = 0; i < kSockets; ++i) {
        // The lists handed out point into these member copies, so they stay valid until
        // CleanUpGetBlocksToMarkBad clears them or the next call assigns them again.
        m_markLists[i] = g_config.blocksToMark[i];
        counts[i] = static_cast<int>(m_markLists[i].size());
        lists[i] = m_markLists[i].empty() ? nullptr : m_markLists[i].data();
    }
    // The first spare word of the mark page carries the mark, high byte first.
    markPage[m_mainarea_sz_bytes] = static_cast<u8>(g_config.markWord >> 8);
    // A markWord of 0x1234 puts 0x12 in the first spare byte and 0x34 here.
    markPage[m_mainarea_sz_bytes + 1] = static_cast<u8>(g_config.markWord);
    *markPages = g_config.markPages;
    return g_config.markResult;
}

void TestSchemeScan::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {
    g_record.calls.push_back("CleanUpGetBlocksToMarkBad");
    for (u32 i = 0; i < kSockets; ++i) {
        counts[i] = 0;
        lists[i] = nullptr;
        m_markLists[i].clear();
    }
}

bool TestSchemeScan::FillBadBlocksWithZeros() { return g_config.fillWithZeros; }
bool TestSchemeScan::EraseBadBlockBeforeFillWithZeros() { return g_config.eraseBeforeFill; }
int TestSchemeScan::BB_QueryStyle() { return g_config.style; }

int TestSchemeScan::BB_InitialHandleBBMark() {
    g_record.calls.push_back("BB_InitialHandleBBMark");
    m_markTable = g_config.markTable;
    // A block at or above pageCheckBlocks has no entry; BB_MarkAnalyzePageResult checks this size
    // before it stores.
    m_found.assign(g_config.pageCheckBlocks, std::array<u16, 4>{});
    for (auto& l : g_record.tableLists) l.clear();
    return 1;
}

int TestSchemeScan::BB_MarkGetNumPages(int blk) {
    return static_cast<u32>(blk) < g_config.pageCheckBlocks ? 1 : 0;
}

int TestSchemeScan::BB_MarkQueryPage(int, int blk, int& page, u16* data, u16* mask) {
    g_record.markQueries.push_back(blk);
    page = 0;
    for (u32 w = 0; w < m_page_sz_words; ++w) {
        data[w] = 0xFFFF;
        mask[w] = w == m_page_size ? 0x0000 : 0xFFFF;  // only the mark word is compared
    }
    return 1;
}

u16 TestSchemeScan::BB_MarkAnalyzePageResult(int, int blk, u16* result) {
    // Bits 0 to 3 flag the sockets whose mark word failed. With 0x5 here at stopAtBlock, the
    // answer is 0x0F05: sockets 0 and 2 are bad, and the scan is asked to stop on all four.
    const u16 bad = static_cast<u16>(result[m_page_size] & 0xF);
    if (static_cast<u32>(blk) < m_found.size())
        for (u32 i = 0; i < kSockets; ++i) m_found[blk][i] = (bad >> i) & 1;
    const u16 stop = static_cast<u32>(blk) == g_config.stopAtBlock ? 0x0F00 : 0;
    return static_cast<u16>(stop | bad);
}

int TestSchemeScan::BB_TableGetNumPages() { return static_cast<int>(g_config.tablePages.size()); }

int TestSchemeScan::BB_TableQueryPage(int i, int& blk, int& page) {
    blk = g_config.tablePages.at(i).first;
    page = g_config.tablePages.at(i).second;
    return 1;
}

int TestSchemeScan::BB_TableAnalyzeResult(int, u16* bufs[4]) {
    ++g_record.tablePagesAnalyzed;
    for (u32 i = 0; i < kSockets; ++i) {
        const u16 n = bufs[i][0];
        // An erased table page reads n = 0xFFFF and is passed over; 64 is the largest count
        // accepted.
        if (n > kMaxTableBlocks) continue;
        for (u16 k = 1; k <= n; ++k) g_record.tableLists[i].push_back(bufs[i][k]);
    }
    return 1;
}

int TestSchemeScan::BB_GetBadBlockInfo(u8* bbInfo) {
    g_record.calls.push_back("BB_GetBadBlockInfo");
    // Flags are ORed in, so marks already in bbInfo stay, and a block found by both scans still
    // has one bit per socket. Table entries beyond the device are dropped by the check against
    // m_dev_blocks.
    for (u32 b = 0; b < m_found.size(); ++b)
        for (u32 i = 0; i < kSockets; ++i)
            if (m_found[b][i]) bbInfo[b] |= static_cast<u8>(1u << i);
    for (u32 i = 0; i < kSockets; ++i)
        for (u32 b : g_record.tableLists[i])
            if (b < m_dev_blocks) bbInfo[b] |= static_cast<u8>(1u << i);
    return g_config.badBlockInfoOk ? 1 : 0;
}

// Answers from the copy taken in BB_InitialHandleBBMark, so a markTable set later has no effect
// until that call.
bool TestSchemeScan::HasSpecialBBmark() { return !m_markTable.empty(); }

u16* TestSchemeScan::GetSpecialBBmark() { return m_markTable.empty() ? nullptr : m_markTable.data(); }

ScanSchemeScope::ScanSchemeScope() {
    g_config = ScanSchemeConfig{};
    g_record = ScanSchemeRecord{};
    BadBlockMgr::AddBBScheme(QueryScanScheme);
}

ScanSchemeScope::~ScanSchemeScope() = default;

}  // namespace testsupport
