// "Dravik MultiPartition": three partitions from block 0: boot code up to the tokens partition's
// first block ("DMP: Tokens Parition Physical Block starts"), tokens up to the OS image's
// ("DMP: OS Image Parition Physical Block starts"), the OS image to the device end. Each places
// its image blocks on its good blocks from its own start; the last "DMP: BootCode Parition
// MaxBB" blocks of the boot partition and the last "DMP: Tokens Parition MaxBB" of the tokens
// partition are reserves, never programmed, and every reserve block reads and erases as the
// highest block that is good on every socket in the job. A socket with more bad blocks in a
// partition than its reserve, or whose OS image would run past the device, is failed.
#pragma once
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_DravikMP : public BBMgr_PartitionCore<BadBlockMgr> {
public:
    template <class... Args>
    explicit BBMgr_DravikMP(Args... args) : BBMgr_PartitionCore<BadBlockMgr>(args...) {
        Trace("BBMgr_DravikMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    // The image, at most what the device holds beside its reserve of bad blocks, plus the two
    // partitions' own reserves.
    u32 NumBlocksProgGet() override;
    ~BBMgr_DravikMP() override;

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;

protected:
    const PARTITION_TRAITS& Traits() const override;
    void PartitionsRead() override;
    void PartitionsCheck() override {}
    void BlocksSelect() override;
    bool SocketChecks(u32 i) override;
    bool PartitionFits(u32, u32) override { return true; }

private:
    static void Trace(const char* text);
    bool InReserve(u32 logBlk) const;
};
