// "Mixed style Multiple Partition" (0xCB): two fixed partitions with bad blocks skipped inside
// each. Partition 0 is blocks 0 to 7 and holds image blocks 0 to 3; partition 1, the file
// system, runs from block 8 to the device end and holds the "Calbrex FileSystem Partition
// Length" image blocks from image block 4 on. Per socket a map gives every image block its
// physical block; 0xFFFFFFFF where the partition has no good block left for it.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_CalbrexSkipType : public BBMgr_Skip {
public:
    static constexpr u32 kPartitions = 2;

    BBMgr_CalbrexSkipType(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                          u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                          u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_CalbrexSkipType() override;

    struct PARTITION {
        u32 firstBlk;
        u32 lastBlk;
        u32 dataBlks;
        u32 badBlksAllowed;
    };
    const PARTITION& PartitionGet(u32 j) const { return m_part[j < kPartitions ? j : 0]; }

protected:
    PARTITION m_part[kPartitions];
    u32* m_map_p[4];  // per socket index, one physical block per image block (device blocks long)

private:
    // Fills socket i's map for partition j by skipping its bad blocks.
    void PartitionMap(u32 i, u32 j);
    void MapClear(u32 i);
};
