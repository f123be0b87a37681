/*
 * Builds, for each socket, a map from image blocks to device blocks and rewrites the table pages
 * so that they describe that map. PartitionsRead turns the four keys into two partitions, and
 * PartitionsCheck tests the values that later serve as map indices. BadBlocksReadNotify lets the
 * base class do its part first, then counts good blocks, bad pairs and placed free pairs per
 * socket. PageDataGet reads those counts and the maps when it patches a private copy of a table
 * page, so it gives right data only after the counts have been made for the current sockets.
 */
#include "bbm/schemes/bbt/BBMgr_Skip_Partition_Table.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/Bch13.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Partition_Table";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_DATA_ONLY, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const char kKeyT[] = "SPWT:Table Partition Start Block";
const char kKeyL[] = "SPWT:Table Partition Block Number";
const char kKeyDS[] = "SPWT:Data Partition Start Block";
const char kKeyF[] = "SPWT:Free Block Numer";
constexpr u32 kMainBytes = 4096;
constexpr u32 kSectors = 8;
constexpr u32 kSectorBytes = 512;
constexpr u32 kSliceBytes = 16;
constexpr u32 kSliceData = 3;
constexpr u32 kTableBlocksCount = 8;
// With 128 pages a block, a pair of table blocks describes 64 groups, so the first three pairs
// cover 192 of them and the last pair the other 44.
constexpr u32 kGroups = 236;          // groups of 16 blocks the eight table blocks describe
constexpr u32 kGroupEntries = 8;      // pairs a group lists
constexpr u32 kHeadPairs = 24;        // the pairs of image blocks 64 .. 110
constexpr u32 kHeadFirst = 64;
// Slots of an even page.
constexpr u32 kSlotHead = 12;
constexpr u32 kSlotGroupEven = 1208;
constexpr u32 kSlotOwnPair = 1804;
constexpr u32 kSlotFree = 2256;
constexpr u32 kSlotFreePairs = 2260;
// The free list may fill bytes 2260 to 3283, which is 256 pairs or F = 512; one pair more would
// overwrite this slot.
constexpr u32 kSlotGood = 3284;
constexpr u32 kSlotBad2 = 3288;
constexpr u32 kSlotGroupOdd = 16;
constexpr u32 kTextBytes = 200;
}  // namespace

BB_SCHEME_REGISTRATION("Skip in Partitions with Table", 0xB7, kFile, BBMgr_Skip_Partition_Table::Construct)

BadBlockMgr* BBMgr_Skip_Partition_Table::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_Partition_Table>(p); }

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() { dbgprintf("BBMgr_Skip_Partition_Table: dtor\n"); }

const PARTITION_TRAITS& BBMgr_Skip_Partition_Table::Traits() const { return kTraits; }

// Image block 3888 (0x0F30) is stored as 30 0F 00 00. Higher bits of v are dropped.
void BBMgr_Skip_Partition_Table::UpdateInfo(u8* slot, u32 v) {
    slot[0] = static_cast<u8>(v);
    slot[1] = static_cast<u8>(v >> 8);
    slot[2] = 0;
    slot[3] = 0;
}

// The page form is tested before the buffers are made, because the slot offsets and spare slices
// are fixed numbers that fit no other layout. The buffers are made once and kept when a later call
// finds them filled.
void BBMgr_Skip_Partition_Table::Initialize() {
    // The slots reach byte 3291 and the eight sectors' slices lie behind a 4096-byte main area.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSectors * kSliceBytes || m_pages_per_blk < 2 ||
        m_pages_per_blk % 2 != 0) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text,
                      "Skip in Partitions with Table needs pages of 4096 + 128 bytes and an even number of pages a "
                      "block, not %u + %u bytes and %u pages",
                      m_mainarea_sz_bytes, m_spare_sz_bytes, m_pages_per_blk);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 150, kFile, text);
    }
    for (HostArray<u8>& p : m_page)
        if (p.empty()) p.Make(m_api_p, m_page_sz_bytes, 0xFF, 155, kFile);
    BBMgr_PartitionCore::Initialize();
}

// The defaults are set again on each call, so values from an earlier job don't carry over. The
// partitions are computed unsigned from unchecked keys and mean something only once
// PartitionsCheck has accepted them.
void BBMgr_Skip_Partition_Table::PartitionsRead() {
    m_table_start = 64;
    m_table_blocks = 3776;
    m_data_start = 112;
    m_free_blocks = 208;
    m_api_p->SFValueGet(kKeyT, &m_table_start);
    m_api_p->SFValueGet(kKeyL, &m_table_blocks);
    m_api_p->SFValueGet(kKeyDS, &m_data_start);
    m_api_p->SFValueGet(kKeyF, &m_free_blocks);
    const u32 starts[2] = {0, m_table_start};
    const u32 lengths[2] = {0, m_table_blocks};
    for (u32 i = 0; i < 2; ++i) {
        char line[kTextBytes];
        std::snprintf(line, sizeof line,
                      "Partition %u nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
                      starts[i], lengths[i], m_free_blocks, m_data_start);
        m_api_p->EvtLogPost(line);
    }
    // The first partition: blocks 0 .. T - 1, never programmed. The table partition: image blocks
    // T .. D - F - 1 are programmed, and its walk runs on over the free area's image blocks.
    BB_PARTITION first;
    first.end = m_table_start ? m_table_start - 1 : 0;
    first.length = m_table_start;
    first.mapped = m_table_start;
    first.used = m_table_start != 0;
    // On 4096 blocks with the default keys the length is 4096 - 208 - 64 = 3824, while 4032 blocks
    // are mapped. The difference is the free area, which needs map entries because the last group
    // page lists where its pairs landed.
    BB_PARTITION table;
    table.start = m_table_start;
    table.end = m_dev_blocks - 1;
    table.length = m_dev_blocks - m_free_blocks - m_table_start;
    table.imageStart = m_table_start;
    table.mapped = m_dev_blocks - m_table_start;
    table.used = true;
    m_parts = {first, table};
}

void BBMgr_Skip_Partition_Table::PartitionsCheck() {
    const u64 d = m_dev_blocks, t = m_table_start, l = m_table_blocks, f = m_free_blocks, ds = m_data_start;
    // The highest group a table page names, over the pages the table blocks hold.
    u32 groups = 0;
    // TablePage does arithmetic only, so it can be asked here before the keys are known to be
    // good. The group formula must stay the same as in TablePageWrite, or the bound tested below
    // would not cover the map entries read there.
    for (u32 b = 0; b < kTableBlocksCount; ++b)
        for (u32 p = 0; p < m_pages_per_blk; ++p) {
            bool last = false;
            if (TablePage(m_table_start + b, p, &last)) {
                const u32 g = (b / 2) * (m_pages_per_blk / 2) + p / 2 + 1;
                if (g > groups) groups = g;
            }
        }
    const char* key = nullptr;
    char why[80] = "";
    // F is tested first because the later tests subtract it from the device size. The sums are
    // 64-bit, so large key values can't wrap round and pass.
    if (f % 2 || f + kTableBlocksCount >= d) {
        key = kKeyF;
        std::snprintf(why, sizeof why, "an even number below %llu", static_cast<unsigned long long>(d - kTableBlocksCount));
    } else if (2 * f > kSlotGood - kSlotFreePairs) {
        key = kKeyF;
        std::snprintf(why, sizeof why, "at most %u, the free pairs a table page holds", (kSlotGood - kSlotFreePairs) / 2);
    } else if (t % 2 || t + kTableBlocksCount > d - f) {
        key = kKeyT;
        std::snprintf(why, sizeof why, "even, with the eight table blocks below the free area (block %llu)",
                      static_cast<unsigned long long>(d - f));
    } else if (l == 0 || t + l > d - f) {
        key = kKeyL;
        std::snprintf(why, sizeof why, "1 to %llu, the blocks of the table partition", static_cast<unsigned long long>(d - f - t));
    } else if (ds + 16ull * groups > d || kHeadFirst + 2 * kHeadPairs > d) {
        // With 128 pages a block and the default start, the 236 groups end at 112 + 3776 = 3888,
        // which fits on 4096 blocks.
        key = kKeyDS;
        std::snprintf(why, sizeof why, "at most %llu, so that its %u groups of 16 blocks lie on the device",
                      static_cast<unsigned long long>(d >= 16ull * groups ? d - 16ull * groups : 0), groups);
    }
    if (!key) return;
    const u32 values[] = {m_table_start, m_table_blocks, m_data_start, m_free_blocks};
    const char* keys[] = {kKeyT, kKeyL, kKeyDS, kKeyF};
    u32 v = 0;
    // Comparing pointers is enough, as key was set from these same arrays.
    for (u32 k = 0; k < 4; ++k)
        if (keys[k] == key) v = values[k];
    char text[kTextBytes];
    std::snprintf(text, sizeof text, "%s = %u: must be %s on a device of %u blocks", key, v, why, m_dev_blocks);
    m_api_p->ErrorThrow(ERR_ALGO_JOB, 230, kFile, text);
}

void BBMgr_Skip_Partition_Table::BlocksSelect() {
    DeselectRange(0, m_table_start);
    m_api_p->BlockFlagCommit();
}

// The free area is never programmed from the image: with F = 208 on 4096 blocks at most 3888
// blocks are, even if the image is longer.
u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_free_blocks;
    return m_image_blocks < room ? m_image_blocks : room;
}

void BBMgr_Skip_Partition_Table::PartitionPlace(u32 i, u32 j, u32* map) {
    const BB_PARTITION& p = m_parts[j];
    PlaceSkipping(map, p, SortedBad(i), p.imageStart, p.imageStart + p.mapped - 1);
}

// Places the partition in a trial map, so the socket's real map is untouched. Entries start as
// unplaced, and looking at the last required block, T + L - 1 (3839 with the defaults), is enough
// because the walk only moves upward. A socket that falls short is failed here, before false is
// returned.
bool BBMgr_Skip_Partition_Table::PartitionFits(u32 i, u32 j) {
    if (j == 0) return true;  // never programmed
    std::vector<u32> trial(m_dev_blocks, kNoBlock);
    PartitionPlace(i, j, trial.data());
    if (trial[m_table_start + m_table_blocks - 1] < m_dev_blocks) return true;
    dbgprintf("endBlock = %u, m_dev_blocks = %u, map = %u\n", m_dev_blocks, m_dev_blocks,
              trial[m_table_start + m_table_blocks - 1]);
    dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %u\n", m_table_start + m_table_blocks);
    char text[kTextBytes];
    std::snprintf(text, sizeof text, kReserveTextDut, 1, static_cast<int>(SocketNumChange(i + 1)));
    SocketFail(i, text);
    return false;
}

// The base class must run first, since the free count below reads the finished maps. A true result
// from it ends the work at once.
bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    if (BBMgr_PartitionCore::BadBlocksReadNotify()) return true;
    for (u32 s = 0; s < kSockets; ++s) {
        m_good[s] = m_bad2[s] = m_free[s] = 0;
        if (!(m_live & (1u << s))) continue;
        const std::vector<u32>& bad = SortedBad(s);
        // Each bad pair from T on adds 2, because the whole pair is lost. With T = 64 and bad
        // blocks 100, 101 and 205, the first two count once and the sum is 4, leaving 4096 - 64 -
        // 4 = 4028 good blocks. The list has to be sorted for partners to be neighbours.
        for (size_t e = 0; e < bad.size(); ++e) {
            if (bad[e] >= m_table_start) m_bad2[s] += 2;
            // Both blocks of one pair bad: the pair counts once.
            if (e + 1 < bad.size() && bad[e] % 2 == 0 && bad[e + 1] / 2 == bad[e] / 2) ++e;
        }
        m_good[s] = m_dev_blocks - m_table_start - m_bad2[s];
        // Counts pairs up to the first one without a place. Two bad pairs from T on push the last
        // two of 104 free pairs off the device, so 102 remain.
        for (u32 k = m_dev_blocks - m_free_blocks; k + 1 < m_dev_blocks && m_map_p[s][k] < m_dev_blocks; k += 2) ++m_free[s];
    }
    return false;
}

// The first six table blocks use all their pages; the last two stop when the groups run out. With
// 128 pages a block they use pages 0 to 87, and page 86 is the last group page in both. Signed
// arithmetic matters, since three pairs of large blocks can already hold more than 236 groups and
// the remainder is then negative.
bool BBMgr_Skip_Partition_Table::TablePage(u32 blk, u32 page, bool* last) const {
    *last = false;
    if (blk < m_table_start || blk - m_table_start >= kTableBlocksCount || page >= m_pages_per_blk) return false;
    const s64 half = m_pages_per_blk / 2;
    const s64 h = page / 2;
    if (blk - m_table_start >= kTableBlocksCount - 2) {
        if (h >= static_cast<s64>(kGroups) - 3 * half) return false;
        *last = page % 2 == 0 && h == static_cast<s64>(kGroups) - 1 - 3 * half;
    }
    return true;
}

// The parity also covers the first three bytes of the sector's spare slice, which stay as the
// image has them. It fills the other 13 bytes, so it must be computed after the sector's last
// change.
void BBMgr_Skip_Partition_Table::SectorParitySet(u8* page, u32 k) const {
    u8 message[kEcc13bDataBytes];
    u8* slice = page + m_mainarea_sz_bytes + k * kSliceBytes;
    std::memcpy(message, page + k * kSectorBytes, kSectorBytes);
    std::memcpy(message + kSectorBytes, slice, kSliceData);
    Ecc_13B_BCH(message, slice + kSliceData, kEcc13bDataBytes);
}

void BBMgr_Skip_Partition_Table::TablePageWrite(u32 s, u32 blk, u32 page, bool last, u8* buf) const {
    const u32* map = m_map_p[s];
    // Both blocks of a pair, and both pages of an even/odd two, give the same group. With T = 64
    // and 128 pages, block 67, page 5 gives g = 64 + 2 = 66, so the group starts at image block
    // 112 + 1056 = 1168.
    const u32 g = ((blk - m_table_start) / 2) * (m_pages_per_blk / 2) + page / 2;
    const u32 group = m_data_start + 16 * g;
    if (page % 2) {
        for (u32 n = 0; n < kGroupEntries; ++n) UpdateInfo(buf + kSlotGroupOdd + 4 * n, map[group + 2 * n]);
        SectorParitySet(buf, 0);
        return;
    }
    for (u32 n = 0; n < kHeadPairs; ++n) UpdateInfo(buf + kSlotHead + 4 * n, map[kHeadFirst + 2 * n]);
    for (u32 n = 0; n < kGroupEntries; ++n) UpdateInfo(buf + kSlotGroupEven + 4 * n, map[group + 2 * n]);
    // The even block of the pair stands for both, so blk and its partner record the same place.
    UpdateInfo(buf + kSlotOwnPair, map[2 * (blk / 2)]);
    if (last) {
        UpdateInfo(buf + kSlotFree, m_free[s]);
        for (u32 j = 0; j < m_free[s]; ++j) UpdateInfo(buf + kSlotFreePairs + 4 * j, map[m_dev_blocks - m_free_blocks + 2 * j]);
    }
    UpdateInfo(buf + kSlotGood, m_good[s]);
    UpdateInfo(buf + kSlotBad2, m_bad2[s]);
    if (last) {
        // The free list can reach from sector 4 into sector 6, so this page gets parity for all
        // its sectors.
        for (u32 k = 0; k < kSectors; ++k) SectorParitySet(buf, k);
    } else {
        // These are the sectors holding the slots just written: the head pairs in 0, the group in
        // 2, the own pair in 3 and the counts in 6. A slot moved to another sector needs this list
        // changed too.
        for (u32 k : {0u, 2u, 3u, 6u}) SectorParitySet(buf, k);
    }
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    bool last = false;
    if (!TablePage(blk, page, &last)) return;
    mode = DATA_MODE_PER_SOCKET;
    // Kept aside because the loop overwrites data[0], while later sockets still need the common
    // image page.
    const u8* image = data[0];
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(m_live & (1u << s)) || !m_map_p[s]) {
            data[s] = nullptr;
            continue;
        }
        // Starting from the image page keeps every byte outside the slots and parity. The buffer
        // is reused for the next table page, so the pointer handed out holds this page only until
        // then.
        u8* buf = m_page[s].get();
        std::memcpy(buf, image, m_page_sz_bytes);
        TablePageWrite(s, blk, page, last, buf);
        data[s] = buf;
    }
}
