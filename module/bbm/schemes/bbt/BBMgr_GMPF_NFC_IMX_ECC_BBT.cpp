#include "bbm/schemes/bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/ImxSpareEcc.h"
#include "bbm/schemes/bbt/LinuxMtdBbt.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_DATA_ONLY, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const BBMgr_NfcTableCore::NFC_TABLE_FORM kForm = {kFile, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", 2048, 1};
// The table: states in bytes 0 .. t - 1, "Bbt0" 01 FF at t, the codes at t + 6 .. t + 10.
constexpr u32 kT = 512;
const u8 kHead[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
const char kDebugKey[] = "Debug Messages in Eventlog";
}  // namespace

BB_SCHEME_REGISTRATION("Generic MPF NFC_IMX_ECC & BBT", 0xAD, kFile, BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct)

BadBlockMgr* BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_GMPF_NFC_IMX_ECC_BBT>(p); }

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() { dbgprintf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n"); }

const PARTITION_TRAITS& BBMgr_GMPF_NFC_IMX_ECC_BBT::Traits() const { return kTraits; }

const BBMgr_NfcTableCore::NFC_TABLE_FORM& BBMgr_GMPF_NFC_IMX_ECC_BBT::Form() const { return kForm; }

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize() {
    char text[96];
    std::snprintf(text, sizeof text, "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__);
    m_api_p->EvtLogPost(text);
    m_debug = 0;
    BBMgr_NfcTableCore::Initialize();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PartitionsCheck() { LayoutChecks(false, false); }

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::DebugLevel() {
    u32 v = 0;
    if (m_api_p->SFValueGet(kDebugKey, &v)) m_debug = v;
    return m_debug;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::SearchPost(u32 i) {
    if (i != 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%u %x", i, m_page_size);
    m_api_p->EvtLogPost(text);
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::TableRead(u32 s, const u8* stream, u32 blockRead, u32 i) {
    if (std::memcmp(stream + kT, kHead, sizeof kHead) != 0) return false;
    if (DebugLevel() > 1) {
        char text[96];
        std::snprintf(text, sizeof text, "BB-Signature found in device: %u  block: %u  index: %u", SocketNumChange(s + 1),
                      blockRead, i);
        m_api_p->EvtLogPost(text);
    }
    // The states end where the signature begins.
    for (u32 j = 0; j < kT && j < m_dev_blocks / 4; ++j) {
        if (stream[j] == 0xFF) continue;
        for (u32 k = 0; k < 4; ++k)
            if (((stream[j] >> (2 * k)) & 3u) == 0) TableStateBad(s, 4 * j + k, blockRead, i);
    }
    return true;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (page != 0 || blk < m_dev_blocks - 1) return;
    const u8* image = data[0];
    if (std::memcmp(image + kT, kHead, sizeof kHead) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "BB-TABLE not found in image.bin - %u", page);
        m_api_p->EvtLogPost(text);
        m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 330, kFile, "Bbt0 Signature not found in image.bin");
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        u8* buf = m_table_page[s].get();
        std::memcpy(buf, image, m_page_sz_bytes);
        std::memset(buf, 0xFF, kT);
        std::memcpy(buf + kT, kHead, sizeof kHead);
        for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
            const u32 b = m_bad_blk_table_p[s][e].badBlk;
            if (b / 4 < kT) BbtStateBad(buf, b);
        }
        // The target reads the page in its own byte order; the codes are stored as computed.
        if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, 0, nullptr, 16);
        ImxSpareEccSet(buf, buf + kT);
        data[s] = buf;
    }
}
