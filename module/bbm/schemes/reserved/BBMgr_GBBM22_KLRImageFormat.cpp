/*
 * Drives the engine with six control blocks per socket and offers hooks to the schemes derived
 * from it. Initialize collects the partition, area and EPIA settings through virtual pieces in a
 * fixed order: the control pages are placed after the geometry check, and the control blocks are
 * selected after the layout check. The pages are only erased at that point; the core fills them
 * when the bad block lists are in, calling PartitionRecordsPrepare first. From then on
 * ControlPageDataGet turns a control block and page into built sectors for the geometry found.
 */
#include "bbm/schemes/reserved/BBMgr_GBBM22_KLRImageFormat.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr char kFile[] = "..\\BBMgr_GBBM22_KLRImageFormat";

constexpr BBMgr_GBBMCore::GBBM_FORM kForm = BBMgr_GBBM22_KLRImageFormat::V22Form(
    kFile, "BBMgr_GBBM22_KLRImageFormat::ctor\n", "BBMgr_GBBM22_KLRImageFormat: dtor\n");

// Work-space slot of socket 0's page of each kind; socket s uses the slot after it by s.
const u32 kWorkSpaceSlots[gbbm::KINDS_MAX] = {0, 4, 16, 8, 12, 24, 20};

const char kEpiaId[] = "EPIAID";
const char kEpiaSize[] = "EPIASize";
const char* const kEpiaTexts[2] = {"EPIAInf1", "EPIAInf2"};
// What SFStringGet's caller hands it.
constexpr u32 kTextBufferBytes = 257;
}  // namespace

BB_SCHEME_REGISTRATION("GBBM v2.2 for KLR Image Format", 0x5F, kFile, BBMgr_GBBM22_KLRImageFormat::Construct)

const char* const BBMgr_GBBM22_KLRImageFormat::m_spec_func_part_count = "NumOfPartEntry";

BadBlockMgr* BBMgr_GBBM22_KLRImageFormat::Construct(BB_SCHEME_PARAMS* p) {
    return GbbmBuild<BBMgr_GBBM22_KLRImageFormat>(p);
}

BBMgr_GBBM22_KLRImageFormat::BBMgr_GBBM22_KLRImageFormat(const BB_SCHEME_PARAMS& p)
    : BBMgr_GBBM22_KLRImageFormat(p, kForm) {}

BBMgr_GBBM22_KLRImageFormat::BBMgr_GBBM22_KLRImageFormat(const BB_SCHEME_PARAMS& p, const GBBM_FORM& form)
    : BBMgr_GBBMCore(p, form) {}

u32 BBMgr_GBBM22_KLRImageFormat::WorkSpaceNeedGet() const {
    // Seven kinds of four socket pages make 28 slots, and the table's highest slot, 24 + 3, is the
    // last of them. A gap in the table would make PagesAllocate ask for more than this promises.
    // With 2112-byte pages the need is 59136 bytes.
    return static_cast<u32>(sizeof kWorkSpaceSlots / sizeof kWorkSpaceSlots[0]) * kSockets * m_page_sz_bytes;
}

void BBMgr_GBBM22_KLRImageFormat::Initialize() {
    InitializePartInfo();
    UnlockedStartRead();
    RBASizeRead();
    BadBlockMgr::Initialize();
    GeometryCheck();
    ControlPagesPlace();
    RBAStartRead();
    UBAStartRead();
    UnlockedStartPost();
    EpiaRead();
    LayoutCheck(kUBARBAChecksGBBM);
    ControlBlocksSelect();
}

// Reads a fixed number of partitions: unlike in PartitionsProbe, a missing key is not caught here
// and goes up to the caller. For p = 2 and f = 2 the key is "Partition 2 Start" and its value
// lands in m_part_start[1].
void BBMgr_GBBM22_KLRImageFormat::InitializePartInfo() {
    SFValueGetPrivate(m_spec_func_part_count, &m_part_count, 75, m_form.file);
    // The key names, the records and the partition sector have room for 31 partitions.
    if (m_part_count > gbbm::kPartitionsMax) {
        char text[80];
        std::snprintf(text, sizeof text, "NumOfPartEntry %u exceeds the %u partitions of the partition table",
                      m_part_count, gbbm::kPartitionsMax);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 81, m_form.file, text);
    }
    static const char* const names[4] = {"ID", "Attribute", "Start", "Length"};
    u32* const fields[4] = {m_part_id, m_part_attribute, m_part_start, m_part_length};
    for (u32 p = 1; p <= m_part_count; ++p)
        for (u32 f = 0; f < 4; ++f) {
            char key[40];
            std::snprintf(key, sizeof key, "Partition %u %s", p, names[f]);
            SFValueGetPrivate(key, &fields[f][p - 1], 89, m_form.file);
        }
}

void BBMgr_GBBM22_KLRImageFormat::ControlPagesPlace() { PagesAllocate(kWorkSpaceSlots); }

void BBMgr_GBBM22_KLRImageFormat::EpiaRead() {
    SFValueGetPrivate(kEpiaId, &m_epia_id, 97, m_form.file);
    SFValueGetPrivate(kEpiaSize, &m_epia_size, 98, m_form.file);
    std::memset(m_epia_text, 0xFF, sizeof m_epia_text);
    for (u32 t = 0; t < 2; ++t) {
        // An absent text leaves the buffer as it was: empty. A text is taken up to its
        // terminator (at most one field); the field's rest stays 0xFF.
        char buffer[kTextBufferBytes] = {};
        char* text = buffer;
        m_api_p->SFStringGet(kEpiaTexts[t], &text);
        // A null pointer after the call also leaves the field at 0xFF.
        if (!text) continue;
        std::memcpy(m_epia_text + t * gbbm::kEpiaFieldBytes, text, strnlen(text, gbbm::kEpiaFieldBytes));
    }
}

void BBMgr_GBBM22_KLRImageFormat::PartitionRecordsPrepare() {
    m_partition_num = m_part_count;
    // With the unit key off, Start and Length go into the records as given, in blocks.
    PartitionRecordsBuild(m_part_count, false);
}

void BBMgr_GBBM22_KLRImageFormat::ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4],
                                                     ImagePageInfo& win) {
    // The two reserved blocks read as erased for all four sockets, whatever the active mask; the
    // other control blocks answer per socket.
    if (k < kUPCB1) {
        AnswerImage(mode, data, m_erased.data());
        return;
    }
    // UPCB#2 has contents only in the 2048-word form, where LargePageDataGet gives it the header
    // naming UPCB#1.
    if (k == kLPCB2 || (k == kUPCB2 && m_geometry != GEOM_2048_8)) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    const bool lpcb = k == kLPCB1;
    if (m_geometry == GEOM_512_8)
        SmallPageAnswer(lpcb, page, mode, data, win, false);
    else if (m_geometry == GEOM_512_16)
        SmallPageRepeatedAnswer(lpcb, page, mode, data);
    else
        LargePageDataGet(k, page, mode, data);
}

void BBMgr_GBBM22_KLRImageFormat::LargePageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    // Page 2 of the 2048-word form would take map sectors 2 and 3, which stay empty while a
    // socket is in the job (one with more entries than two sectors hold has failed).
    if (page >= 2) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    const bool wide = m_geometry == GEOM_2048_8;
    u32 kindA = 0, kindB = gbbm::KINDS_MAX;
    u32 sectorB = 0;
    if (page == 1) {
        // Both halves of page 1 come from one map: source a is its first sector, and source b is
        // moved on by one sector to the second. The v2.2 limit of two sectors' entries matches
        // this.
        kindA = kindB = k == kLPCB1 ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP;
        sectorB = 1;
    } else if (k == kLPCB1) {
        kindA = gbbm::KIND_LPCB_HEADER;
        kindB = gbbm::KIND_PARTITION;
    } else {
        // On 1024-word pages kindB stays KINDS_MAX here, so the half after the UPCB#1 header is
        // erased; the EPIA sector needs the 2048-word form.
        kindA = k == kUPCB2 ? gbbm::KIND_FIFTH : gbbm::KIND_UPCB_HEADER;
        if (wide) kindB = gbbm::KIND_EPIA;
    }
    AnswerAssembled(mode, data, [&](u32 s, u8* dst) {
        const gbbm::SECTOR_SOURCE a = Sector(kindA, s, true);
        gbbm::SECTOR_SOURCE b = gbbm::kSectorErased;
        if (kindB < gbbm::KINDS_MAX) {
            b = Sector(kindB, s, true);
            b.sector += sectorB * gbbm::kSectorBytes;
        }
        gbbm::LargePageAssemble(dst, nullptr, &a, &b);
    });
}
