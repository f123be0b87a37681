/*
 * Registers the scheme under its name and plugs two steps into the shared relocation-table engine:
 * the engine's own MON settings reader during Initialize, and the 6-byte ECC writer when the table
 * page is served.
 */
#include "bbm/schemes/reserved/BBMgr_Monahans.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Monahans";
}  // namespace

BB_SCHEME_REGISTRATION("Monahans BBM", 0x6C, kFile, BBMgr_Monahans::Construct)

BadBlockMgr* BBMgr_Monahans::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Monahans>(p); }

BBMgr_Monahans::~BBMgr_Monahans() { dbgprintf("BBMgr_Monahans: dtor\n"); }

const BBMgr_MonahansCore::POOL_NAMES& BBMgr_Monahans::Names() const {
    static const POOL_NAMES names = {"BBMgr_Monahans", kFile};
    return names;
}

void BBMgr_Monahans::ReserveSettingsRead() { MonSettingsRead(); }

void BBMgr_Monahans::TableSpareSet(u8* page) { Spare6ByteEccSet(page); }
