#include "bbm/schemes/reserved/BBMgr_BootRom.h"

#include "bbm/codes/BootRomBch.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_BootRom";
const char kSFDirection[] = "Reserved block direction";
// The parity covers the main area and spare bytes 0 to 31 of a 2048 + 64-byte page.
constexpr u32 kMainBytes = 2048;
constexpr u32 kParityAt = 32;  // spare offset
}  // namespace

BB_SCHEME_REGISTRATION("Boot Rom", 0xE1, kFile, BBMgr_BootRom::Construct)

BadBlockMgr* BBMgr_BootRom::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_BootRom>(p); }

BBMgr_BootRom::~BBMgr_BootRom() { dbgprintf("BBMgr_BootRom: dtor\n"); }

const BBMgr_MonahansCore::POOL_NAMES& BBMgr_BootRom::Names() const {
    static const POOL_NAMES names = {"BBMgr_BootRom", kFile};
    return names;
}

void BBMgr_BootRom::ReserveSettingsRead() {
    u32 v = 0;
    if (!m_api_p->SFValueGet(m_spec_func_RBA_size, &v))
        SettingRefuse(120, "Missed Special Feature 'RBA area: Number of blocks'");
    if (v > m_dev_blocks) SettingRefuse(122, "the value of 'RBA area: Number of blocks' is over range!");
    // The table and the image tail copied behind it must fit the main area, as in Monahans BBM.
    if (4 * static_cast<u64>(v) + 4 >= m_mainarea_sz_bytes) SettingRefuse(124, "No Enough space for the BB table\n");
    m_reserved_blks = v;
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_reserved_blks));
    m_ecc_update = 1;
    m_force_ff = 0;
    m_reserved_down = 1;
    if (m_api_p->SFValueGet(kSFDirection, &v)) m_reserved_down = v == 1;
    // The area is placed from the configured size, so that upward replacements start in it.
    m_reserved_end = m_dev_blocks;
    m_reserved_start = m_dev_blocks - m_reserved_blks;
    if (m_api_p->SFValueGet(m_spec_func_RBA_start, &v)) {
        // Block 0 holds the table: the area never includes it.
        if (v == 0) SettingRefuse(136, "the value of 'RBA area: Start block' is over range!");
        m_reserved_start = v;
        if (static_cast<u64>(v) + m_reserved_blks < m_dev_blocks) m_reserved_end = v + m_reserved_blks;
    }
}

bool BBMgr_BootRom::TableGeometryFits() const { return m_mainarea_sz_bytes == kMainBytes; }

void BBMgr_BootRom::SocketNotice(u32 i) { dbgprintf("m_usBadBlkFound[skt] %d", static_cast<int>(m_bad_blk_found[i])); }

void BBMgr_BootRom::TableWordSizeRefuse() { SettingRefuse(160, "Not Supportted A\n"); }

void BBMgr_BootRom::TableSpareSet(u8* page) {
    u8 parity[kBootRomParityBytes];
    CalBootRomEcc(page, parity);
    // Parity byte 29 first; on a 16-bit device each pair swapped in the buffer, so that the bus
    // words carry the bytes in the boot ROM's order.
    const u32 swap = m_dev_word_size == 2 ? 1u : 0u;
    u8* spare = page + m_mainarea_sz_bytes + kParityAt;
    for (u32 m = 0; m < kBootRomParityBytes; ++m) spare[m] = parity[kBootRomParityBytes - 1 - (m ^ swap)];
}
