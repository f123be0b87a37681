#include "bbm/schemes/skip/BBMgr_Skip_RGB.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_RGB";
const SPECIAL_BBMARK_POS kMarks8[] = {{5, BBMARK_LOW_AND}};
const SPECIAL_BBMARK_POS kMarks16[] = {{0, BBMARK_WORD_AND}};
}  // namespace

BB_SCHEME_REGISTRATION("Skip with Required Good Blocks", 0x5E, kFile, BBMgr_Skip_RGB::Construct)

BadBlockMgr* BBMgr_Skip_RGB::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_RGB>(p); }

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

const BBMgr_SkipGoodArea::GOOD_AREA_NAMES& BBMgr_Skip_RGB::GoodAreaNames() const {
    static const GOOD_AREA_NAMES names = {"BBMgr_Skip_RGB", kFile};
    return names;
}

void BBMgr_Skip_RGB::Initialize() {
    // The base Initialize has already refused an area that runs past the device.
    GoodAreaInitializeStart(24);
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_good_area_first))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 26, kFile,
                            "Missed Special Feature 'Required good block area: Start block'");
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_good_area_count))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 29, kFile,
                            "Missed Special Feature 'Required good block area: Number of blocks'");
    dbgprintf("RequiredGood Block start=#%u, Number of Required good block=#%u\n", m_good_area_first,
              m_good_area_count);
    SpecialBBmarkTableFixed(m_bbmark_table_p, m_spare_size, kMarks8, 1, kMarks16, 1, m_spare_size - 1,
                            kBBMarkWidthText, 34, kFile);
}
