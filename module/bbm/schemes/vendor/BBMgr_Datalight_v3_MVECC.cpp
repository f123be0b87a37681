#include "bbm/schemes/vendor/BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>

#include "bbm/codes/MonahansEcc.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Datalight_v3_MVECC";
constexpr u32 kCodesAt = 40;
constexpr u32 kCodeBytes = 6;
}  // namespace

BB_SCHEME_REGISTRATION("FlashFX Pro 3.0 with MarvelECC", 0x8E, kFile, BBMgrDatalight_v3MVECC::Construct)

BadBlockMgr* BBMgrDatalight_v3MVECC::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrDatalight_v3MVECC>(p); }

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() { dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

const BBMgrDatalightCore::DATALIGHT_FORM& BBMgrDatalight_v3MVECC::Form() const {
    static const DATALIGHT_FORM form = {kFile, true, true, MAP_WALK_FROM_TOP};
    return form;
}

void BBMgrDatalight_v3MVECC::AreaLayoutCheck() {
    // Every unit's code must fit the spare, or the map page could not be written.
    const u32 need = kCodesAt + kCodeBytes * (m_mainarea_sz_bytes / 512);
    if (m_spare_sz_bytes < need) {
        char text[128];
        std::snprintf(text, sizeof text, "FlashFX Pro 3.0 with MarvelECC needs a spare area of %u bytes, the page has %u",
                      need, m_spare_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 40, kFile, text);
    }
}

void BBMgrDatalight_v3MVECC::MapPageDeviceSet(u8* page) {
    MonahansSpareEccSet(page, m_page_buf_bytes, m_mainarea_sz_bytes, static_cast<u8>(m_dev_word_size));
}
