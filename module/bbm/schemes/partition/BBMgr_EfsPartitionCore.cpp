#include "bbm/schemes/partition/BBMgr_EfsPartitionCore.h"

#include <algorithm>
#include <cstdio>

namespace {
const char kKeyDevStart[] = "EFS: Device Start block";
const char kKeyImageStart[] = "EFS: Image Start block";
const char kKeyBootSize[] = "EFS: Boot/Code Partition Size";
constexpr u32 kBoot = 0;  // the boot region in m_parts; the file system follows it
}  // namespace

u32 BBMgr_EfsPartitionCore::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet(); }

void BBMgr_EfsPartitionCore::PartitionsRead() {
    const char* file = File();
    m_ImageFsStart = 1023;
    m_DevFsStart = 1023;
    m_BootSize = 900;
    m_api_p->SFValueGet(kKeyDevStart, &m_DevFsStart);
    m_api_p->SFValueGet(kKeyImageStart, &m_ImageFsStart);
    m_api_p->SFValueGet(kKeyBootSize, &m_BootSize);
    if (m_ImageFsStart > m_DevFsStart)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 30, file, "Device FS start is less than the Image FS start.");
    char text[120];
    // The padding is what the boot partition may lose to bad blocks: it cannot be negative, and
    // the file system must start on the device.
    if (m_BootSize > m_DevFsStart) {
        std::snprintf(text, sizeof text, "%s (%u) exceeds %s (%u)", kKeyBootSize, m_BootSize, kKeyDevStart, m_DevFsStart);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 36, file, text);
    }
    if (m_DevFsStart >= m_dev_blocks) {
        std::snprintf(text, sizeof text, "%s %u lies past the device (%u blocks)", kKeyDevStart, m_DevFsStart, m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 40, file, text);
    }
    m_Padding = m_DevFsStart - m_BootSize;

    BB_PARTITION boot;
    boot.start = 0;
    boot.end = m_DevFsStart - 1;
    boot.length = m_BootSize;
    boot.imageStart = 0;
    boot.mapped = EfsChecks().gapMapped ? std::max(m_BootSize, m_ImageFsStart) : m_BootSize;
    boot.used = m_DevFsStart > 0 && boot.mapped > 0;
    BB_PARTITION fs;
    fs.start = m_DevFsStart;
    fs.end = m_dev_blocks - 1;
    fs.imageStart = std::max(m_BootSize, m_ImageFsStart);
    fs.length = NumBlocksProgGet() > fs.imageStart ? NumBlocksProgGet() - fs.imageStart : 0;
    fs.mapped = fs.length;
    fs.used = fs.length > 0;
    m_parts = {boot, fs};
}

void BBMgr_EfsPartitionCore::BlocksSelect() {
    for (u32 b = m_BootSize; b < m_ImageFsStart; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
}

bool BBMgr_EfsPartitionCore::SocketChecks(u32 i) {
    const EFS_CHECKS& checks = EfsChecks();
    const std::vector<u32>& bad = SortedBad(i);
    const u32 n = static_cast<u32>(bad.size());
    const int socket = static_cast<int>(SocketNumChange(i + 1));
    char text[160];
    text[0] = '\0';
    if (checks.reservedArray && (n > m_blk_bad_max || n > m_Padding)) {
        std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(n),
                      socket);
    } else if (!checks.reservedArray && n > m_blk_bad_max) {
        std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(n), socket, static_cast<int>(m_blk_bad_max));
    } else if (checks.startBlock && std::binary_search(bad.begin(), bad.end(), m_DevFsStart)) {
        std::snprintf(text, sizeof text, "Device FS Start block is bad on DUT %d.", socket);
    } else {
        const u32 before = static_cast<u32>(std::upper_bound(bad.begin(), bad.end(), m_DevFsStart) - bad.begin());
        if (before > m_Padding)
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
                          "DUT%d \n",
                          static_cast<int>(m_Padding), socket);
    }
    if (!text[0]) return true;
    SocketFail(i, text, 0);
    return false;
}

void BBMgr_EfsPartitionCore::PartitionPlace(u32 i, u32 j, u32* map) {
    BBMgr_PartitionCore::PartitionPlace(i, j, map);
    if (j != kBoot || !EfsChecks().gapMapped) return;
    // A gap block with no room below the file system is kept out of the erase as well.
    for (u32 k = m_BootSize; k < m_ImageFsStart && k < m_dev_blocks; ++k)
        if (map[k] == kNoBlock) m_api_p->BlockFlagSet(BLK_FLAG_ERASE, k, false);
}
