#include "bbm/schemes/partition/BBMgr_CountedPartitionCore.h"

#include <cstdio>

namespace {
constexpr u32 kTableEntries = 64;
constexpr u32 kSmallPageWords8 = 512;  // an 8-bit bus with 512-byte pages marks entry 5 by default
constexpr u32 kSmallPageMarkEntry = 5;
}  // namespace

void BBMgr_CountedPartitionCore::PartitionsRead() {
    const char* file = File();
    u32 count = 0, offset = 0;
    SFValueGetPrivate("QMP Max Partitions", &count, 20, file);
    if (count == 0) m_api_p->ErrorThrow(ERR_ALGO_JOB, 22, file, "Image Error: Number of Partitions set to 0.");
    SFValueGetPrivate("QMP Data Offset", &offset, 24, file);
    const u32 blockWords = m_pages_per_blk * m_page_sz_words;
    if (blockWords == 0 || offset % blockWords)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 27, file, "This algorithm only supports data beginning at a block offset.");
    m_data_offset_blocks = offset / blockWords;
    const PARTITION_KEYS keys = {"QMP", 0, count, nullptr, false};
    PartitionKeysRead(keys, m_data_offset_blocks);
}

void BBMgr_CountedPartitionCore::BlocksSelect() {
    // The blocks before the data offset, then every block outside the partitions' data; one commit.
    DeselectRange(0, m_data_offset_blocks);
    SelectQmp(true, false);
    m_api_p->BlockFlagCommit();
}

void BBMgr_CountedPartitionCore::MarkTableBuild() {
    const bool wide = m_dev_word_size == 2;
    const u32 d = !wide && m_page_size == kSmallPageWords8 ? kSmallPageMarkEntry : 0;
    u32 p = d;
    m_api_p->SFValueGet("BB Mark position", &p);
    const u32 extra = wide ? WideMarkEntry(p) : p;
    // The extra entry must leave the end marker where it is.
    if (extra >= kTableEntries - 1) {
        char text[100];
        std::snprintf(text, sizeof text, "BB Mark position %u is outside the mark table (entries 0 to %u)", p,
                      kTableEntries - 2);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 44, File(), text);
    }
    const SPECIAL_BBMARK_POS marks8[] = {{d, BBMARK_LOW_AND}, {extra, BBMARK_LOW_AND}};
    const SPECIAL_BBMARK_POS marks16[] = {{d, BBMARK_WORD_AND}, {extra, BBMARK_WORD_AND}};
    SpecialBBmarkTableFixed(m_bbmark_table_p, kTableEntries, marks8, 2, marks16, 2, kTableEntries - 1, nullptr, 48,
                            File());
}
