#include "bbm/schemes/bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/ReedSolomon9.h"
#include "bbm/schemes/bbt/LinuxMtdBbt.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_GMPF_NFC_IMX35_BBT";
const PARTITION_TRAITS kTraits = {kFile, kReserveTextDut, kQmpKeys, PARTITION_SELECT_DATA_ONLY, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const BBMgr_NfcTableCore::NFC_TABLE_FORM kForm = {kFile, "PreProgram (BB-table) Block # %d ", 4096, 2};
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorData = 512;
constexpr u32 kCodeAt = 519;
constexpr u32 kStateSectors = 2;
// Bytes 512 .. 527 of the empty page: signature, version, two 0xFF bytes, the code of an empty
// table (its self-check).
const u8 kMainHead[16] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const u8 kMirrorHead[16] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
const u8 kReadHead[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr size_t kTextBytes = 100;

// Byte of block b's state: sector 0's data for blocks 0 .. 2047, sector 1's for 2048 .. 4095.
u32 StateByte(u32 b) { return b / 4 + (b >= 2048 ? 16 : 0); }

void CodePost(FlashProgAPI* api, const char* what, const u8* c) {
    char text[kTextBytes];
    std::snprintf(text, sizeof text, "%s %X %X %X %X %X %X %X %X %X", what, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                  c[8]);
    api->EvtLogPost(text);
}
}  // namespace

BB_SCHEME_REGISTRATION("Generic MPF NFC BBT ECC", 0xDC, kFile, BBMgr_GMPF_NFC_IMX35_BBT::Construct)

BadBlockMgr* BBMgr_GMPF_NFC_IMX35_BBT::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_GMPF_NFC_IMX35_BBT>(p); }

BBMgr_GMPF_NFC_IMX35_BBT::~BBMgr_GMPF_NFC_IMX35_BBT() { dbgprintf("BBMgr_GMPF_NFC_IMX35_BBT: dtor\n"); }

const PARTITION_TRAITS& BBMgr_GMPF_NFC_IMX35_BBT::Traits() const { return kTraits; }

const BBMgr_NfcTableCore::NFC_TABLE_FORM& BBMgr_GMPF_NFC_IMX35_BBT::Form() const { return kForm; }

int BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35(const u8* page, u8* out, int offset) {
    if (offset < 0) return -1;
    return Rs9SectorCode(page, static_cast<size_t>(offset) + kSectorBytes, static_cast<size_t>(offset), out);
}

void BBMgr_GMPF_NFC_IMX35_BBT::Initialize() {
    m_bbt_in_image = 0;
    m_debug = 1;
    m_api_p->SFValueGet("BBT Enabled", &m_bbt_in_image);
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug);
    char text[kTextBytes];
    std::snprintf(text, sizeof text, "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%u dbg:%u", __DATE__, __TIME__,
                  m_bbt_in_image, m_debug);
    m_api_p->EvtLogPost(text);
    // Any other value would move the bound of the programmed partitions past the used ones.
    if (m_bbt_in_image > 1) {
        std::snprintf(text, sizeof text, "BBT Enabled = %u: must be 0 (the table built here) or 1 (from the image)",
                      m_bbt_in_image);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 120, kFile, text);
    }
    BBMgr_NfcTableCore::Initialize();
}

void BBMgr_GMPF_NFC_IMX35_BBT::PartitionsCheck() { LayoutChecks(true, true); }

void BBMgr_GMPF_NFC_IMX35_BBT::SearchPost(u32 i) {
    if (m_debug == 0 || (i != 0 && !(m_debug > 2 && i < 10))) return;
    char text[kTextBytes];
    std::snprintf(text, sizeof text, "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%u Blk#:%x Psize:%X", i,
                  m_dev_blocks - 4 + i, m_page_size);
    m_api_p->EvtLogPost(text);
    if (i == 0 && m_debug > 2) m_api_p->EvtLogPost(text);
}

bool BBMgr_GMPF_NFC_IMX35_BBT::TableRead(u32 s, const u8* stream, u32 blockRead, u32 i) {
    char text[kTextBytes];
    if (m_debug > 1) {
        std::snprintf(text, sizeof text, "GMPF_NFC_BBT_ECC- Hello=>Dut:%u Page:%x indx:%u p_size:%x A_dut:%x dut:%x,%X %x", s,
                      blockRead, i, m_page_size, ActiveDUTMaskGet(), s, stream[512], stream[513]);
        m_api_p->EvtLogPost(text);
    }
    // A mirror ("1tbB") is not taken: only the main table says what the device holds.
    if (std::memcmp(stream + kSectorData, kReadHead, sizeof kReadHead) != 0) return false;
    if (m_debug != 0) {
        std::snprintf(text, sizeof text, "BB-Signature found in device: %u  block: %u  index: %u", SocketNumChange(s + 1),
                      blockRead, i);
        m_api_p->EvtLogPost(text);
    }
    // The states of the two encoded sectors; what lies past them is code and erased bytes.
    for (u32 j = 0; j < kStateSectors * kSectorData && j < m_dev_blocks / 4; ++j) {
        const u8 v = stream[j < kSectorData ? j : j + 16];
        if (v == 0xFF) continue;
        for (u32 k = 0; k < 4; ++k)
            if (((v >> (2 * k)) & 3u) == 0) TableStateBad(s, 4 * j + k, blockRead, i);
    }
    return true;
}

void BBMgr_GMPF_NFC_IMX35_BBT::TablePageBuild(u32 s, bool mirror, u8* buf) {
    const u32 blk = mirror ? m_dev_blocks - 2 : m_dev_blocks - 1;
    char text[kTextBytes];
    std::memcpy(buf + kSectorData, mirror ? kMirrorHead : kMainHead, 16);
    // The encoder's self-check against the code of the empty page.
    u8 code[kRs9CodeBytes];
    const u8 kept = buf[kCodeAt];
    buf[kCodeAt] = 0xFF;
    ComputeNFC_ECC_IMX35(buf, code, 0);
    buf[kCodeAt] = kept;
    if (m_debug >= 1) CodePost(m_api_p, "ecc-SanityChk", code);
    for (u32 k = 0; k < kRs9CodeBytes; ++k) {
        if (code[k] == buf[kCodeAt + k]) continue;
        std::snprintf(text, sizeof text, "BB-TABLE ECC Calculation Error! %X %X %X ", k, buf[kCodeAt + k], code[k]);
        m_api_p->EvtLogPost(text);
        m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 410, kFile, "Bbt0 Signature has wrong ECC value.");
    }
    for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
        const u32 b = m_bad_blk_table_p[s][e].badBlk;
        if (b >= kForm.recordableBlocks) continue;
        const u32 at = StateByte(b);
        buf[at] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        if (m_debug >= 2) {
            std::snprintf(text, sizeof text, "Dut: %x Tbl:%x: Adding B.Blk# %4u loc:%4x dat:%2x %2x", SocketNumChange(s + 1),
                          m_dev_blocks - blk, b, at, buf[at], b % 4);
            m_api_p->EvtLogPost(text);
        }
    }
    if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, 0, nullptr, 16);
    ComputeNFC_ECC_IMX35(buf, buf + kCodeAt, 0);
    if (m_debug >= 2) CodePost(m_api_p, "ecc-tbl0Check", buf + kCodeAt);
    ComputeNFC_ECC_IMX35(buf, buf + kSectorBytes + kCodeAt, kSectorBytes);
    if (m_debug >= 1) CodePost(m_api_p, "ecc-tbl1Check", buf + kSectorBytes + kCodeAt);
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (page != 0 || blk + 2 < m_dev_blocks) return;
    char text[kTextBytes];
    std::snprintf(text, sizeof text, "PageDataGet Blk:%u P:%u S:%u BBT-enabled? %X", blk, page, m_page_sz_bytes,
                  m_bbt_in_image);
    m_api_p->EvtLogPost(text);
    if (m_bbt_in_image) return;
    mode = DATA_MODE_PER_SOCKET;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s))) continue;
        u8* buf = m_table_page[s].get();
        std::memset(buf, 0xFF, m_page_sz_bytes);
        TablePageBuild(s, blk == m_dev_blocks - 2, buf);
        data[s] = buf;
    }
    if (m_debug >= 1) {
        std::snprintf(text, sizeof text, "Added BB-TABLE in image.bin %u %u %x %x", blk, page, data[0][512], data[0][513]);
        m_api_p->EvtLogPost(text);
    }
}
