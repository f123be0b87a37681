#include "bbm/schemes/mtk/BBMgr_MTK_MTD_MP.h"

#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_MTD_MP";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
}  // namespace

BB_SCHEME_REGISTRATION("MTK_MTD_MP", 0xD5, kFile, BBMgr_MTK_MTD_MP::Construct)

BadBlockMgr* BBMgr_MTK_MTD_MP::Construct(BB_SCHEME_PARAMS* p) {
    BadBlockMgr* s = SchemeBuild<BBMgr_MTK_MTD_MP>(p);
    dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    return s;
}

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

u32 BBMgr_MTK_MTD_MP::NumBlocksProgGet() { return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks; }
u32 BBMgr_MTK_MTD_MP::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MTK_MTD_MP::Initialize() {
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    char text[120];
    auto refuse = [&](u16 line) { m_api_p->ErrorThrow(ERR_ALGO_JOB, line, kFile, text); };
    u64 dataStart = 0;
    for (u32 i = 0; i < kPartitions; ++i) {
        char startKey[40], sizeKey[40];
        std::snprintf(startKey, sizeof startKey, "Partition %u Physical Start", i);
        std::snprintf(sizeKey, sizeof sizeKey, "Partition %u Data Size", i);
        u32 address = 0, bytes = 0;
        const bool used = m_api_p->SFValueGet(startKey, &address) != 0 && address != kNotUsed;
        if (!m_api_p->SFValueGet(sizeKey, &bytes)) bytes = 0;
        // The image holds the partitions back to back: a part block would carry the next
        // partition's first bytes into this one's place.
        if (bytes % blockBytes) {
            std::snprintf(text, sizeof text, "%s %u is not a whole number of %u-byte blocks", sizeKey, bytes, blockBytes);
            refuse(__LINE__);
        }
        m_phys_start[i] = used ? address / blockBytes : kNotUsed;
        m_data_start[i] = static_cast<u32>(dataStart);
        m_data_blocks[i] = bytes / blockBytes;
        dataStart += m_data_blocks[i];
        if (!used) continue;
        const u64 end = u64{m_phys_start[i]} + m_data_blocks[i];
        if (end > m_dev_blocks) {
            std::snprintf(text, sizeof text, "Partition %u: its %u blocks from block %u reach past the device's %u blocks",
                          i, m_data_blocks[i], m_phys_start[i], m_dev_blocks);
            refuse(__LINE__);
        }
        // Two partitions on the same blocks would put two image blocks on one.
        for (u32 j = 0; j < i; ++j) {
            if (!IsPartitionUsed(j) || m_data_blocks[j] == 0 || m_data_blocks[i] == 0) continue;
            if (m_phys_start[j] < end && m_phys_start[i] < u64{m_phys_start[j]} + m_data_blocks[j]) {
                std::snprintf(text, sizeof text, "Partition %u and Partition %u lie on the same blocks of the device", j,
                              i);
                refuse(__LINE__);
            }
        }
        std::snprintf(text, sizeof text, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                      static_cast<int>(i), static_cast<int>(m_phys_start[i]), static_cast<int>(m_data_start[i]),
                      static_cast<int>(m_data_blocks[i]));
        m_api_p->EvtLogPost(text);
    }
    const u32 blocks = NumBlocksProgGet();
    for (u32 b = 0; b < blocks; ++b)
        if (m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, b) && PartitionOf(b) == kPartitions)
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();
    m_api_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

u32 BBMgr_MTK_MTD_MP::PartitionOf(u32 b) const {
    for (u32 j = 0; j < kPartitions; ++j)
        if (IsPartitionUsed(j) && b >= m_data_start[j] && b - m_data_start[j] < m_data_blocks[j]) return j;
    return kPartitions;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) phys[i] = logBlk;
    const u32 j = PartitionOf(logBlk);
    if (j == kPartitions) {
        // Outside every partition: no block, and no error, so that a read of the whole device
        // passes over it.
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logBlk));
        for (u32 i = 0; i < kSockets; ++i) phys[i] = kNoBlock;
        return;
    }
    BlockNumTranslate_Skip(m_phys_start[j] + (logBlk - m_data_start[j]), phys, 0);
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        // A socket out of the job is not addressed.
        if (!(active & (1u << i))) phys[i] = kNoBlock;
        if (phys[i] == kNoBlock && (active & (1u << i)))
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(logBlk), static_cast<int>(i), static_cast<int>(phys[i]),
                      static_cast<int>(m_dev_blocks));
    }
}

bool BBMgr_MTK_MTD_MP::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return UnplacedSocketsFail();
}
