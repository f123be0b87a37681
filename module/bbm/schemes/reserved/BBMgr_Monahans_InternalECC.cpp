#include "bbm/schemes/reserved/BBMgr_Monahans_InternalECC.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Monahans_InternalECC";
constexpr u8 kAllSockets = 0xF;
}  // namespace

BB_SCHEME_REGISTRATION("Monahans with InternalECC", 0xE6, kFile, BBMgr_Monahans_InternalECC::Construct)

BadBlockMgr* BBMgr_Monahans_InternalECC::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_Monahans_InternalECC>(p);
}

BBMgr_Monahans_InternalECC::~BBMgr_Monahans_InternalECC() { dbgprintf("BBMgr_Monahans_InternalECC: dtor\n"); }

const BBMgr_MonahansCore::POOL_NAMES& BBMgr_Monahans_InternalECC::Names() const {
    static const POOL_NAMES names = {"BBMgr_Monahans_InternalECC", kFile};
    return names;
}

void BBMgr_Monahans_InternalECC::ReserveSettingsRead() { MonSettingsRead(); }

void BBMgr_Monahans_InternalECC::TableSpareSet(u8* page) { SpareOnChipGroupsErase(page); }

u8 BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int) { return kAllSockets; }
