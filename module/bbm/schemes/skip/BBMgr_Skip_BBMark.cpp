#include "bbm/schemes/skip/BBMgr_Skip_BBMark.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_BBMark";
constexpr u32 kMarkEntries = 32;
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Specail Bad Block Mark", 0x3C, kFile, BBMgr_Skip_BBMark::Construct)

BadBlockMgr* BBMgr_Skip_BBMark::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_BBMark>(p); }

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() { dbgprintf("BBMgr_Skip_BBMark: dtor\n"); }

void BBMgr_Skip_BBMark::Initialize() {
    BadBlockMgr::Initialize();
    SpecialBBmarkTableGenerate(m_bbmark_table_p, kMarkEntries, BBMARK_FORM_SKIP_BBMARK, kBBMarkWidthText, 18,
                               kFile);
}
