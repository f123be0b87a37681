#include "bbm/schemes/skip/BBMgr_Skip_Trumekon.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Trumekon";
constexpr u32 kGoodBlocks = 10;  // blocks 0 .. 9
const SPECIAL_BBMARK_POS kMarks8[] = {
    {5, BBMARK_LOW_OR}, {21, BBMARK_LOW_OR}, {37, BBMARK_LOW_OR}, {53, BBMARK_LOW_OR}};
const SPECIAL_BBMARK_POS kMarks16[] = {{0, BBMARK_WORD_AND}};
}  // namespace

BB_SCHEME_REGISTRATION("Skip_Trumekon", 0x58, kFile, BBMgr_Skip_Trumekon::Construct)

BadBlockMgr* BBMgr_Skip_Trumekon::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_Trumekon>(p); }

BBMgr_Skip_Trumekon::~BBMgr_Skip_Trumekon() { dbgprintf("BBMgr_Skip_Trumekon: dtor\n"); }

const BBMgr_SkipGoodArea::GOOD_AREA_NAMES& BBMgr_Skip_Trumekon::GoodAreaNames() const {
    static const GOOD_AREA_NAMES names = {"BBMgr_Skip_Trumekon", kFile};
    return names;
}

void BBMgr_Skip_Trumekon::Initialize() {
    GoodAreaInitializeStart(25);
    m_good_area_first = 0;
    m_good_area_count = kGoodBlocks;
    SpecialBBmarkTableFixed(m_bbmark_table_p, m_spare_size, kMarks8, 4, kMarks16, 1, m_spare_size - 1,
                            kBBMarkWidthText, 29, kFile);
}
