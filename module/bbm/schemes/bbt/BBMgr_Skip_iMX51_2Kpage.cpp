/*
 * Skips the image past bad blocks and makes two bad block table pages per socket in one buffer,
 * m_table. Initialize reads the partition keys, sets the program flags and gives each page its
 * signature and code. BadBlocksReadNotify first fails sockets whose bad blocks don't fit the
 * table, then builds the maps through the base class, and only then writes the block states and
 * renews the code. PageDataGet hands out pointers into m_table for page 0 of the top two image
 * blocks and leaves other pages as the base class gave them.
 */
#include "bbm/schemes/bbt/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/Bch13.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_iMX51_2Kpage";
constexpr u32 kMainBytes = 2048;
constexpr u32 kMaxParts = 16;
constexpr u32 kStates = 512;  // bytes 0 .. 511: blocks 0 .. 2047
constexpr u32 kSignature = 512;
constexpr u32 kCode = 520;
constexpr u32 kTableBlocks = 2;
const u8 table0[8] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};  // mirror
const u8 table1[8] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};  // main
constexpr u32 kTextBytes = 160;
}  // namespace

BB_SCHEME_REGISTRATION("Skip_iMX51_2Kpage", 0xC5, kFile, BBMgr_Skip_iMX51_2Kpage::Construct)

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                                 u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                                 u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                                 u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_TopBlocksSkip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                          dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    u32 value = 0;
    // Without the key, the offset passed to the constructor stays in force.
    if (!m_api_p->SFValueGet("Bad Block Marker Offset", &value)) return;
    // The algorithm reads the mark at this spare word.
    if (value >= m_spare_size) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "Bad Block Marker Offset %u is outside the spare area (words 0 to %u)", value,
                      m_spare_size ? m_spare_size - 1 : 0);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 210, kFile, text);
    }
    m_bb_mark_offset = value;
}

BadBlockMgr* BBMgr_Skip_iMX51_2Kpage::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_iMX51_2Kpage>(p); }

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() { dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

// Block 1027 gives index 256 and mask 0x3F: its state is the top two bits of byte 256. Clearing
// them marks the block bad, while 11 means good.
void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(u32 blk, u32& index, u32& mask) {
    static const u32 kMasks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
    index = blk / 4;
    mask = kMasks[blk % 4];
}

void BBMgr_Skip_iMX51_2Kpage::PartitionsRead() {
    const u32 blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
    SFValueGetPrivate("SMP Partition Number", &m_part_count, 460, kFile);
    if (m_part_count > kMaxParts) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "SMP Partition Number %u is above the %u partitions the scheme holds", m_part_count,
                      kMaxParts);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 462, kFile, text);
    }
    // Start and End are byte addresses, End being the last byte included; Length is rounded up to
    // whole blocks. With blocks of 0x20000 bytes, Start 0x40000, End 0x9FFFF and Length 0x30001
    // give first 2, last 4 and data 2.
    for (u32 j = 0; j < m_part_count; ++j) {
        char name[64];
        u32 start = 0, end = 0, length = 0;
        std::snprintf(name, sizeof name, "SMP Partition %u Start", j + 1);
        SFValueGetPrivate(name, &start, 465, kFile);
        std::snprintf(name, sizeof name, "SMP Partition %u End", j + 1);
        SFValueGetPrivate(name, &end, 466, kFile);
        std::snprintf(name, sizeof name, "SMP Partition %u Length", j + 1);
        SFValueGetPrivate(name, &length, 467, kFile);
        SMP_PART& p = m_parts[j];
        p.first = start / blockBytes;
        // The 64-bit sum keeps an End of 0xFFFFFFFF from wrapping to 0. An End that closes no
        // whole block gives all ones, which BlocksSelect reads as -1.
        p.last = static_cast<u32>((static_cast<u64>(end) + 1) / blockBytes) - 1;
        p.data = static_cast<u32>((static_cast<u64>(length) + blockBytes - 1) / blockBytes);
        p.size = p.last - p.first + 1;
        if (p.last > m_dev_blocks && p.last != kNoBlock)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 468, kFile, "Partition End Address exceeds device size.");
    }
}

void BBMgr_Skip_iMX51_2Kpage::BlocksSelect() {
    // Signed, as the partitions' bounds may be "none" (all ones); no block past the device.
    auto select = [&](s64 from, s64 to, bool on) {
        for (s64 b = from < 0 ? 0 : from; b <= to && b < m_dev_blocks; ++b)
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), on);
    };
    // For first 2, last 4 and data 2, blocks 2 and 3 are selected, 4 is deselected and the tail
    // starts at 5. Data longer than its partition moves the tail up instead. Blocks in gaps
    // between partitions keep their flags, and with no partitions the tail is the whole device.
    s64 after = 0;
    for (u32 j = 0; j < m_part_count; ++j) {
        const SMP_PART& p = m_parts[j];
        const s64 first = static_cast<s32>(p.first);
        const s64 last = static_cast<s32>(p.last);
        const s64 dataEnd = first + static_cast<s32>(p.data);
        select(first, dataEnd - 1, true);
        select(dataEnd, last, false);
        // Where the partition's walk over its blocks ended.
        after = dataEnd > last + 1 ? dataEnd : last + 1;
    }
    for (s64 b = after < 0 ? 0 : after; b < m_dev_blocks; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), b + kTableBlocks >= m_dev_blocks);
    m_api_p->BlockFlagCommit();
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
    BadBlockMgr::Initialize();
    PartitionsRead();
    // MapsBuild is later given the block count less the allowed bad blocks, so the device must be
    // larger than that allowance plus the two table blocks.
    if (m_mainarea_sz_bytes != kMainBytes || m_dev_blocks <= m_blk_bad_max + kTableBlocks) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 475, kFile, nullptr);
    }
    MapsAllocate(478, kFile);
    BlocksSelect();
    if (m_table.empty()) m_table.Make(m_api_p, 2 * static_cast<size_t>(kSockets) * m_page_sz_bytes, 0xFF, 485, kFile);
    // All ones marks every block good. The signature goes in before the code is computed because
    // the code covers it too.
    m_table.Fill(0xFF);
    for (u32 s = 0; s < kSockets; ++s)
        for (bool mirror : {true, false}) {
            u8* p = TablePage(s, mirror);
            std::memcpy(p + kSignature, mirror ? table0 : table1, sizeof table0);
            ECC_Skip_iMX51_8BYTE(p, p + kCode);
        }
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // This pass must come before the tables are written: block 2048 would have index 512, the
    // first signature byte. A socket is reported once, for its first such block, and the method
    // stops when no socket is left.
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s))) continue;
        for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
            const u32 b = m_bad_blk_table_p[s][e].badBlk;
            if (b / 4 < kStates) continue;
            char text[kTextBytes];
            std::snprintf(text, sizeof text, "Bad block %u on Skt%u cannot be recorded in the bad block table", b,
                          SocketNumChange(s + 1));
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0) return true;
            break;
        }
    }
    // With 2048 blocks and 40 bad blocks allowed, image blocks 0 to 2007 are placed upward and
    // 2046 and 2047 from the top; those between get no place.
    MapsBuild(m_dev_blocks - m_blk_bad_max, kTableBlocks);
    if (MapsUnplacedFail()) return true;
    for (u32 s = 0; s < kSockets; ++s)
        for (bool mirror : {true, false}) {
            u8* p = TablePage(s, mirror);
            // Clearing bits can't bring a block back to good, so the states of earlier devices are
            // wiped first. The signature behind them is kept. Sockets that are no longer live are
            // left with an all-good table.
            std::memset(p, 0xFF, kStates);
            for (u32 e = 0; (m_live & (1u << s)) && e < m_bad_blk_listed[s]; ++e) {
                u32 index = 0, mask = 0;
                ParseBlockNum(m_bad_blk_table_p[s][e].badBlk, index, mask);
                p[index] &= static_cast<u8>(mask);
            }
            ECC_Skip_iMX51_8BYTE(p, p + kCode);
        }
    return false;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    // Both table blocks differ per socket, so the mode changes with the data. The pages belong to
    // m_table and are not copied, so they must stay unchanged while in use.
    if (page != 0 || blk + kTableBlocks < m_dev_blocks || m_table.empty()) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) data[s] = TablePage(s, blk == m_dev_blocks - 2);
}
