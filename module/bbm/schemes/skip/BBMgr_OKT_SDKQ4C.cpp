#include "bbm/schemes/skip/BBMgr_OKT_SDKQ4C.h"

#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_OKT_SDKQ4C";
const char kWidthText[] = "device\tdata width specified niether 16\tnor\t8!?";
constexpr u32 kMarkEntries = 9;
constexpr u32 kMarkEnd = 6;
// The same marks on either bus width.
const SPECIAL_BBMARK_POS kMarks[] = {{0, BBMARK_LOW_AND}, {1, BBMARK_LOW_AND}, {5, BBMARK_LOW_AND}};

// The file system's own blocks, which must be good, with the line that names each.
struct FS_BLOCK {
    u32 blk;
    const char* format;
};
const FS_BLOCK kFsBlocks[] = {{0, "\tMBBS block of DUT%u\tis bad\n"}, {1, "\tIFBS block of DUT%u\tis bad\n"}};
}  // namespace

BB_SCHEME_REGISTRATION("OKT File System for SDKQ4C", 0x92, kFile, BBMgr_OKT_SDKQ4C::Construct)

BadBlockMgr* BBMgr_OKT_SDKQ4C::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_OKT_SDKQ4C>(p); }

BBMgr_OKT_SDKQ4C::~BBMgr_OKT_SDKQ4C() { dbgprintf("BBMgr_OKT_SDKQ4C:\tdtor\n"); }

void BBMgr_OKT_SDKQ4C::Initialize() {
    BadBlockMgr::Initialize();
    const u32 count = sizeof kMarks / sizeof kMarks[0];
    SpecialBBmarkTableFixed(m_bbmark_table_p, kMarkEntries, kMarks, count, kMarks, count, kMarkEnd, kWidthText,
                            33, kFile);
}

bool BBMgr_OKT_SDKQ4C::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    for (u32 i = 0; i < kSockets; ++i) {
        // A socket the base check has just failed (a bad block 0 among others) is reported
        // once, not again here.
        if (!(ActiveDUTMaskGet() & (1u << i))) continue;
        const FS_BLOCK* hit = nullptr;
        for (u32 k = 0; k < m_bad_blk_listed[i] && !hit; ++k)
            for (const FS_BLOCK& b : kFsBlocks)
                if (m_bad_blk_table_p[i][k].badBlk == b.blk) hit = &b;
        if (!hit) continue;
        char text[64];
        std::snprintf(text, sizeof text, hit->format, i + 1);
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 0) == 0) noSocketLeft = true;
    }
    return noSocketLeft;
}
