#include "bbm/schemes/skip/BBMgr_Hestrava_Nav_Skip.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Hestrava_Nav_Skip";
constexpr u32 kMarkEntries = 64;
const SPECIAL_BBMARK_POS kMarks8[] = {{5, BBMARK_LOW_AND}};
}  // namespace

BB_SCHEME_REGISTRATION("Hestrava Navigation large blocks", 0x96, kFile, BBMgr_Hestrava_Nav_Skip::Construct)

BadBlockMgr* BBMgr_Hestrava_Nav_Skip::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_Hestrava_Nav_Skip>(p);
}

BBMgr_Hestrava_Nav_Skip::~BBMgr_Hestrava_Nav_Skip() { dbgprintf("BBMgr_Hestrava_Nav_Skip: dtor\n"); }

void BBMgr_Hestrava_Nav_Skip::Initialize() {
    // The table comes first and the base Initialize last: a 16-bit device is refused before
    // anything else is looked at, with the builder's usual text.
    if (m_dev_word_size != 1) m_api_p->ErrorThrow(ERR_ALGO_JOB, 22, kFile, kBBMarkWidthText);
    SpecialBBmarkTableFixed(m_bbmark_table_p, kMarkEntries, kMarks8, 1, nullptr, 0, kMarkEntries - 1,
                            kBBMarkWidthText, 24, kFile);
    BadBlockMgr::Initialize();
}
