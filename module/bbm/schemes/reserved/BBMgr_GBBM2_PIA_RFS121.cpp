/*
 * Adapts the v2.2 engine by overriding its hooks for partitions, page memory and large pages. The
 * base's Initialize calls InitializePartInfo first, which fixes m_partition_num;
 * PartitionRecordsPrepare uses that number whenever the control pages are built. Page requests
 * come through the base's ControlPageDataGet, which answers small pages itself and passes only
 * large ones to LargePageDataGet.
 */
#include "bbm/schemes/reserved/BBMgr_GBBM2_PIA_RFS121.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_GBBM2_PIA_RFS121";

const BBMgr_GBBMCore::GBBM_FORM kForm = {
    6, 2, 5, 0, 1, gbbm::kMapEntriesPerSector, true, false, true,
    BBMgr_GBBMCore::FIFTH_NONE, gbbm::kV22PartitionVersion, BBMgr_GBBMCore::SMALL16_FE_5_21,
    gbbm::LARGE_SPARE_PIA, kFile, "BBMgr_GBBM2_PIA_RFS121::ctor\n", "BBMgr_GBBM2_PIA_RFS121: dtor\n"};
}  // namespace

BB_SCHEME_REGISTRATION("Samsung GBBM2.2 For PIA File", 0x4D, kFile, BBMgr_GBBM2_PIA_RFS121::Construct)

BadBlockMgr* BBMgr_GBBM2_PIA_RFS121::Construct(BB_SCHEME_PARAMS* p) { return GbbmBuild<BBMgr_GBBM2_PIA_RFS121>(p); }

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& p) : BBMgr_GBBM22_KLRImageFormat(p, kForm) {}

void BBMgr_GBBM2_PIA_RFS121::InitializePartInfo() {
    const u32 count = PartitionsProbe();
    // With partitions 2 and 3 placed and Start 0 in partition 1, placed is 1 + 2 = 3. With no
    // partition read, count 0 wins and no record is made. The number is a length, not a filter:
    // the first m_partition_num partitions are recorded in key order.
    u32 placed = 1;
    for (u32 i = 0; i < count; ++i)
        if (m_part_start[i] && m_part_length[i]) ++placed;
    // Partition 1 counts whatever it holds; past the partitions read there is nothing the page
    // could carry, so the records stop there.
    m_partition_num = placed < count ? placed : count;
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void BBMgr_GBBM2_PIA_RFS121::ControlPagesPlace() { PagesAllocate(nullptr); }

void BBMgr_GBBM2_PIA_RFS121::PartitionRecordsPrepare() { PartitionRecordsBuild(m_partition_num, true); }

void BBMgr_GBBM2_PIA_RFS121::LargePageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    // UPCB#2 gets here only on 2048-word pages, since the base answers it as erased on 1024-word
    // ones; the result is the same.
    if (k == kUPCB2 || page >= 2) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    const bool lpcb = k == kLPCB1;
    const u32 header = lpcb ? gbbm::KIND_LPCB_HEADER : gbbm::KIND_UPCB_HEADER;
    const u32 map = lpcb ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP;
    // The spare groups come with their sectors' own codes, built into the control pages.
    AnswerAssembled(mode, data, [&](u32 s, u8* dst) {
        const gbbm::SECTOR_SOURCE a = Sector(page == 0 ? header : map, s);
        gbbm::SECTOR_SOURCE b = gbbm::kSectorErased;
        if (page == 1) b = MapHead(map, s);
        if (page == 0 && lpcb) b = Sector(gbbm::KIND_PARTITION, s);
        gbbm::LargePageAssemble(dst, nullptr, &a, &b);
    });
}
