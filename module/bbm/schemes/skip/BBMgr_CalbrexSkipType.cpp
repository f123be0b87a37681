#include "bbm/schemes/skip/BBMgr_CalbrexSkipType.h"

#include <cstdio>

#include "bbm/schemes/skip/BadBlkListCount.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BBMgr_CalbrexSkipType";
const char kFsLengthKey[] = "Calbrex FileSystem Partition Length";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
// Partition 0: blocks 0 to 7, four image blocks, as many bad blocks as its spare.
constexpr u32 kBootBlocks = 8;
constexpr u32 kBootDataBlocks = 4;
// Below this spare the file-system partition may lose all of it to bad blocks.
constexpr u32 kFsSpareLimit = 20;
}  // namespace

BB_SCHEME_REGISTRATION("Mixed style Multiple Partition", 0xCB, kFile, BBMgr_CalbrexSkipType::Construct)

BBMgr_CalbrexSkipType::BBMgr_CalbrexSkipType(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                             u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                             u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                             u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_Skip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth, dieAvailStart,
                 dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_part{},
      m_map_p{nullptr, nullptr, nullptr, nullptr} {
    dbgprintf("BBMgr_CalbrexSkipType: construct\n");
}

BadBlockMgr* BBMgr_CalbrexSkipType::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_CalbrexSkipType>(p); }

BBMgr_CalbrexSkipType::~BBMgr_CalbrexSkipType() {
    dbgprintf("BBMgr_CalbrexSkipType: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_map_p[i]) m_api_p->MemFree(m_map_p[i]);
        m_map_p[i] = nullptr;
    }
}

void BBMgr_CalbrexSkipType::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    if (m_dev_blocks < kBootBlocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 47, kFile,
                            "Device does not contain the correct number of blocks for this method");

    u32 fsLength = 0;
    m_api_p->SFValueGet(kFsLengthKey, &fsLength);
    // The file system must fit behind partition 0; a longer one would leave it a negative spare.
    if (fsLength > m_dev_blocks - kBootBlocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 54, kFile,
                            "the value of 'Calbrex FileSystem Partition Length' is over range!");
    const u32 spare = m_dev_blocks - kBootBlocks - fsLength;
    m_part[0] = {0, kBootBlocks - 1, kBootDataBlocks, kBootBlocks - kBootDataBlocks};
    // More bad blocks than the spare would push the file system's last blocks off the device.
    const u32 fsAllowed = spare < kFsSpareLimit || spare < m_blk_bad_max ? spare : m_blk_bad_max;
    m_part[1] = {kBootBlocks, m_dev_blocks - 1, fsLength, fsAllowed};

    const u32 imageEnd = kBootDataBlocks + fsLength;
    for (u32 b = 0; b < m_dev_blocks; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, b < imageEnd);
    m_api_p->BlockFlagCommit();

    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_map_p[i]) m_map_p[i] = static_cast<u32*>(m_api_p->MemAlloc(m_dev_blocks * 4));
        if (!m_map_p[i]) m_api_p->ErrorThrow(ERR_ASSERT, 68, kFile, "assert failed: m_map_p[i]!=NULL");
        MapClear(i);
    }

    if (m_data_width == 16)
        m_api_p->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
            "remapping function under 16bit mode.\n");
}

void BBMgr_CalbrexSkipType::MapClear(u32 i) {
    for (u32 b = 0; m_map_p[i] && b < m_dev_blocks; ++b) m_map_p[i][b] = kNoBlock;
}

u32 BBMgr_CalbrexSkipType::NumBlocksProgGet() { return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks; }

u32 BBMgr_CalbrexSkipType::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_CalbrexSkipType::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) phys[i] = m_map_p[i] && logBlk < m_dev_blocks ? m_map_p[i][logBlk] : kNoBlock;
}

void BBMgr_CalbrexSkipType::PartitionMap(u32 i, u32 j) {
    const PARTITION& part = m_part[j];
    if (part.lastBlk >= m_dev_blocks) {
        ExcErrorMsg(ERR_ASSERT, 93, kFile, "assert failed: endPart < m_dev_blocks");
        return;
    }
    // Image blocks of partition 1 start at image block 4, on its first block 8.
    const u32 logFirst = j == 0 ? part.firstBlk : part.firstBlk - kBootDataBlocks;
    const BadBlkTable* list = m_bad_blk_table_p[i];
    const u32 listed = m_bad_blk_listed[i];
    // Every image block gets the next good block of the partition until none is left; the rest
    // stay unmapped rather than reaching past the partition.
    u32 m = part.firstBlk;
    for (u32 l = logFirst; l <= part.lastBlk; ++l, ++m) {
        while (m <= part.lastBlk && BadBlkListHolds(list, listed, m)) ++m;
        if (m > part.lastBlk) break;
        m_map_p[i][l] = m;
    }
}

bool BBMgr_CalbrexSkipType::BadBlocksReadNotify() {
    for (u32 i = 0; i < kSockets; ++i) MapClear(i);
    bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    if (noSocketLeft) return true;
    // A socket the base check failed has left the job: it is neither reported again nor mapped.
    const u16 live = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(live & (1u << i)) || !m_map_p[i]) continue;
        for (u32 j = 0; j < kPartitions; ++j) {
            const u32 n =
                BadBlkListCount(m_bad_blk_table_p[i], m_bad_blk_listed[i], m_part[j].firstBlk, m_part[j].lastBlk);
            if (m_part[j].badBlksAllowed < n) {
                char text[64];
                std::snprintf(text, sizeof text, "Not enough blocks in partition %d on skt %d \n", static_cast<int>(j),
                              static_cast<int>(SocketNumChange(i + 1)));
                m_api_p->EvtLogPost(text);
                MapClear(i);
                if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0)
                    noSocketLeft = true;
                break;
            }
            PartitionMap(i, j);
        }
    }
    return noSocketLeft;
}
