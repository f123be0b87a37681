#include "bbm/schemes/vendor/BBMgr_Tervolin_NAND.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/codes/HammingParity.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BBMgr_Tervolin_NAND";
using vendor::kNoBlock;

// The target finds each table block by the marker at the end of the spare area of its first
// page, in the order of the table blocks from logical D-5 to D-1.
const char BBM1_MARKER[] = "m1Bb";
const char BBM0_MARKER[] = "bB0m";
const char BBT1_MARKER[] = "t1Bb";
const char BBT0_MARKER[] = "bB0t";
const char NFI_MARKER[] = "fN0i";
const char* const kMarkers[BBMgr_Tervolin_NAND::kTableBlocks] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER,
                                                                 BBM1_MARKER};
// Table blocks from this index on hold the block map, the ones before it the bad-block table.
constexpr u32 kFirstBBMBlock = 3;

constexpr u32 kSectorBytes = 512;
constexpr u32 kEccSpareOffset = 40;  // the codes of the sectors from this spare byte on
constexpr u32 kEccBytes = 3;
constexpr u32 kMaxBlocks = 8192;     // the block map's 16-bit indices fit one block up to here
constexpr u32 kBlocksPerBBTByte = 4;
constexpr u32 kSmallPageWords = 512; // the block map takes one more page above this

// Whether the mark table passes a spare area: an AND word that carries no mark decides at once,
// and only OR words all clean pass a table that has any.
bool MarkTablePasses(const u16* table, const u8* spare, u32 words, bool wide) {
    bool orSeen = false;
    for (u32 k = 0; k < words && table[k] != BBMARK_END; ++k) {
        const u16 w = wide ? Be16Load(spare + 2 * k) : static_cast<u16>(0xFF00 | spare[k]);
        u16 compared = 0;
        switch (table[k]) {
        case BBMARK_WORD_AND: case BBMARK_WORD_OR: compared = wide ? 0xFFFF : 0x00FF; break;
        case BBMARK_LOW_AND: case BBMARK_LOW_OR: compared = 0x00FF; break;
        case BBMARK_HIGH_AND: case BBMARK_HIGH_OR: compared = wide ? 0xFF00 : 0x00FF; break;
        default: continue;
        }
        const bool clean = (w & compared) == compared;
        const bool isAnd = (table[k] & 1) != 0;
        if (isAnd && clean) return true;
        if (!isAnd) {
            if (!clean) return false;
            orSeen = true;
        }
    }
    return orSeen;
}
}  // namespace

BB_SCHEME_REGISTRATION("Tervolin NAND", 0xAE, kFile, BBMgr_Tervolin_NAND::Construct)

BadBlockMgr* BBMgr_Tervolin_NAND::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Tervolin_NAND>(p); }

BBMgr_Tervolin_NAND::BBMgr_Tervolin_NAND(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                         u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                         u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                         u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset),
      m_markerLen(static_cast<u16>(std::strlen(BBM1_MARKER))),
      m_lastDataBlk(devBlocks > blkBadMax ? devBlocks - blkBadMax - 1 : 0) {}

BBMgr_Tervolin_NAND::~BBMgr_Tervolin_NAND() {
    delete[] m_blankPage_p;
    for (u32 i = 0; i < kSockets; ++i) {
        delete[] m_BBT_p[i];
        delete[] m_BBM_p[i];
        delete[] m_pageBuf_p[i];
    }
    if (m_specialBBmark_p) m_api_p->MemFree(m_specialBBmark_p);
}

void BBMgr_Tervolin_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const u32 mb = m_mainarea_sz_bytes;
    m_nBBTPages = mb ? (m_dev_blocks + kBlocksPerBBTByte * mb - 1) / (kBlocksPerBBTByte * mb) : 0;
    m_nBBMPages = mb ? 2 * m_dev_blocks / mb : 0;
    if (m_nBBMPages < 1024 && m_page_size > kSmallPageWords) ++m_nBBMPages;

    const size_t b = m_page_sz_bytes;
    if (!m_blankPage_p) m_blankPage_p = new (std::nothrow) u8[b];
    if (!m_blankPage_p) m_api_p->ErrorThrow(ERR_ALGO_JOB, 118, kFile, "Unable to allocate Blank Page memory");
    std::memset(m_blankPage_p, 0xFF, b);
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_BBM_p[i]) m_BBM_p[i] = new (std::nothrow) u8[static_cast<size_t>(m_nBBMPages) * b];
        if (!m_BBM_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 123, kFile, "Unable to allocate BBM table memory");
        if (!m_BBT_p[i]) m_BBT_p[i] = new (std::nothrow) u8[static_cast<size_t>(m_nBBTPages) * b];
        if (!m_BBT_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 126, kFile, "Unable to allocate BBT table memory");
        if (!m_pageBuf_p[i]) m_pageBuf_p[i] = new (std::nothrow) u8[b];
        if (!m_pageBuf_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 128, kFile, "Unable to allocate Blank Page memory");
    }
    if (m_image_blocks > m_dev_blocks) m_api_p->ErrorThrow(ERR_ALGO_JOB, 131, kFile, "Image blks exceed device blks");
    GeometryCheck();
    SpecialBBmarkTableGenerate(m_specialBBmark_p, kMarkEntries, BBMARK_FORM_STANDARD, kBBMarkWidthText, 134, kFile);
    MarkCheckMeetsTables();
}

void BBMgr_Tervolin_NAND::GeometryCheck() {
    char text[160];
    // The map's indices and the table pages must fit one block each.
    if (m_dev_blocks > kMaxBlocks || m_nBBMPages > m_pages_per_blk || m_nBBTPages > m_pages_per_blk ||
        static_cast<u64>(m_nBBMPages) * (m_mainarea_sz_bytes / 2) < m_dev_blocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 142, kFile, "BBM table is larger than one block");
    const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
    if (sectors == 0 || m_mainarea_sz_bytes % kSectorBytes != 0 || (m_dev_word_size == 2 && sectors % 2 != 0) ||
        m_spare_sz_bytes < kEccSpareOffset + kEccBytes * sectors || m_spare_sz_bytes < m_markerLen) {
        std::snprintf(text, sizeof text,
                      "Tervolin NAND: table pages need whole 512-byte sectors and their codes in the spare area; "
                      "page of %u main and %u spare bytes",
                      m_mainarea_sz_bytes, m_spare_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 150, kFile, text);
    }
    if (static_cast<u64>(m_image_blocks) < static_cast<u64>(m_blk_bad_max) + kTableBlocks) {
        std::snprintf(text, sizeof text,
                      "Tervolin NAND: image of %u blocks leaves no room for the 5 table blocks below its %u reserve "
                      "blocks",
                      m_image_blocks, m_blk_bad_max);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 157, kFile, text);
    }
}

void BBMgr_Tervolin_NAND::MarkCheckMeetsTables() {
    if (!m_specialBBmark_p || !vendor::ImageMarkCheckOn(m_api_p)) return;
    // What a table page may hold in its spare area, every written byte taken as not 0xFF: the
    // sector codes, and in page 0 the zero byte and the marker.
    const bool wide = m_dev_word_size == 2;
    const u32 sb = m_spare_sz_bytes;
    std::vector<u8> later(sb, 0xFF);
    for (u32 k = 0; k < kEccBytes * (m_mainarea_sz_bytes / kSectorBytes); ++k)
        later[wide ? (kEccSpareOffset + k) ^ 1u : kEccSpareOffset + k] = 0x00;
    std::vector<u8> first = later;
    first[1] = 0x00;
    for (u32 k = sb - m_markerLen; k < sb; ++k) first[k] = 0x00;
    const u32 words = m_spare_size < kMarkEntries ? m_spare_size : kMarkEntries;
    if (MarkTablePasses(m_specialBBmark_p, first.data(), words, wide) &&
        MarkTablePasses(m_specialBBmark_p, later.data(), words, wide))
        return;
    m_api_p->ErrorThrow(ERR_ALGO_JOB, 177, kFile,
                        "Tervolin NAND table pages carry their own bytes where the bad-block mark is compared: set "
                        "\"Check BB Marker In DataFile\" to 0, or compare a byte they leave 0xFF (\"Special BB Mark "
                        "Valid\" with \"Bad Block Mark Masks\" = 2 on a 16-bit bus)");
}

bool BBMgr_Tervolin_NAND::HasSpecialBBmark() { return m_specialBBmark_p != nullptr; }

u16* BBMgr_Tervolin_NAND::GetSpecialBBmark() { return m_specialBBmark_p; }

u32 BBMgr_Tervolin_NAND::NumBlocksProgGet() {
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_Tervolin_NAND::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Tervolin_NAND::BadBlocksReadNotify() {
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    m_mapped = 0;
    if (!noSocketLeft) {
        for (u32 b = TableFirst(); b < TableEnd(); ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
        // Past the table blocks an image smaller than the device has nothing the target reads.
        for (u32 b = TableEnd(); b < NumBlocksProgGet(); ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
        for (u32 b = m_lastDataBlk + 1; b < m_dev_blocks; ++b) {
            m_api_p->BlockFlagSet(BLK_FLAG_ERASE, b, true);
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
        }
        MapTableGenerate();
    }
    m_api_p->BlockFlagCommit();
    return noSocketLeft;
}

void BBMgr_Tervolin_NAND::MapTableGenerate() {
    if (m_dev_blocks > kMaxBlocks) m_api_p->ErrorThrow(ERR_ALGO_JOB, 214, kFile, "BBM table is larger than one block");
    // A failed or absent socket gets no tables and is left out of every block.
    m_mapped = ActiveDUTMaskGet();
    const size_t b = m_page_sz_bytes;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(m_mapped & (1u << i))) continue;
        std::memset(m_BBM_p[i], 0xFF, m_nBBMPages * b);
        std::memset(m_BBT_p[i], 0xFF, m_nBBTPages * b);
        // Counted rather than taken from the list index, so that the data area's bad blocks
        // take the reserve in order whatever else the list holds.
        u16 replaced = 0;
        for (u32 j = 0; j < m_bad_blk_listed[i]; ++j) {
            BadBlkTable& e = m_bad_blk_table_p[i][j];
            UPDATE_BBT(e.badBlk, m_BBT_p[i]);
            if (e.badBlk + 5 > m_lastDataBlk) continue;
            const u32 r = FindReplacement(e.badBlk, replaced++, static_cast<int>(i));
            // At most the allowed number of bad blocks leaves the reserve a good block for each
            // bad data block besides the five table blocks.
            if (r == kNoBlock) ExcErrorMsg(ERR_ASSERT, 230, kFile, "assert failed: replacement block found");
            e.replaceBlk = r;
            UPDATE_BBM(e.badBlk, m_BBM_p[i], r);
        }
    }
}

u32 BBMgr_Tervolin_NAND::FindReplacement(u32, u16 index, int socket) {
    const BadBlkTable* list = m_bad_blk_table_p[socket];
    u32 good = 0;
    for (u32 b = m_lastDataBlk - 4; b < m_dev_blocks; ++b) {
        bool bad = false;
        for (u32 k = 0; k < m_bad_blk_listed[socket] && !bad; ++k) bad = list[k].badBlk == b;
        if (!bad && good++ == index) return b;
    }
    return kNoBlock;
}

void BBMgr_Tervolin_NAND::UPDATE_BBT(u32 blk, u8* bbt) {
    const u32 mb = m_mainarea_sz_bytes;
    const u32 page = blk / (kBlocksPerBBTByte * mb);
    if (page >= m_nBBTPages) m_api_p->ErrorThrow(ERR_ALGO_JOB, 250, kFile, "Bad BBT table");
    const u32 shift = 2 * (blk % kBlocksPerBBTByte);
    StreamByte(bbt + static_cast<size_t>(page) * m_page_sz_bytes, (blk / kBlocksPerBBTByte) % mb) &=
        static_cast<u8>(~(3u << shift));
}

void BBMgr_Tervolin_NAND::UPDATE_BBM(u32 blk, u8* bbm, u32 repl) {
    const u32 perPage = m_mainarea_sz_bytes / 2;
    const u32 page = blk / perPage;
    if (page >= m_nBBMPages) m_api_p->ErrorThrow(ERR_ALGO_JOB, 259, kFile, "Bad BBM table");
    const u16 entry = static_cast<u16>(repl - (m_lastDataBlk - 4));
    u8* p = bbm + static_cast<size_t>(page) * m_page_sz_bytes;
    const u32 pos = (2 * blk) % m_mainarea_sz_bytes;
    StreamByte(p, pos) = static_cast<u8>(entry);
    StreamByte(p, pos + 1) = static_cast<u8>(entry >> 8);
}

void BBMgr_Tervolin_NAND::InsertTableMarker(u32 blk, u8* page) {
    // Copied as bytes: on a 16-bit bus the target sees each byte pair of them swapped, which is
    // how the format has them.
    page[m_mainarea_sz_bytes + 1] = 0x00;
    std::memcpy(page + m_page_sz_bytes - m_markerLen, kMarkers[blk - TableFirst()], m_markerLen);
}

void BBMgr_Tervolin_NAND::TablePageEccSet(u8* page) const {
    const u32 mb = m_mainarea_sz_bytes;
    for (u32 u = 0; u < mb / kSectorBytes; ++u) {
        u8 ecc[kEccBytes];
        ECC_Hamming_3BYTE(page + u * kSectorBytes, ecc, static_cast<u8>(m_dev_word_size));
        for (u32 j = 0; j < kEccBytes; ++j) StreamByte(page, mb + kEccSpareOffset + kEccBytes * u + j) = ecc[j];
    }
}

void BBMgr_Tervolin_NAND::ECC_Hamming_3BYTE(const u8* data, u8* ecc, u8 width) {
    // Bit b of word w has the address 16w + b. On the 8-bit reading that is 8i + j for bit j of
    // byte i; the page buffer's word puts byte i at the place of byte i ^ 1.
    Hamming::Sums s = Hamming::SumsGet(data, kSectorBytes);
    if (width == 2) s.rowOdd ^= s.total;
    const u32 odd = Hamming::OddParities(s);
    const u32 even = Hamming::EvenParities(s, 12);
    ecc[0] = static_cast<u8>(even);
    ecc[1] = static_cast<u8>(odd);
    ecc[2] = static_cast<u8>(((odd >> 8) & 0xFu) << 4 | ((even >> 8) & 0xFu));
}

u32 BBMgr_Tervolin_NAND::TopGoodBlock(u32 i, u32 t) const {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    u32 good = 0;
    for (u32 b = m_dev_blocks; b-- > 0;) {
        bool bad = false;
        for (u32 k = 0; k < m_bad_blk_listed[i] && !bad; ++k) bad = list[k].badBlk == b;
        if (!bad && good++ == t) return b;
    }
    return kNoBlock;
}

void BBMgr_Tervolin_NAND::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) {
        phys[i] = kNoBlock;
        if (!(m_mapped & (1u << i))) continue;
        if (logBlk < TableFirst()) {
            phys[i] = logBlk;
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
                if (m_bad_blk_table_p[i][k].badBlk == logBlk) phys[i] = m_bad_blk_table_p[i][k].replaceBlk;
        } else if (logBlk < TableEnd()) {
            phys[i] = TopGoodBlock(i, logBlk - TableFirst());
        }
    }
}

void BBMgr_Tervolin_NAND::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    if (blk < TableFirst() || blk >= TableEnd()) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 326, kFile, nullptr);
    mode = DATA_MODE_PER_SOCKET;
    const bool map = blk - TableFirst() >= kFirstBBMBlock;
    const u32 pages = map ? m_nBBMPages : m_nBBTPages;
    for (u32 s = 0; s < kSockets; ++s) {
        data[s] = nullptr;
        if (!(m_mapped & (1u << s))) continue;
        if (page >= pages) {
            data[s] = m_blankPage_p;
            continue;
        }
        // A copy per socket: the two map blocks and the three table blocks share their pages
        // but not their markers.
        const u8* table = (map ? m_BBM_p[s] : m_BBT_p[s]) + static_cast<size_t>(page) * m_page_sz_bytes;
        std::memcpy(m_pageBuf_p[s], table, m_page_sz_bytes);
        TablePageEccSet(m_pageBuf_p[s]);
        if (page == 0) InsertTableMarker(blk, m_pageBuf_p[s]);
        data[s] = m_pageBuf_p[s];
    }
}
