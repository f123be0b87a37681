#include "bbm/schemes/bbt/BBMgr_NfcTableCore.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"
#include "byteorder.h"
#include "ose.h"

namespace {
// The controller's layout: a 2048-byte main area.
constexpr u32 kMainBytes = 2048;
constexpr u32 kMarkEntries = 64;
constexpr u32 kScanPages = 4;
constexpr u16 kMixedData = 0x4242;
constexpr u16 kNoRoomData = 0x4444;
const char kWidthText[] = "device data width specified nither 16 nor 8!?";
constexpr size_t kTextBytes = 160;
}  // namespace

void BBMgr_NfcTableCore::Initialize() {
    const NFC_TABLE_FORM& form = Form();
    if (m_mainarea_sz_bytes != kMainBytes) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "The controller's table page needs a main area of 2048 bytes, not %u",
                      m_mainarea_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 90, form.file, text);
    }
    BBMgr_PartitionCore::Initialize();
    for (HostArray<u8>& p : m_table_page)
        if (p.empty()) p.Make(m_api_p, m_page_sz_bytes, 0xFF, 95, form.file);
    if (m_info.empty()) m_info.Make(m_api_p, m_dev_blocks, 0, 96, form.file);
    if (m_stream.empty()) m_stream.Make(m_api_p, 2 * static_cast<size_t>(m_page_sz_bytes), 0xFF, 97, form.file);
    m_info.Fill(0);
    m_found_index = -1;
    for (bool& f : m_found) f = false;
}

void BBMgr_NfcTableCore::LayoutChecks(bool lengthCheck, bool unusedEndsSkipped) {
    const char* file = Form().file;
    m_part_count = 0;
    for (u32 j = 0; j < m_parts.size(); ++j) {
        const BB_PARTITION& p = m_parts[j];
        if (unusedEndsSkipped && p.end == kNoBlock) continue;
        if (p.end < p.start) m_api_p->ErrorThrow(ERR_ALGO_JOB, 140, file, "Partition Start address exceeds end address.");
        if (lengthCheck && p.Size() < p.length)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 142, file, "Partition length exceeds partition size.");
        if (j > 0 && p.used && m_parts[j - 1].end >= p.start)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 145, file, "Partition overlap.");
    }
    for (u32 j = 0; j < m_parts.size(); ++j)
        if (m_parts[j].used) m_part_count = j + 1;
    LayoutCheck(Traits().keys);
}

void BBMgr_NfcTableCore::BlocksSelect() {
    for (u32 b = 0; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    for (u32 j = 0; j < m_part_count; ++j) {
        const BB_PARTITION& p = m_parts[j];
        const bool top = TablePartition(j) && TableDataFromTop();
        for (u32 k = 0; k < p.length; ++k) {
            const u64 b = top ? u64{p.end} - k : u64{p.start} + k;
            if (b < m_dev_blocks) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), true);
        }
    }
    m_api_p->BlockFlagCommit();
}

void BBMgr_NfcTableCore::MarkTableBuild() {
    SpecialBBmarkTableGenerate(m_bbmark_table_p, kMarkEntries, BBMARK_FORM_ONE_OF_8BIT, kWidthText, 160, Form().file);
}

bool BBMgr_NfcTableCore::SocketChecks(u32 i) {
    if (!TableWritten()) return true;
    for (u32 b : SortedBad(i)) {
        if (b < Form().recordableBlocks) continue;
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "Bad block %u on DUT%u cannot be recorded in the bad block table \n", b,
                      SocketNumChange(i + 1));
        SocketFail(i, text);
        return false;
    }
    return true;
}

u32 BBMgr_NfcTableCore::TableCopyBlock(u32 i, u32 j, u32 copy) const {
    const BB_PARTITION& p = m_parts[j];
    return ReverseSkipBlock(m_bad_blk_table_p[i], m_bad_blk_listed[i], p.end, copy + 1, p.start);
}

bool BBMgr_NfcTableCore::PartitionFits(u32 i, u32 j) {
    if (!BBMgr_PartitionCore::PartitionFits(i, j)) return false;
    if (!TablePartition(j) || TableCopyBlock(i, j, Form().tableBlocks - 1) != kNoBlock) return true;
    // No good block for the table in the partition.
    const u32 count = PartitionBadCount(i, j);
    char text[kTextBytes];
    std::snprintf(text, sizeof text, "Too many bad (%u) blocks in partition %u on DUT%u", count, j, SocketNumChange(i + 1));
    m_api_p->EvtLogPost(text);
    m_live = static_cast<u16>(m_live & ~(1u << i));
    if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), count, kNoRoomData) == 0)
        m_no_socket_left = true;
    return false;
}

void BBMgr_NfcTableCore::PartitionPlace(u32 i, u32 j, u32* map) {
    if (!TablePartition(j)) {
        BBMgr_PartitionCore::PartitionPlace(i, j, map);
        return;
    }
    const BB_PARTITION& p = m_parts[j];
    const u32 copies = Form().tableBlocks;
    u32 at[2] = {kNoBlock, kNoBlock};
    for (u32 c = 0; c < copies; ++c) {
        at[c] = TableCopyBlock(i, j, c);
        map[m_dev_blocks - 1 - c] = at[c];
    }
    const std::vector<u32>& bad = SortedBad(i);
    for (u64 b = p.start; b <= p.end && b < m_dev_blocks; ++b) {
        if (b + copies >= m_dev_blocks) continue;  // a table's own image block
        const bool isBad = std::binary_search(bad.begin(), bad.end(), static_cast<u32>(b));
        if (!isBad && b != at[0] && b != at[1]) map[b] = static_cast<u32>(b);
    }
    if (at[0] != m_dev_blocks - 1) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "Mapped socket: %u  BB/PP-table blocks to: %u ", SocketNumChange(i + 1), at[0]);
        m_api_p->EvtLogPost(text);
    }
    // Selected blocks of the partition without a place fail the socket, wherever its data lie.
    BlocksPlaced(i, map, p.start, u64{p.end} + 1);
}

void BBMgr_NfcTableCore::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    if (logBlk > m_dev_blocks - 1) m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 240, Form().file, "Wrong Block # Passed In");
    BBMgr_PartitionCore::BlockNumTranslate(logBlk, phys);
}

bool BBMgr_NfcTableCore::BadBlocksReadNotify() {
    if (m_scan_no_socket_left) return true;
    if (BBMgr_PartitionCore::BadBlocksReadNotify()) return true;
    if (ListingsPosted()) ListingsPost();
    return false;
}

void BBMgr_NfcTableCore::ListingsPost() {
    char text[kTextBytes];
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = kSockets; s-- > 0;) {
        if (!(active & (1u << s))) continue;
        for (u32 j = 0; j < m_part_count; ++j) {
            if (j == 0) m_api_p->EvtLogPost("Skt P StartB EndB Size BB");
            const BB_PARTITION& p = m_parts[j];
            if (!p.used) continue;
            std::snprintf(text, sizeof text, "%3X %1X %4d %4d %4d %4d", SocketNumChange(s + 1), j, static_cast<int>(p.start),
                          static_cast<int>(p.end), static_cast<int>(p.length), static_cast<int>(PartitionBadCount(s, j)));
            m_api_p->EvtLogPost(text);
        }
    }
    for (u32 s = kSockets; s-- > 0;)
        for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
            const u32 b = m_bad_blk_table_p[s][e].badBlk;
            const u32 to = m_map_p[s] && b < m_dev_blocks ? m_map_p[s][b] : kNoBlock;
            std::snprintf(text, sizeof text, "SKT:%u, Blocks mapped %d --> %d", SocketNumChange(s + 1), static_cast<int>(b),
                          static_cast<int>(to));
            m_api_p->EvtLogPost(text);
        }
}

u32 BBMgr_NfcTableCore::GetNumBlocksPreProg() { return 1; }

u32 BBMgr_NfcTableCore::GetPreProgBlock(u32, u32 phys[4]) {
    const u32 b = m_dev_blocks - 1;
    BlockNumTranslate(b, phys);
    char text[kTextBytes];
    std::snprintf(text, sizeof text, Form().preProgText, static_cast<int>(b));
    m_api_p->EvtLogPost(text);
    return b;
}

int BBMgr_NfcTableCore::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgr_NfcTableCore::BB_TableGetNumPages() { return kScanPages; }

int BBMgr_NfcTableCore::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i < 0 || i >= static_cast<int>(kScanPages)) return 0;
    page = 0;
    blk = static_cast<int>(m_dev_blocks - kScanPages) + i;
    return 1;
}

int BBMgr_NfcTableCore::BB_InitialHandleBBMark() {
    // Every scan starts afresh: what an earlier device set's tables said counts no more.
    m_found_index = -1;
    m_info.Fill(0);
    for (bool& f : m_found) f = false;
    m_scan_no_socket_left = false;
    return 1;
}

int BBMgr_NfcTableCore::BB_TableAnalyzeResult(int i, u16* bufs[4]) {
    SearchPost(static_cast<u32>(i));
    if (i < 0 || i >= static_cast<int>(kScanPages) || m_stream.empty()) return 0;
    const u32 blockRead = m_dev_blocks - kScanPages + static_cast<u32>(i);
    const u16 active = ActiveDUTMaskGet();
    const u32 words = m_page_size + m_spare_size;
    std::vector<u8> bus(2 * static_cast<size_t>(words));
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || !bufs[s]) continue;
        // The words as the bus delivered them, high byte first; then the target's byte order.
        for (u32 w = 0; w < words; ++w) Be16Store(&bus[2 * w], bufs[s][w]);
        BBTable_Flexmemcpy(m_stream.get(), bus.data(), 0, 0);
        BBMgr_SwapEndian(m_stream.get(), 0, nullptr, 0);
        if (!TableRead(s, m_stream.get(), blockRead, static_cast<u32>(i))) continue;
        m_found[s] = true;
        m_found_index = i;
    }
    return 1;
}

void BBMgr_NfcTableCore::TableStateBad(u32 s, u32 b, u32 blockRead, u32 i) {
    if (b >= m_dev_blocks) return;
    if (b == blockRead && DebugLevel() != 0) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "BBmark found: s:%u b:%u i:%u, Disabling Erase & Program for BBTABLE block.",
                      SocketNumChange(s + 1), b, i);
        m_api_p->EvtLogPost(text);
    }
    m_info[b] = static_cast<u8>(m_info[b] | (1u << s));
}

int BBMgr_NfcTableCore::BB_GetBadBlockInfo(u8* bbInfo) {
    if (!bbInfo || m_found_index < 0) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || m_found[s]) continue;
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_found_index));
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), kMixedData, 1) == 0)
            m_scan_no_socket_left = true;
    }
    for (u32 b = 0; b < m_dev_blocks; ++b) bbInfo[b] = m_info[b];
    return 1;
}
