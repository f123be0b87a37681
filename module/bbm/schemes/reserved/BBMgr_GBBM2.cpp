/*
 * Runs a scheme with three control blocks per socket on top of the shared core. Initialize reads
 * the keys, checks the layout and selects the control blocks; the core builds the control pages
 * later, when the bad block lists are in. ControlPageDataGet then only chooses which built
 * sectors, erased bytes or image bytes answer a page request. A derived scheme reuses SettingsRead
 * and hands its own form to the second constructor.
 */
#include "bbm/schemes/reserved/BBMgr_GBBM2.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_GBBM2";

constexpr BBMgr_GBBMCore::GBBM_FORM kForm =
    BBMgr_GBBM2::Gbbm2Form(kFile, "BBMgr_GBBM2: dtor\n", false, BBMgr_GBBMCore::SMALL16_ERASED);
}  // namespace

BB_SCHEME_REGISTRATION("Samsung GBBM2", 0x21, kFile, BBMgr_GBBM2::Construct)

const char* const BBMgr_GBBM2::m_spec_func_os_start = "OS: Start block";
const char* const BBMgr_GBBM2::m_spec_func_os_size = "OS: Number of blocks";

BadBlockMgr* BBMgr_GBBM2::Construct(BB_SCHEME_PARAMS* p) { return GbbmBuild<BBMgr_GBBM2>(p); }

BBMgr_GBBM2::BBMgr_GBBM2(const BB_SCHEME_PARAMS& p) : BBMgr_GBBM2(p, kForm) {}

BBMgr_GBBM2::BBMgr_GBBM2(const BB_SCHEME_PARAMS& p, const GBBM_FORM& form) : BBMgr_GBBMCore(p, form) {}

void BBMgr_GBBM2::SettingsRead() {
    UnlockedStartRead();
    // Sets m_blk_bad_max from the RBA size, so it runs before the base class initializes with that
    // limit.
    RBASizeRead();
    BadBlockMgr::Initialize();
    GeometryCheck();
    PagesAllocate(nullptr);
    RBAStartRead();
    UBAStartRead();
    // Asked for, and must be present, but the layout does not depend on them.
    u32 unused = 0;
    SFValueGetPrivate(m_spec_func_os_start, &unused, 62, m_form.file);
    SFValueGetPrivate(m_spec_func_os_size, &unused, 63, m_form.file);
    UnlockedStartPost();
}

void BBMgr_GBBM2::Initialize() {
    SettingsRead();
    // Its large-page placement has only the 1024-word form.
    if (m_geometry == GEOM_2048_8) m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 70, kFile, "Under development.");
    // Works out m_usUBABlkAmount, which ControlBlocksSelect needs to number the control blocks:
    // with 1000 image blocks placed they are logical blocks 1000 to 1002.
    LayoutCheck(kUBARBAChecksGBBM);
    ControlBlocksSelect();
}

void BBMgr_GBBM2::ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    // UPCB#2 stays erased in this scheme; KINDS_MAX asks AnswerKind for the erased page.
    if (k == kUPCB2) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    const bool lpcb = k == kLPCB;
    if (m_geometry == GEOM_512_8 || m_geometry == GEOM_512_16) {
        SmallPageAnswer(lpcb, page, mode, data, win, true);
        return;
    }
    if (page >= 2) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
        return;
    }
    const u32 header = lpcb ? gbbm::KIND_LPCB_HEADER : gbbm::KIND_UPCB_HEADER;
    const u32 map = lpcb ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP;
    // Under the LPCB header lie sectors 2 and 3 of the image's own page for that block.
    u8* base = nullptr;
    if (lpcb && page == 0) {
        u8* image[4];
        DATA_MODE_E imageMode;
        BadBlockMgr::PageDataGet(m_usUBABlkAmount + kLPCB, 0, imageMode, image, win);
        base = image[0];
    }
    AnswerAssembled(mode, data, [&](u32 s, u8* dst) {
        if (page == 0) {
            const gbbm::SECTOR_SOURCE a = Sector(header, s);
            // With a base page the second source is null, so sectors 2 and 3 keep the image's
            // bytes; without one they are filled as erased.
            gbbm::LargePageAssemble(dst, base, &a, base ? nullptr : &gbbm::kSectorErased);
        } else {
            const gbbm::SECTOR_SOURCE a = Sector(map, s);
            const gbbm::SECTOR_SOURCE b = MapHead(map, s);
            gbbm::LargePageAssemble(dst, nullptr, &a, &b);
        }
    });
}
