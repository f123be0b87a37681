#include "bbm/schemes/skip/BBMgr_MODE5.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MODE5";
}  // namespace

BB_SCHEME_REGISTRATION("Ambrelsin Mode5 style", 0x48, kFile, BBMgr_MODE5::Construct)

BadBlockMgr* BBMgr_MODE5::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MODE5>(p); }

BBMgr_MODE5::~BBMgr_MODE5() { dbgprintf("BBMgr_MODE5: dtor\n"); }

// A 16-bit count; the list from byte 20.
const BBMgr_Block0Table::TABLE_LAYOUT& BBMgr_MODE5::TableLayout() const {
    static const TABLE_LAYOUT layout = {"NAND002GMODE5", 2, 20, kFile};
    return layout;
}

void BBMgr_MODE5::Initialize() {
    BBMgr_Block0Table::Initialize();
    // The last logical block (the table block without an offset) is selected here, so the
    // table is written whatever the host selected.
    const u32 blocks = NumBlocksProgGet();
    if (blocks == 0) return;
    const u32 last = blocks - 1;
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, last, true);
    m_api_p->BlockFlagSet(BLK_FLAG_ERASE, last, true);
    m_api_p->BlockFlagCommit();
}
