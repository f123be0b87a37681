#include "bbm/schemes/reserved/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Monahans_FX41_MIX";
constexpr int kMonahansId = 0x6C;
constexpr int kFx41Id = 0xD2;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kMainBytes = 2048;
constexpr u8 kAllSockets = 0x0F;
const u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
const char kNotConstructed[] = "Error, BBM not contructed";
}  // namespace

BB_SCHEME_REGISTRATION("Monahans_FX41_MIX", 0xEC, kFile, BBMgr_Monahans_FX41_MIX::Construct)

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Monahans_FX41_MIX>(p); }

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, int id) {
    FlashProgAPI* api = params->api_p;
    BBSchemeQuery query = nullptr;
    if (!GetBBSchemeCallBack(id, &query)) {
        char text[64];
        std::snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
        api->ErrorThrow(ERR_ALGO_JOB, 40, kFile, text);
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name)) api->ErrorThrow(ERR_ALGO_JOB, 44, kFile, kNotConstructed);
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogPost(line.c_str());
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme) || !scheme) api->ErrorThrow(ERR_ALGO_JOB, 49, kFile, kNotConstructed);
    return scheme;
}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
    dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
    // The aligned object buffer gives blocks back from the most recent one: the FlashFX scheme,
    // built last, goes first.
    if (m_fx41_p) m_fx41_p->DeleteObj();
    m_fx41_p = nullptr;
    if (m_monahans_p) m_monahans_p->DeleteObj();
    m_monahans_p = nullptr;
}

void BBMgr_Monahans_FX41_MIX::Initialize() {
    dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 70, kFile, "Only 2048 page devices supportted by this BBM now");
    u32 v = 0;
    m_monahans_blks = m_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &v) ? v : 6;
    m_reserved_blks = m_api_p->SFValueGet("MON: Number of Reserved blocks", &v) ? v : m_monahans_blks - 1;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at "
                  "the end of the chip)\n",
                  static_cast<int>(m_monahans_blks), static_cast<int>(m_reserved_blks));
    m_api_p->EvtLogPost(text);

    BB_SCHEME_PARAMS params = {m_dev_blocks,      m_image_blocks,    m_pages_per_blk,  m_blk_bad_max,
                               m_mainarea_sz_words, m_spare_size,    m_api_p,          static_cast<u8>(m_data_width),
                               m_die_avail_start, m_die_image_start, m_die_avail_end, m_die_image_end,
                               m_dev_avail_size};
    if (!m_monahans_p) m_monahans_p = Construct(&params, kMonahansId);
    const u32 around = m_reserved_blks + m_monahans_blks;
    params.devBlocks = m_dev_blocks - around;
    params.imageBlocks = m_image_blocks - around;
    if (!m_fx41_p) m_fx41_p = Construct(&params, kFx41Id);

    if (!m_monahans_p) m_api_p->ErrorThrow(ERR_ALGO_JOB, 95, kFile, "Monahans not contructed");
    m_monahans_p->Initialize();
    m_monahans_p->NewImageDataNotify();
    // The FlashFX area lies between the two Monahans parts, and the pool at the device's end.
    if (static_cast<u64>(around) >= m_dev_blocks || around > m_image_blocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 101, kFile,
                            "MONFX41_MIX: Monahans blocks and MON: Number of Reserved blocks leave no FlashFX area");
    if (m_api_p->SFValueGet("MON: Next Block of Reserved Area", &v) && v != m_dev_blocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 105, kFile,
                            "MON: Next Block of Reserved Area must be the device end with Monahans_FX41_MIX");

    if (!m_fx41_p) m_api_p->ErrorThrow(ERR_ALGO_JOB, 108, kFile, "FX41 not contructed");
    // The FlashFX scheme selects its map blocks by its own numbers, which are other blocks
    // here: their selection is put back, and the map blocks are selected by the device's.
    std::vector<u8> selected(m_dev_blocks);
    for (u32 b = 0; b < m_dev_blocks; ++b) selected[b] = m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, b) ? 1 : 0;
    m_fx41_p->Initialize();
    m_fx41_p->NewImageDataNotify();
    const u32 n = m_fx41_p->NumBlocksProgGet();
    for (u32 b = n >= 2 ? n - 2 : 0; b < n && b < m_dev_blocks; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, selected[b] != 0);
    const u32 map = n + m_monahans_blks - 2;
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, map, true);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, map + 1, true);
    m_api_p->BlockFlagCommit();
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
    if (!m_fx41_p) return 0;
    u32 count = m_fx41_p->NumBlocksProgGet() + m_monahans_blks;
    if (count > m_dev_blocks) count = m_dev_blocks;
    return count < m_image_blocks ? count : m_image_blocks;
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_Monahans_FX41_MIX::MapBlockGet() { return m_fx41_p->NumBlocksProgGet() + m_monahans_blks - 2; }

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) phys[i] = logBlk;
    if (logBlk < m_monahans_blks) {
        m_monahans_p->BlockNumTranslate(logBlk, phys);
    } else if (logBlk < m_dev_blocks - m_reserved_blks) {
        m_fx41_p->BlockNumTranslate(logBlk - m_monahans_blks, phys);
        for (u32 i = 0; i < kSockets; ++i)
            if (phys[i] != kNoBlock) phys[i] += m_monahans_blks;
        if (logBlk >= MapBlockGet())
            dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(logBlk),
                      static_cast<int>(phys[0]));
    } else {
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 150, kFile, "BlockNumTranslate() blk over range!");
    }
    // A socket that one of the three checks failed is not written.
    for (u32 i = 0; i < kSockets; ++i)
        if (!(m_live & (1u << i))) phys[i] = kNoBlock;
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 165, kFile, nullptr);
    mode = DATA_MODE_IMAGE;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk < MapBlockGet() || page != 0) {
        m_monahans_p->PageDataGet(blk, page, mode, data, win);
    } else if (blk < m_dev_blocks - m_reserved_blks) {
        m_fx41_p->PageDataGet(blk - m_monahans_blks, 0, mode, data, win);
        for (u32 i = 0; i < kSockets; ++i)
            if (data[i]) std::memcpy(data[i] + m_mainarea_sz_bytes, kMarker, sizeof kMarker);
    } else {
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 176, kFile, "PageDataGet() block_num over range!");
    }
    if (mode == DATA_MODE_PER_SOCKET)
        for (u32 i = 0; i < kSockets; ++i)
            if (!(m_live & (1u << i))) data[i] = nullptr;
}

void BBMgr_Monahans_FX41_MIX::PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) {
    DATA_MODE_E mode = DATA_MODE_IMAGE;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    buf = data[0];
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 socketMask, u32 blk) {
    int r = BadBlockMgr::ReportBadBlock(socketMask, blk);
    if (r != 0) return r;
    r = m_monahans_p->ReportBadBlock(socketMask, blk);
    if (blk >= m_monahans_blks && blk < m_dev_blocks - m_reserved_blks)
        r = m_fx41_p->ReportBadBlock(socketMask, blk - m_monahans_blks);
    return r;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_monahans_p->NewDevicesNotify();
    m_fx41_p->NewDevicesNotify();
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
    m_live = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_monahans_p->BadBlocksReadNotify()) return true;
    const bool noSocketLeft = m_fx41_p->BadBlocksReadNotify();
    m_live = ActiveDUTMaskGet();
    return noSocketLeft;
}

u8 BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int blk) {
    return static_cast<u32>(blk) < m_monahans_blks ? 0 : kAllSockets;
}
