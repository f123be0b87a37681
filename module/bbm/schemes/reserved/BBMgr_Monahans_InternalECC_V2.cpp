#include "bbm/schemes/reserved/BBMgr_Monahans_InternalECC_V2.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Monahans_InternalECC_V2";
constexpr u8 kAllSockets = 0xF;
}  // namespace

BB_SCHEME_REGISTRATION("Monahans with InternalECC V2", 0xE9, kFile, BBMgr_Monahans_InternalECC_V2::Construct)

BadBlockMgr* BBMgr_Monahans_InternalECC_V2::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_Monahans_InternalECC_V2>(p);
}

BBMgr_Monahans_InternalECC_V2::~BBMgr_Monahans_InternalECC_V2() { dbgprintf("BBMgr_Monahans_InternalECC_V2: dtor\n"); }

const BBMgr_MonahansCore::POOL_NAMES& BBMgr_Monahans_InternalECC_V2::Names() const {
    static const POOL_NAMES names = {"BBMgr_Monahans_InternalECC_V2", kFile};
    return names;
}

void BBMgr_Monahans_InternalECC_V2::ReserveSettingsRead() {
    u32 v = 0;
    m_omap_ecc_blks = m_api_p->SFValueGet("OMAP ECC Block Cnt", &v) ? v : 1;
    MonSettingsRead();
}

// The count is compared as the signed number the target keeps: 2^31 and up count as none.
u8 BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int blk) {
    return blk < static_cast<s32>(m_omap_ecc_blks) ? 0 : kAllSockets;
}

void BBMgr_Monahans_InternalECC_V2::TableSpareSet(u8* page) {
    if (static_cast<s32>(m_omap_ecc_blks) > 0)
        Spare6ByteEccSet(page);
    else
        SpareOnChipGroupsErase(page);
}
