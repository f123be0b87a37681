#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

#include <algorithm>
#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"
#include "platform/LM_Phapi.h"

const PARTITION_KEYS kQmpKeys = {"QMP", 1, 16, nullptr, false};
const PARTITION_KEYS kSmpKeys28 = {"SMP", 1, 28, "SMP Partition Number", true};
const PARTITION_KEYS kSmpKeys16 = {"SMP", 1, 16, "SMP Partition Number", true};
const char kReserveTextSkt[] = "Not enough blocks in partition %d on SKT %d \n";
const char kReserveTextDut[] = "Not enough blocks in partition %d on DUT%d \n";

namespace {
const char kEndText[] = "Partition End Address exceeds device size.";
const char kStartText[] = "Partition Start Address is invalid value.";
const char kLengthText[] = "Partition Length is invalid value.";
const char kMapMemoryText[] = "No Enough memory allocated\n";
constexpr size_t kKeyNameBytes = 64;
constexpr size_t kTextBytes = 200;

// The configurable tables' sizes by the main area's bytes; other main areas take the standard 64.
u32 TableEntriesByMain(u32 mainBytes) {
    switch (mainBytes) {
    case 512: return 16;
    case 4096: return 224;
    default: return 64;
    }
}

const SPECIAL_BBMARK_POS kFixed9Marks8[] = {{0, BBMARK_LOW_AND}, {5, BBMARK_LOW_AND}};
const SPECIAL_BBMARK_POS kFixed9Marks16[] = {{0, BBMARK_WORD_AND}, {5, BBMARK_WORD_AND}};
const SPECIAL_BBMARK_POS kFixed55Marks8[] = {{0, BBMARK_LOW_AND}, {52, BBMARK_LOW_AND}, {53, BBMARK_LOW_AND}};
const SPECIAL_BBMARK_POS kFixed55Marks16[] = {{0, BBMARK_WORD_AND}, {26, BBMARK_WORD_AND}, {27, BBMARK_WORD_AND}};
const SPECIAL_BBMARK_POS kNfcMarks8[] = {{0, BBMARK_LOW_AND}, {53, BBMARK_LOW_AND}};
const SPECIAL_BBMARK_POS kNfcMarks16[] = {{0, BBMARK_WORD_AND}, {5, BBMARK_WORD_AND}};
template <size_t N>
constexpr u32 Count(const SPECIAL_BBMARK_POS (&)[N]) {
    return static_cast<u32>(N);
}
}  // namespace

template <class Base>
BBMgr_PartitionCore<Base>::~BBMgr_PartitionCore() {
    for (u32 s = 0; s < kSockets; ++s) {
        if (m_map_p[s]) m_api_p->MemFree(m_map_p[s]);
        m_map_p[s] = nullptr;
    }
    if (m_bbmark_table_p) m_api_p->MemFree(m_bbmark_table_p);
    m_bbmark_table_p = nullptr;
}

template <class Base>
void BBMgr_PartitionCore<Base>::Initialize() {
    Base::Initialize();
    m_parts.clear();
    PartitionsRead();
    PartitionsCheck();
    BlocksSelect();
    // The maps survive a second Initialize: their size depends only on the device.
    for (u32 s = 0; s < kSockets; ++s) {
        if (!m_map_p[s]) m_map_p[s] = static_cast<u32*>(m_api_p->MemAlloc(m_dev_blocks * 4));
        if (!m_map_p[s]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 120, File(), kMapMemoryText);
        std::fill_n(m_map_p[s], m_dev_blocks, kNoBlock);
    }
    m_live = 0;
    MarkTableBuild();
}

template <class Base>
void BBMgr_PartitionCore<Base>::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 s = 0; s < kSockets; ++s)
        phys[s] = (m_live & (1u << s)) && m_map_p[s] && logBlk < m_dev_blocks ? m_map_p[s][logBlk] : kNoBlock;
}

template <class Base>
u32 BBMgr_PartitionCore<Base>::NumBlocksProgGet() {
    return m_dev_blocks;
}

template <class Base>
u32 BBMgr_PartitionCore<Base>::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

template <class Base>
bool BBMgr_PartitionCore<Base>::BadBlocksReadNotify() {
    m_live = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_no_socket_left = false;
    // The base check has failed its sockets already: they are not mapped nor failed again.
    m_live = static_cast<u16>(BadBlockMgr::ActiveDUTMaskGet() & 0xF);
    MapBlocks();
    return m_no_socket_left;
}

template <class Base>
void BBMgr_PartitionCore<Base>::MapBlocks() {
    for (u32 i = 0; i < kSockets; ++i) {
        u32* map = m_map_p[i];
        m_sorted[i].clear();
        if (!map) continue;
        std::fill_n(map, m_dev_blocks, kNoBlock);
        if (!(m_live & (1u << i))) continue;
        const BadBlockMgr::BadBlkTable* list = m_bad_blk_table_p[i];
        for (u32 e = 0; list && e < m_bad_blk_listed[i]; ++e) m_sorted[i].push_back(list[e].badBlk);
        std::sort(m_sorted[i].begin(), m_sorted[i].end());
        m_sorted[i].erase(std::unique(m_sorted[i].begin(), m_sorted[i].end()), m_sorted[i].end());

        bool ok = SocketChecks(i);
        for (u32 j = 0; ok && j < m_parts.size(); ++j) {
            if (!m_parts[j].used) continue;
            ok = PartitionFits(i, j);
            if (!ok) break;
            if (m_parts[j].end >= m_dev_blocks)
                ExcErrorMsg(ERR_ASSERT, 162, File(), "assert failed: endPart<m_dev_blocks");
            if (static_cast<s32>(m_parts[j].start) < 0)
                ExcErrorMsg(ERR_ASSERT, 164, File(), "assert failed: logBlock>=0");
            PartitionPlace(i, j, map);
            ok = DataPlaced(i, j, map);
        }
        if (!ok) std::fill_n(map, m_dev_blocks, kNoBlock);
    }
}

template <class Base>
bool BBMgr_PartitionCore<Base>::DataPlaced(u32 i, u32 j, const u32* map) {
    return BlocksPlaced(i, map, m_parts[j].imageStart, m_parts[j].DataEnd());
}

template <class Base>
bool BBMgr_PartitionCore<Base>::BlocksPlaced(u32 i, const u32* map, u64 from, u64 to) {
    if (!(m_live & (1u << i))) return false;
    for (u64 k = from; k < to && k < m_dev_blocks; ++k) {
        if (map[k] != kNoBlock || !m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, static_cast<u32>(k))) continue;
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "Image block %u cannot be placed on DUT%u \n", static_cast<u32>(k),
                      BadBlockMgr::SocketNumChange(i + 1));
        SocketFail(i, text);
        return false;
    }
    return true;
}

template <class Base>
bool BBMgr_PartitionCore<Base>::HasSpecialBBmark() {
    if (!m_bbmark_table_p) return false;
    switch (Traits().markAnswer) {
    case PARTITION_MARK_SMALL_PAGE: return m_page_size <= 512;
    case PARTITION_MARK_LARGE_PAGE: return m_page_size > 512;
    default: return true;
    }
}

template <class Base>
u16* BBMgr_PartitionCore<Base>::GetSpecialBBmark() {
    return m_bbmark_table_p;
}

// ---- Hooks --------------------------------------------------------------------------------------

template <class Base>
void BBMgr_PartitionCore<Base>::PartitionsRead() {
    PartitionKeysRead(Traits().keys);
}

template <class Base>
void BBMgr_PartitionCore<Base>::PartitionsCheck() {
    // The start and length texts come before the layout's own, as the operator knows them.
    if (Traits().select == PARTITION_SELECT_DATA_ONLY) DataRangesTest();
    LayoutCheck(Traits().keys);
}

template <class Base>
void BBMgr_PartitionCore<Base>::BlocksSelect() {
    switch (Traits().select) {
    case PARTITION_SELECT_QMP: SelectQmp(true, true); break;
    case PARTITION_SELECT_QMP_OPEN_END: SelectQmp(false, false); break;
    case PARTITION_SELECT_DATA_ONLY: SelectDataOnly(); break;
    case PARTITION_SELECT_SMP:
        DeselectReserves(0);
        DeselectOutside();
        m_api_p->BlockFlagCommit();
        break;
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::MarkTableBuild() {
    const char* file = File();
    switch (Traits().table) {
    case PARTITION_TABLE_NONE: break;
    case PARTITION_TABLE_STANDARD_SPARE_BYTES:
        // One entry per spare-area byte, whatever the main area.
        this->SpecialBBmarkTableGenerate(m_bbmark_table_p, m_spare_sz_bytes, BBMARK_FORM_STANDARD, nullptr, 240, file);
        break;
    case PARTITION_TABLE_STANDARD_64:
        this->SpecialBBmarkTableGenerate(m_bbmark_table_p, 64, BBMARK_FORM_STANDARD, nullptr, 240, file);
        break;
    case PARTITION_TABLE_STANDARD_BY_MAIN:
        this->SpecialBBmarkTableGenerate(m_bbmark_table_p, TableEntriesByMain(m_mainarea_sz_bytes),
                                         BBMARK_FORM_STANDARD, nullptr, 240, file);
        break;
    case PARTITION_TABLE_FIXED_9:
        this->SpecialBBmarkTableFixed(m_bbmark_table_p, 9, kFixed9Marks8, Count(kFixed9Marks8), kFixed9Marks16,
                                      Count(kFixed9Marks16), 6, nullptr, 250, file);
        break;
    case PARTITION_TABLE_FIXED_55:
        this->SpecialBBmarkTableFixed(m_bbmark_table_p, 55, kFixed55Marks8, Count(kFixed55Marks8),
                                      kFixed55Marks16, Count(kFixed55Marks16), m_dev_word_size == 1 ? 54 : 28,
                                      nullptr, 250, file);
        break;
    case PARTITION_TABLE_NFC_64:
        this->SpecialBBmarkTableFixed(m_bbmark_table_p, 64, kNfcMarks8, Count(kNfcMarks8), kNfcMarks16,
                                      Count(kNfcMarks16), m_dev_word_size == 1 ? 54 : 6, nullptr, 250, file);
        break;
    }
}

template <class Base>
bool BBMgr_PartitionCore<Base>::SocketChecks(u32) {
    return true;
}

template <class Base>
u32 BBMgr_PartitionCore<Base>::PartitionBadCount(u32 i, u32 j) {
    return BadBlkListCount(m_bad_blk_table_p[i], m_bad_blk_listed[i], m_parts[j].start, m_parts[j].end);
}

template <class Base>
bool BBMgr_PartitionCore<Base>::PartitionFits(u32 i, u32 j) {
    const BB_PARTITION& p = m_parts[j];
    if (PartitionBadCount(i, j) <= p.Size() - p.length) return true;
    char text[kTextBytes];
    std::snprintf(text, sizeof text, Traits().reserveText, static_cast<int>(j),
                  static_cast<int>(BadBlockMgr::SocketNumChange(i + 1)));
    SocketFail(i, text);
    return false;
}

template <class Base>
void BBMgr_PartitionCore<Base>::PartitionPlace(u32 i, u32 j, u32* map) {
    PlaceSkipping(map, m_parts[j], m_sorted[i]);
}

// ---- Services -----------------------------------------------------------------------------------

template <class Base>
void BBMgr_PartitionCore<Base>::PartitionKeysRead(const PARTITION_KEYS& keys, u32 imageOffset) {
    const char* file = File();
    u32 count = keys.count;
    if (keys.countKey) {
        this->SFValueGetPrivate(keys.countKey, &count, 300, file);
        if (keys.count && count > keys.count) {
            char text[kTextBytes];
            std::snprintf(text, sizeof text, "%s %u is above the %u partitions the scheme holds", keys.countKey, count,
                          keys.count);
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 304, file, text);
        }
    }
    const u32 perBlock = m_pages_per_blk ? m_pages_per_blk : 1;
    for (u32 j = 0; j < count; ++j) {
        const u32 n = keys.firstNumber + j;
        char name[kKeyNameBytes];
        u32 start = 0, end = 0, length = 0;
        std::snprintf(name, sizeof name, "%s Partition %u Start", keys.prefix, n);
        this->SFValueGetPrivate(name, &start, 312, file);
        std::snprintf(name, sizeof name, "%s Partition %u End", keys.prefix, n);
        this->SFValueGetPrivate(name, &end, 314, file);
        std::snprintf(name, sizeof name, "%s Partition %u Length", keys.prefix, n);
        this->SFValueGetPrivate(name, &length, 316, file);
        PartitionKeysMore(keys, n);
        BB_PARTITION p;
        if (keys.pages) {
            p.start = start / perBlock;
            p.end = end / perBlock;
            p.length = length / perBlock + (length % perBlock ? 1 : 0);
            p.used = true;
            if (p.end > m_dev_blocks) m_api_p->ErrorThrow(ERR_ALGO_JOB, 323, file, kEndText);
        } else {
            p.start = start;
            p.end = end;
            p.length = length;
            p.used = start != kNoBlock;
            if (end > m_dev_blocks && end != kNoBlock) m_api_p->ErrorThrow(ERR_ALGO_JOB, 329, file, kEndText);
        }
        const u64 imageStart = u64{p.start} + imageOffset;
        p.imageStart = imageStart > kNoBlock ? kNoBlock : static_cast<u32>(imageStart);
        p.mapped = p.Size() > kNoBlock ? kNoBlock : static_cast<u32>(p.Size());
        m_parts.push_back(p);
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::LayoutCheck(const PARTITION_KEYS& keys) {
    const char* file = File();
    char text[kTextBytes];
    const BB_PARTITION* prev = nullptr;
    u32 prevNumber = 0;
    for (u32 j = 0; j < m_parts.size(); ++j) {
        const BB_PARTITION& p = m_parts[j];
        if (!p.used) continue;
        const u32 n = keys.firstNumber + j;
        if (p.end < p.start) {
            std::snprintf(text, sizeof text, "%s Partition %u ends (block %u) before it starts (block %u)",
                          keys.prefix, n, p.end, p.start);
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 350, file, text);
        }
        if (p.length > p.Size()) {
            std::snprintf(text, sizeof text, "%s Partition %u Length (%u blocks) exceeds the partition (%llu blocks)",
                          keys.prefix, n, p.length, static_cast<unsigned long long>(p.Size()));
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 355, file, text);
        }
        if (p.imageStart != p.start && p.DataEnd() > m_dev_blocks) {
            std::snprintf(text, sizeof text, "%s Partition %u data end past the device (image block %llu)", keys.prefix,
                          n, static_cast<unsigned long long>(p.DataEnd() - 1));
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 360, file, text);
        }
        if (prev && p.start <= prev->end) {
            std::snprintf(text, sizeof text,
                          "%s Partition %u (blocks %u to %u) overlaps or comes before %s Partition %u (blocks %u to %u)",
                          keys.prefix, n, p.start, p.end, keys.prefix, prevNumber, prev->start, prev->end);
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 366, file, text);
        }
        prev = &p;
        prevNumber = n;
    }
    if (prev) return;
    if (m_parts.empty())
        std::snprintf(text, sizeof text, "No partition is used: %s is 0", keys.countKey ? keys.countKey : "the count");
    else
        std::snprintf(text, sizeof text, "No partition is used: %s Partition %u to %u Start are all 0xFFFFFFFF",
                      keys.prefix, keys.firstNumber, keys.firstNumber + static_cast<u32>(m_parts.size()) - 1);
    m_api_p->ErrorThrow(ERR_ALGO_JOB, 377, file, text);
}

template <class Base>
void BBMgr_PartitionCore<Base>::DeselectRange(u64 lo, u64 hi) {
    if (hi > m_dev_blocks) hi = m_dev_blocks;
    for (u64 b = hi; b > lo; --b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b - 1), false);
}

template <class Base>
void BBMgr_PartitionCore<Base>::SelectQmp(bool finalTail, bool commits) {
    const u32 count = static_cast<u32>(m_parts.size());
    u32 last = count;  // the last used partition
    for (u32 j = 0; j < count; ++j)
        if (m_parts[j].used) last = j;
    for (u32 j = count; j-- > 0;) {
        const BB_PARTITION& p = m_parts[j];
        if (!p.used) {
            // The blocks after the last used partition's data, when a later key partition is unused.
            if (last < count && j == last + 1) DeselectRange(m_parts[last].DataEnd(), m_dev_blocks);
        } else {
            if (j + 1 == count && finalTail) DeselectRange(p.DataEnd(), m_dev_blocks);
            // The gap down to the previous used partition's data, or to block 0.
            u64 from = 0;
            for (u32 q = j; q-- > 0;)
                if (m_parts[q].used) {
                    from = m_parts[q].DataEnd();
                    break;
                }
            DeselectRange(from, p.imageStart);
        }
        if (commits) m_api_p->BlockFlagCommit();
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::DataRangesTest() {
    for (const BB_PARTITION& p : m_parts) {
        if (!p.used) continue;
        if (static_cast<s32>(p.start) < 0 || p.start > m_dev_blocks)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 420, File(), kStartText);
        const u32 end = p.start + p.length;
        if (static_cast<s32>(end) < 0 || end > m_dev_blocks || end < p.start)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 423, File(), kLengthText);
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::SelectDataOnly() {
    for (u32 b = 0; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    for (const BB_PARTITION& p : m_parts) {
        if (!p.used) continue;
        for (u64 b = p.imageStart; b < p.DataEnd() && b < m_dev_blocks; ++b)
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), true);
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::DeselectReserves(u32 from) {
    for (u32 j = static_cast<u32>(m_parts.size()); j-- > from;) {
        const BB_PARTITION& p = m_parts[j];
        if (p.used) DeselectRange(p.DataEnd(), u64{p.imageStart} + p.Size());
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::DeselectOutside() {
    u32 j = 0;
    const u32 count = static_cast<u32>(m_parts.size());
    for (u64 k = 0; k < m_dev_blocks; ++k) {
        while (j < count && !m_parts[j].used) ++j;
        if (j == count || k < m_parts[j].imageStart) {
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(k), false);
            continue;
        }
        k = u64{m_parts[j].imageStart} + m_parts[j].Size() - 1;  // past the partition
        ++j;
    }
}

template <class Base>
void BBMgr_PartitionCore<Base>::SocketFail(u32 i, const char* text, u16 data) {
    m_api_p->EvtLogPost(text);
    m_live = static_cast<u16>(m_live & ~(1u << i));
    if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, data) == 0) m_no_socket_left = true;
}

template <class Base>
void BBMgr_PartitionCore<Base>::PlaceSkipping(u32* map, const BB_PARTITION& p, const std::vector<u32>& bad,
                                              u32 pairFirst, u32 pairLast) const {
    const u64 limit = p.end < m_dev_blocks ? u64{p.end} : u64{m_dev_blocks} - 1;
    auto store = [&](u64 k, u64 m) {
        if (k < m_dev_blocks && m <= limit) map[k] = static_cast<u32>(m);
    };
    u64 m = p.start;
    size_t l = 0;
    const size_t n = bad.size();
    for (u64 t = 0; t < p.mapped && m <= limit; ++t) {
        const u64 k = u64{p.imageStart} + t;
        while (l < n && bad[l] < m) ++l;
        if (k >= pairFirst && k + 1 <= pairLast) {
            // A pair with a bad block in either half is passed over whole.
            while (l < n && (bad[l] == m || bad[l] == m + 1)) {
                m += 2;
                while (l < n && bad[l] < m) ++l;
            }
            store(k, m);
            store(k + 1, m + 1);
            ++t;
            m += 2;
            continue;
        }
        while (l < n && bad[l] == m) {
            ++m;
            ++l;
        }
        store(k, m);
        ++m;
    }
}

template class BBMgr_PartitionCore<BadBlockMgr>;
template class BBMgr_PartitionCore<BBMgr_Skip>;
template class BBMgr_PartitionCore<BBMgr_Qualcomm>;
