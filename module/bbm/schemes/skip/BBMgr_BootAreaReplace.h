// The boot-area replacement family: only a boot area of B blocks at the bottom of the device is
// programmed, its top R blocks being a reserve. Each bad block of the data part (blocks 0 to
// B-R-1) is replaced by a good reserve block, taken from block B-1 downwards; the replacement
// is known only to the programmer, nothing of it is written to the device. B and R depend on the
// page geometry.
//
// A socket whose bad blocks exceed the scheme's limit, or leave too few good reserve blocks for
// its replacements, is failed; failed sockets get no map.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"

class BBMgr_BootAreaReplace : public BadBlockMgr {
public:
    // One row of the geometry table: the boot area of a page geometry.
    struct BOOT_AREA_GEOMETRY {
        u32 mainWords;
        u32 pagesPerBlock;
        u32 bootBlocks;
        u32 reservedBlocks;
    };

    // Takes the reserve and everything above the boot area out of the program job.
    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

    u32 BootBlocksGet() const { return m_boot_blocks; }
    u32 ReservedBlocksGet() const { return m_reserved_blocks; }

protected:
    // bootAreaOnly: count only the bad blocks of the boot area against the limit (else all of
    // the device's); failFormat: the failure line, with the socket number and the count.
    BBMgr_BootAreaReplace(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                          u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                          u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset, bool bootAreaOnly,
                          const char* failFormat, const char* file);
    ~BBMgr_BootAreaReplace() override = default;

    u32 m_boot_blocks;      // B
    u32 m_reserved_blocks;  // R
    u32 m_allowed_bad;      // bad blocks a socket may have before it fails; R unless set
    const char* m_file;

private:
    // Builds socket i's map. A bad block for which the reserve has no good block left maps to
    // no block: the socket fails only if the job programs that block (UnplacedSocketsFail).
    void MapBuild(u32 i);
    void MapClear(u32 i);

    bool m_boot_area_only;
    const char* m_fail_format;
    std::vector<u32> m_map[4];  // per socket index, B entries
};
