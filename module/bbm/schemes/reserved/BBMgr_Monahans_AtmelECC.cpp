#include "bbm/schemes/reserved/BBMgr_Monahans_AtmelECC.h"

#include "bbm/codes/MonahansEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Monahans_AtmelECC";
}  // namespace

BB_SCHEME_REGISTRATION("Monahans with AtmelECC", 0xC9, kFile, BBMgr_Monahans_AtmelECC::Construct)

BadBlockMgr* BBMgr_Monahans_AtmelECC::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Monahans_AtmelECC>(p); }

BBMgr_Monahans_AtmelECC::~BBMgr_Monahans_AtmelECC() { dbgprintf("BBMgr_Monahans_AtmelECC: dtor\n"); }

const BBMgr_MonahansCore::POOL_NAMES& BBMgr_Monahans_AtmelECC::Names() const {
    static const POOL_NAMES names = {"BBMgr_Monahans_AtmelECC", kFile};
    return names;
}

void BBMgr_Monahans_AtmelECC::ReserveSettingsRead() {
    MonSettingsRead();
    u32 v = 0;
    m_ecc_byte_swap = m_api_p->SFValueGet("ECC Byte Swap Enable", &v) && v != 0;
}

void BBMgr_Monahans_AtmelECC::TableSpareSet(u8* page) {
    const bool swapPairs = m_dev_word_size == 2 && !m_ecc_byte_swap;
    MonahansSpareCodesSet(page, m_page_sz_bytes, m_mainarea_sz_bytes, static_cast<u8>(m_dev_word_size), swapPairs,
                          ECC_Monahans_2_3BByte);
}
