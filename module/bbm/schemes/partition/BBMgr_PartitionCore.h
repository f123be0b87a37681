// The partition core: the ground every multi-partition scheme stands on. The operator lays the
// image into partitions of the device through special features; inside each partition the
// image blocks go onto the partition's good blocks in order, skipping bad blocks, and the
// blocks beyond a partition's data are its reserve, never programmed. A socket whose bad
// blocks leave a partition too little room for its data is failed; the others go on.
//
// The core holds the partitions, one block map per socket (image block -> physical block,
// 0xFFFFFFFF for none), the special bad-block-mark table and the one map walk every variant
// uses. Rules it keeps for every variant:
//   - partitions are checked when they are read: a layout with no partition in use, a
//     partition that ends before it starts or holds more data than blocks, or partitions out
//     of ascending order or overlapping, is refused with 553 and a text naming the keys;
//   - a reserve image block that the walk would push past its partition's last block (or
//     past the device) is left unmapped on that socket, so no operation reaches it there;
//   - a data block the job programs (selected by the host) that cannot be placed inside its
//     partition fails its socket with a text naming socket and block;
//   - a failed or inactive socket is never mapped or translated (0xFFFFFFFF), and fails once;
//   - when a failure report leaves no socket, BadBlocksReadNotify answers true.
//
// How a variant derives. A registered scheme derives from BBMgr_PartitionCore<Base>, where
// Base is the class its family builds on (BBMgr_Qualcomm for the QMP keys, BBMgr_Skip for the
// SMP keys, BadBlockMgr for a scheme of its own), and answers Traits() with a static record:
// how its keys are named and counted, which blocks it leaves the host to program, which mark
// table it builds and when it hands it out, and its reserve failure text. That is all most
// variants need. A variant that differs further overrides, each time calling the core's
// services rather than repeating them:
//   PartitionsRead()  keys of its own (call PartitionKeysRead, then LayoutCheck);
//   PartitionsCheck() tests of its own before the layout check;
//   BlocksSelect()    a selection rule of its own (the Select* services);
//   MarkTableBuild()  a mark table of its own;
//   SocketChecks()    per-socket checks run before the socket is mapped (SocketFail);
//   PartitionFits()   the reserve test of one partition on one socket;
//   PartitionPlace()  how one partition's blocks are placed (PlaceSkipping with the socket's
//                     sorted bad blocks, or a numbering of its own).
// It keeps its own destructor trace and registration; page rules are its own PageDataGet.
//
// Stable for derived schemes: after Initialize the keys are read into m_parts (one entry per
// key partition, unused ones kept with used = false), the host's program flags are set, the
// four maps are allocated and the table (if any) is built; after a BadBlocksReadNotify that
// answered false the maps hold the placement for the current devices and m_live the sockets
// that have them.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/skip/BBMgr_Qualcomm.h"

// One partition of a partition scheme, in blocks.
struct BB_PARTITION {
    u32 start = 0;       // first physical block
    u32 end = 0;         // last physical block, inclusive
    u32 length = 0;      // data blocks: the image blocks of the partition the job programs
    u32 imageStart = 0;  // image block placed on the partition's first good block
    u32 mapped = 0;      // image blocks mapped from imageStart on: the data, then the reserve
    bool used = false;
    u64 Size() const { return u64{end} - start + 1; }
    u64 DataEnd() const { return u64{imageStart} + length; }  // first image block after the data
};

// How a family names and counts its partition keys: "<prefix> Partition <n> Start", "... End"
// and "... Length", n from firstNumber on.
struct PARTITION_KEYS {
    const char* prefix;    // "QMP", "IMP", "SMP"
    u32 firstNumber;       // the number in the first partition's keys
    u32 count;             // partitions when countKey is null, else the most countKey may give
    const char* countKey;  // the key that gives the number of partitions, or null
    bool pages;            // the keys count pages (the data rounded up to whole blocks)
};

// Which blocks a scheme leaves the host to program.
enum PARTITION_SELECT_E {
    // Every block outside the data of the used partitions is deselected, from the last
    // partition down, with a commit per partition; the blocks after the last data too.
    PARTITION_SELECT_QMP,
    // As PARTITION_SELECT_QMP, but the blocks after the data of a used last key partition stay
    // as the host set them, and nothing is committed.
    PARTITION_SELECT_QMP_OPEN_END,
    // Every block deselected, then exactly the data of the used partitions selected; the start
    // and length of each are tested against the device; nothing is committed.
    PARTITION_SELECT_DATA_ONLY,
    // Each partition's reserve deselected from its top down, last partition first, then every
    // block outside the partitions; one commit.
    PARTITION_SELECT_SMP,
};

// The special bad-block-mark table a scheme builds.
enum PARTITION_TABLE_E {
    PARTITION_TABLE_NONE,
    PARTITION_TABLE_STANDARD_SPARE_BYTES,  // configurable, one entry per spare-area byte
    PARTITION_TABLE_STANDARD_64,           // configurable, 64 entries
    PARTITION_TABLE_STANDARD_BY_MAIN,      // configurable, 16 / 64 / 224 entries by the main area
    PARTITION_TABLE_FIXED_9,               // entries 0 and 5 marked, the end at 6
    PARTITION_TABLE_FIXED_55,              // entries 0, 26 and 27 (8-bit: 0, 52, 53), the end after
    PARTITION_TABLE_NFC_64,                // 16-bit: entries 0 and 5, the end at 6; 8-bit: 0, 53, end 54
};

// When the scheme hands its table out (never while it holds none).
enum PARTITION_MARK_ANSWER_E {
    PARTITION_MARK_WHEN_HELD,
    PARTITION_MARK_SMALL_PAGE,  // only on main areas of at most 512 bus words
    PARTITION_MARK_LARGE_PAGE,  // only on main areas of more than 512 bus words
};

struct PARTITION_TRAITS {
    const char* file;         // the scheme's source file in error reports
    const char* reserveText;  // the reserve failure line: partition index (from 0), socket number
    PARTITION_KEYS keys;
    PARTITION_SELECT_E select;
    PARTITION_TABLE_E table;
    PARTITION_MARK_ANSWER_E markAnswer;
};

// The key families in use.
extern const PARTITION_KEYS kQmpKeys;    // "QMP Partition 1 Start" .. "QMP Partition 16 Length"
extern const PARTITION_KEYS kSmpKeys28;  // "SMP Partition Number", up to 28 partitions in pages
extern const PARTITION_KEYS kSmpKeys16;  // "SMP Partition Number", up to 16 partitions in pages
// Reserve failure lines.
extern const char kReserveTextSkt[];  // "Not enough blocks in partition %d on SKT %d \n"
extern const char kReserveTextDut[];  // "Not enough blocks in partition %d on DUT%d \n"

template <class Base>
class BBMgr_PartitionCore : public Base {
public:
    using Base::Base;
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

    // Base Initialize, PartitionsRead, PartitionsCheck, BlocksSelect, the maps, MarkTableBuild.
    void Initialize() override;
    // phys[s] = map s at logBlk; 0xFFFFFFFF for a socket without a map or a block past the device.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;  // the device block count
    u32 NumBlocksReadGet() override;  // NumBlocksProgGet()
    // The base check; then, unless it left no socket, SocketChecks and MapBlocks.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_PartitionCore() override;

    bool IsPartitionUsed(u32 j) const { return j < m_parts.size() && m_parts[j].used; }
    // Rebuilds the four maps from the current lists (the sockets in m_live only).
    void MapBlocks();

protected:
    using Base::m_api_p;
    using Base::m_bad_blk_listed;
    using Base::m_bad_blk_table_p;
    using Base::m_dev_blocks;
    using Base::m_dev_word_size;
    using Base::m_mainarea_sz_bytes;
    using Base::m_page_size;
    using Base::m_pages_per_blk;
    using Base::m_spare_sz_bytes;
    using Base::kSockets;

    virtual const PARTITION_TRAITS& Traits() const = 0;

    // ---- Hooks (defaults from Traits) ------------------------------------------------------------
    virtual void PartitionsRead();
    virtual void PartitionsCheck();
    virtual void BlocksSelect();
    virtual void MarkTableBuild();
    // False when it failed socket i.
    virtual bool SocketChecks(u32 i);
    // Partition j's reserve test on socket i: false when it failed the socket.
    virtual bool PartitionFits(u32 i, u32 j);
    // Keys of partition number n that a variant reads right after its Start, End and Length.
    virtual void PartitionKeysMore(const PARTITION_KEYS&, u32) {}
    // Listed bad blocks of socket i inside partition j, in the numbering the walk uses.
    virtual u32 PartitionBadCount(u32 i, u32 j);
    virtual void PartitionPlace(u32 i, u32 j, u32* map);

    // ---- Services -------------------------------------------------------------------------------
    // Reads the keys of `keys` into m_parts (count partitions, or as many as keys.countKey
    // says), each tested against the device as it is read; imageOffset shifts each partition's
    // data in the image.
    void PartitionKeysRead(const PARTITION_KEYS& keys, u32 imageOffset = 0);
    // The layout rules above; keys names the partitions in the texts.
    void LayoutCheck(const PARTITION_KEYS& keys);
    void SelectQmp(bool finalTail, bool commits);
    // The start and length tests of PARTITION_SELECT_DATA_ONLY, in partition order.
    void DataRangesTest();
    void SelectDataOnly();
    // Partitions from index `from` up: reserves deselected top down, last partition first.
    void DeselectReserves(u32 from);
    // Every block outside the partitions (image numbering) deselected.
    void DeselectOutside();
    // Blocks [lo, hi) deselected, highest first.
    void DeselectRange(u64 lo, u64 hi);
    // Posts the line, reports socket i failed (READ, address 0), takes it out of m_live.
    void SocketFail(u32 i, const char* text, u16 data = 1);
    // Image blocks imageStart .. imageStart + mapped - 1 onto the good blocks from start on,
    // skipping the blocks in `bad` (ascending); those that would land past `end` stay
    // unmapped. Image blocks pairFirst .. pairLast (an even count) go in pairs of good blocks,
    // a pair with a bad block skipped whole.
    void PlaceSkipping(u32* map, const BB_PARTITION& p, const std::vector<u32>& bad, u32 pairFirst = 1,
                       u32 pairLast = 0) const;
    // The sockets' bad blocks, ascending (valid during MapBlocks and after it).
    const std::vector<u32>& SortedBad(u32 i) const { return m_sorted[i]; }
    const char* File() const { return Traits().file; }

    std::vector<BB_PARTITION> m_parts;
    u32* m_map_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u16* m_bbmark_table_p = nullptr;
    u16 m_live = 0;  // sockets mapped by the last BadBlocksReadNotify
    bool m_no_socket_left = false;

    // An image block in [from, to) that the host selected and the placement left without a
    // block fails socket i (once: a socket that has left is not failed again). False when it
    // failed the socket.
    bool BlocksPlaced(u32 i, const u32* map, u64 from, u64 to);

private:
    // BlocksPlaced over partition j's data.
    bool DataPlaced(u32 i, u32 j, const u32* map);

    std::vector<u32> m_sorted[4];
};

extern template class BBMgr_PartitionCore<BadBlockMgr>;
extern template class BBMgr_PartitionCore<BBMgr_Skip>;
extern template class BBMgr_PartitionCore<BBMgr_Qualcomm>;
