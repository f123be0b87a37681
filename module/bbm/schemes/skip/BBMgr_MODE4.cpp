#include "bbm/schemes/skip/BBMgr_MODE4.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MODE4";
}  // namespace

BB_SCHEME_REGISTRATION("Ambrelsin Mode4 style", 0x35, kFile, BBMgr_MODE4::Construct)

BadBlockMgr* BBMgr_MODE4::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MODE4>(p); }

BBMgr_MODE4::~BBMgr_MODE4() { dbgprintf("BBMgr_MODE4: dtor\n"); }

// An 8-bit count; the list from byte 19. The table block is left to the host's selection.
const BBMgr_Block0Table::TABLE_LAYOUT& BBMgr_MODE4::TableLayout() const {
    static const TABLE_LAYOUT layout = {"NAND128MMODE4", 1, 19, kFile};
    return layout;
}
