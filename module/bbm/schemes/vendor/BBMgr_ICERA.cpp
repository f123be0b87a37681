#include "bbm/schemes/vendor/BBMgr_ICERA.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/HammingParity.h"
#include "bbm/schemes/reserved/UBARBAAreaCheck.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BBMgr_ICERA";
using vendor::kNoBlock;

const char kKeyHeaderCopies[] = "ICERA: Header Copies";
const char kKeyBootBlocks[] = "ICERA: Boot Code Blocks";
const char kKeyBootCopies[] = "ICERA: Boot Code Copies";
const char kKeyMaxBBHeader[] = "ICERA: Max BB in Header Area";
const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[BBMgr_ICERA::kPartitions] = {
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[BBMgr_ICERA::kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

// Header fields, in the page's stream.
constexpr u32 kChecksumFrom = 4;
constexpr u32 kChecksumBytes = 56;  // bytes 4 to 59
constexpr u32 kBlocksAt = 16;
constexpr u32 kCopyAt = 20;
constexpr u32 kBootAt = 24;
constexpr u32 kHeaderEnd = 60;
// The code of fragment u, little-endian at main bytes + 8 + 16u.
constexpr u32 kEccFieldAt = 8;
constexpr u32 kEccFieldStep = 16;
constexpr u32 kBitmapPage = 1;

u32 Parity(u8 v) { return Hamming::kByteParity[v]; }
}  // namespace

BB_SCHEME_REGISTRATION("BBM ICERA", 0x98, kFile, BBMgr_ICERA::Construct)

BadBlockMgr* BBMgr_ICERA::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_ICERA>(p); }

BBMgr_ICERA::BBMgr_ICERA(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                         u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                         u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {}

BBMgr_ICERA::~BBMgr_ICERA() {
    dbgprintf("BBMgr_ICERA: dtor\n");
    for (u32 s = 0; s < kSockets; ++s)
        for (u8* p : {m_hdrPage_p[s], m_bbMapPage_p[s], m_eccPage_p[s]})
            if (p) m_api_p->MemFree(p);
    if (m_BadBlockInfo_p) m_api_p->MemFree(m_BadBlockInfo_p);
}

u32 BBMgr_ICERA::ProgBlocks() const {
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_ICERA::NumBlocksProgGet() { return ProgBlocks(); }

u32 BBMgr_ICERA::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ICERA::PartitionUsed(u32 k) const {
    return m_dwFSStart[k] < ProgBlocks() && m_dwFSDataBlocks[k] != 0;
}

int BBMgr_ICERA::FindFSPartition(int blk) const {
    for (u32 k = 0; k < kPartitions; ++k)
        if (PartitionUsed(k) && static_cast<u64>(blk) >= m_dwFSStart[k] &&
            static_cast<u64>(blk) < static_cast<u64>(m_dwFSStart[k]) + m_dwFSDataBlocks[k])
            return static_cast<int>(k);
    return -1;
}

bool BBMgr_ICERA::Listed(u32 s, u32 blk) const {
    for (u32 k = 0; k < m_bad_blk_listed[s]; ++k)
        if (m_bad_blk_table_p[s][k].badBlk == blk) return true;
    return false;
}

// ---- Codes ----------------------------------------------------------------------------------------

u32 BBMgr_ICERA::CalculateChecksumI4(const u8* data, int n) {
    u32 s = 0;
    for (int k = 0; k + 4 <= n; k += 4) s += data[k] * 256u + data[k + 1] * 65536u + data[k + 2];
    while (s > 0xFFFF) s = (s & 0xFFFFu) | (s >> 16);
    return ~s;
}

u16 BBMgr_ICERA::mphalnand_ECCCalculate(const u8* data, u32 n) {
    const Hamming::Sums sums = Hamming::SumsGet(data, n);
    const u8 x = sums.columns;
    const u32 c = Parity(x & 0xE3) | Parity(x & 0x9A) << 1 | Parity(x & 0x57) << 2 | Parity(x & 0x2D) << 3;
    return static_cast<u16>(c | sums.rowOdd << 4);
}

void BBMgr_ICERA::EccFieldsSet(u8* stream) const {
    // Each fragment's own field reads 0 while its code is worked out; the earlier fields
    // already hold theirs.
    for (u32 u = 0; u < m_page_sz_bytes / kFragmentBytes; ++u) {
        u8* field = stream + m_mainarea_sz_bytes + kEccFieldAt + kEccFieldStep * u;
        Le16Store(field, 0);
        Le16Store(field, mphalnand_ECCCalculate(stream + kFragmentBytes * u, kFragmentBytes));
    }
}

u8* BBMgr_ICERA::StreamOf(u32 s, const u8* page) {
    u8* p = m_eccPage_p[s];
    std::memcpy(p, page, m_page_sz_bytes);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 16);
    return p;
}

u8* BBMgr_ICERA::BusOf(u32 s) {
    if (m_dev_word_size == 2) BBMgr_SwapEndian(m_eccPage_p[s], m_page_sz_bytes, nullptr, 16);
    return m_eccPage_p[s];
}

// ---- Initialize ---------------------------------------------------------------------------------

void BBMgr_ICERA::SettingsRead() {
    m_dwNumHeaderCpy = 4;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_api_p->SFValueGet(kKeyHeaderCopies, &m_dwNumHeaderCpy);
    m_api_p->SFValueGet(kKeyBootBlocks, &m_dwBootCodeBlocks);
    m_api_p->SFValueGet(kKeyBootCopies, &m_dwBootCodeCopies);
    m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
    m_api_p->SFValueGet(kKeyMaxBBHeader, &m_dwMaxBBallowedWithinHeaderArea);
    // No header copy leaves no table to read back: refused like an allowance it cannot meet.
    if (m_dwNumHeaderCpy == 0 || m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 150, kFile, "Too many BB allowed in header area!");

    const u32 np = NumBlocksProgGet();
    for (u32 k = 0; k < kPartitions; ++k) {
        u32 v = 0;
        if (k == 0)
            m_dwFSStart[0] = m_dwImageFSStartBlock;
        else
            m_dwFSStart[k] = m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[k], &v) && v > m_dwFSStart[k - 1] &&
                                     v < np
                                 ? v
                                 : np;
        const u32 room = m_dwFSStart[k] < np ? np - m_dwFSStart[k] : 0;
        m_dwFSDataBlocks[k] = m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[k], &v) && v != 0 && v < room ? v : room;
    }
    for (u32 k = 0; k < kPartitions; ++k) {
        m_dwFSMaxBB[k] = 0;
        if (!PartitionUsed(k)) continue;
        m_dwFSMaxBB[k] = m_blk_bad_max;
        for (u32 m = 0; m < kPartitions; ++m) {
            if (m_dwFSStart[m] >= np || m_dwFSStart[m] <= m_dwFSStart[k]) continue;
            const u64 end = static_cast<u64>(m_dwFSStart[k]) + m_dwFSDataBlocks[k];
            if (end > m_dwFSStart[m]) {
                dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                          static_cast<int>(k), static_cast<int>(m_dwFSStart[k]), static_cast<int>(m_dwFSDataBlocks[k]),
                          static_cast<int>(m_dwFSStart[m] - end));
                dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(m),
                          static_cast<int>(m_dwFSStart[m]));
                m_api_p->ErrorThrow(ERR_ALGO_JOB, 178, kFile, "FS partition settings overlapped!");
            }
            m_dwFSMaxBB[k] = static_cast<u32>(m_dwFSStart[m] - end);
            break;
        }
    }
    const u64 boot = m_dwNumHeaderCpy + static_cast<u64>(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < boot) m_api_p->ErrorThrow(ERR_ALGO_JOB, 185, kFile, "Filesystem start block error");
    m_dwBootSpareBlocks = static_cast<u32>(m_dwImageFSStartBlock - boot);
}

void BBMgr_ICERA::Initialize() {
    dbgprintf("BBMgr_ICERA::Initialize ()\n");
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
              static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
              static_cast<int>(m_page_sz_bytes));
    BadBlockMgr::Initialize();
    // The header's fields and the bitmap of every block lie in the main area, the fragments'
    // codes in the spare area.
    const u32 fragments = m_page_sz_bytes / kFragmentBytes;
    if (fragments == 0 || m_mainarea_sz_bytes < kHeaderEnd || static_cast<u64>(m_dev_blocks) > 8ull * m_mainarea_sz_bytes ||
        m_mainarea_sz_bytes + kEccFieldAt + kEccFieldStep * (fragments - 1) + 2 > m_page_sz_bytes) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "BBM ICERA: header and bitmap pages do not fit a page of %u main and %u spare bytes on a "
                      "%u-block device",
                      m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 204, kFile, text);
    }
    SettingsRead();
    for (u32 s = 0; s < kSockets; ++s)
        for (u8** p : {&m_hdrPage_p[s], &m_bbMapPage_p[s], &m_eccPage_p[s]}) {
            if (!*p) *p = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
            if (!*p) ExcErrorMsg(ERR_ASSERT, 210, kFile, "assert failed: page buffers");
        }
    for (u32 b = m_dwImageFSStartBlock - m_dwBootSpareBlocks; b < m_dwImageFSStartBlock; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    for (u32 b = m_dwImageFSStartBlock; b < NumBlocksProgGet(); ++b)
        if (FindFSPartition(static_cast<int>(b)) < 0) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    UBARBA_LAYOUT area{};
    area.devBlocks = m_dev_blocks;
    area.imageBlocks = m_image_blocks;
    area.ubaStart = 0;
    area.rbaStart = m_blk_bad_max <= m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
    area.rbaBlocks = m_blk_bad_max;
    UBARBAAreaCheck(m_api_p, area, kUBARBAChecksRBAAnywhere, 222, kFile);
    m_api_p->BlockFlagCommit();
    if (!m_BadBlockInfo_p) m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
    if (!m_BadBlockInfo_p) ExcErrorMsg(ERR_ASSERT, 226, kFile, "assert failed: m_BadBlockInfo_p");
    dbgprintf("BBMgr_ICERA:\n");
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_dwNumHeaderCpy),
              static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
              static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
              static_cast<int>(m_dwImageFSStartBlock));
    for (u32 k = 0; k < kPartitions; ++k)
        if (PartitionUsed(k))
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", static_cast<int>(k),
                      static_cast<int>(m_dwFSStart[k]), static_cast<int>(m_dwFSDataBlocks[k]),
                      static_cast<int>(m_dwFSMaxBB[k]));
}

// ---- Power-up -----------------------------------------------------------------------------------

bool BBMgr_ICERA::BadBlocksReadNotify() {
    m_mapped = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    m_mapped = ActiveDUTMaskGet();
    const u32 h = m_dwNumHeaderCpy, fs = m_dwImageFSStartBlock;
    for (u32 i = 0; i < kSockets && !noSocketLeft; ++i) {
        if (!(m_mapped & (1u << i))) continue;
        u32 header = 0, boot = 0, part[kPartitions] = {};
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
            const u32 b = m_bad_blk_table_p[i][k].badBlk;
            if (b < h) ++header;
            else if (b < fs) ++boot;
            for (u32 p = 0; p < kPartitions; ++p)
                if (PartitionUsed(p) && b >= m_dwFSStart[p] &&
                    b < static_cast<u64>(m_dwFSStart[p]) + m_dwFSDataBlocks[p] + m_dwFSMaxBB[p])
                    ++part[p];
        }
        const int socket = static_cast<int>(SocketNumChange(i + 1));
        char text[128];
        text[0] = '\0';
        if (header > m_dwMaxBBallowedWithinHeaderArea)
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(header), socket, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
        else if (boot > m_dwBootSpareBlocks)
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(boot), socket, static_cast<int>(m_dwBootSpareBlocks));
        for (u32 p = 0; p < kPartitions && !text[0]; ++p)
            if (PartitionUsed(p) && part[p] > m_dwFSMaxBB[p])
                std::snprintf(text, sizeof text,
                              "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                              static_cast<int>(part[p]), static_cast<int>(p), socket, static_cast<int>(m_dwFSMaxBB[p]));
        if (!text[0]) continue;
        m_mapped = static_cast<u16>(m_mapped & ~(1u << i));
        if (vendor::SocketFail(m_api_p, i, text)) noSocketLeft = true;
    }
    return noSocketLeft;
}

void BBMgr_ICERA::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    const u32 h = m_dwNumHeaderCpy;
    if (logBlk < h) {
        for (u32 i = 0; i < kSockets; ++i) phys[i] = logBlk;
    } else if (logBlk < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(logBlk, phys, h);
    } else {
        const int k = FindFSPartition(static_cast<int>(logBlk));
        BlockNumTranslate_Skip(logBlk, phys, k >= 0 ? m_dwFSStart[k] : m_dwImageFSStartBlock);
    }
    // A failed or absent socket is left out of every block.
    for (u32 i = 0; i < kSockets; ++i)
        if (!(m_mapped & (1u << i))) phys[i] = kNoBlock;
}

bool BBMgr_ICERA::BBMDisturbBlankCheck() { return m_dwMaxBBallowedWithinHeaderArea != 0; }

// ---- Header and bitmap pages --------------------------------------------------------------------

void BBMgr_ICERA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk >= m_dwNumHeaderCpy) return;
    const u32 mb = m_mainarea_sz_bytes;
    if (page == 0 || page == kBitmapPage) {
        mode = DATA_MODE_PER_SOCKET;
        const u8* image = data[0];
        u32 boot[kBootCopiesListed][4];
        if (page == 0)
            for (u32 k = 0; k < kBootCopiesListed; ++k)
                BlockNumTranslate_Skip(m_dwNumHeaderCpy + k * m_dwBootCodeBlocks, boot[k], m_dwNumHeaderCpy);
        for (u32 s = 0; s < kSockets; ++s) {
            data[s] = nullptr;
            if (!(m_mapped & (1u << s))) continue;
            u8* p = StreamOf(s, image);
            if (page == 0) {
                Le32Store(p + kBlocksAt, m_dev_blocks);
                p[kCopyAt] = static_cast<u8>(blk);
                p[kCopyAt + 1] = p[kCopyAt + 2] = p[kCopyAt + 3] = 0x00;
                for (u32 k = 0; k < kBootCopiesListed; ++k) Le32Store(p + kBootAt + 4 * k, boot[k][s]);
                Le32Store(p, CalculateChecksumI4(p + kChecksumFrom, kChecksumBytes));
            } else {
                std::memset(p, 0x00, mb);
                std::memset(p + mb, 0xFF, m_page_sz_bytes - mb);
                for (u32 k = 0; k < m_bad_blk_listed[s]; ++k) {
                    const u32 b = m_bad_blk_table_p[s][k].badBlk;
                    p[b / 8] = static_cast<u8>(p[b / 8] | 1u << (b % 8));
                }
            }
            EccFieldsSet(p);
            data[s] = BusOf(s);
        }
    }
    // An allowed bad header block is not programmed on its socket.
    if (m_dwMaxBBallowedWithinHeaderArea == 0) return;
    if (mode == DATA_MODE_IMAGE) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 1; s < kSockets; ++s) data[s] = data[0];
    }
    for (u32 s = 0; s < kSockets; ++s)
        if (Listed(s, blk)) data[s] = nullptr;
}

// ---- Table read-back ----------------------------------------------------------------------------

int BBMgr_ICERA::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgr_ICERA::BB_TableGetNumPages() { return static_cast<int>(m_dwNumHeaderCpy); }

int BBMgr_ICERA::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy) return 0;
    blk = i;
    page = static_cast<int>(kBitmapPage);
    return 1;
}

int BBMgr_ICERA::BB_InitialHandleBBMark() {
    m_iLastTablePage = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    for (u32& n : m_copiesRead) n = 0;
    return 1;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int i, u16* bufs[4]) {
    if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy || !m_BadBlockInfo_p) return 0;
    const u16 active = ActiveDUTMaskGet();
    const u32 mb = m_mainarea_sz_bytes;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || !bufs[s]) continue;
        // The words as the bus carried them, into the page buffer's order, then the stream's.
        u8* p = m_eccPage_p[s];
        std::memset(p, 0xFF, m_page_sz_bytes);
        for (u32 w = 0; w < m_page_size + m_spare_size; ++w) {
            if (m_dev_word_size == 2)
                Be16Store(p + 2 * w, bufs[s][w]);
            else
                p[w] = static_cast<u8>(bufs[s][w]);
        }
        if (m_dev_word_size == 2) BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 16);
        // A copy that was never programmed (an allowed bad header block) is passed over.
        bool erased = true;
        for (u32 k = 0; k < mb && erased; ++k) erased = p[k] == 0xFF;
        if (erased) continue;
        for (u32 u = 0; u < m_page_sz_bytes / kFragmentBytes; ++u) {
            u8* field = p + mb + kEccFieldAt + kEccFieldStep * u;
            const u16 stored = Le16Load(field);
            Le16Store(field, 0);
            const u16 ecc = mphalnand_ECCCalculate(p + kFragmentBytes * u, kFragmentBytes);
            if (ecc != stored) {
                dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", i);
                dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n",
                          static_cast<int>(s), u, static_cast<int>(mb + kEccFieldAt + kEccFieldStep * u),
                          static_cast<int>(kFragmentBytes * u));
                dbgprintf("ecc = 0x%X, realecc = 0x%X\n", ecc, stored);
                m_api_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
                return 0;
            }
            Le16Store(field, stored);
        }
        for (u32 k = 0; k < mb && 8ull * k < m_dev_blocks; ++k)
            for (u32 b = 0; b < 8; ++b)
                if ((p[k] >> b) & 1u && 8 * k + b < m_dev_blocks)
                    m_BadBlockInfo_p[8 * k + b] = static_cast<u8>(m_BadBlockInfo_p[8 * k + b] | 1u << s);
        ++m_copiesRead[s];
    }
    m_iLastTablePage = i;
    return 1;
}

int BBMgr_ICERA::BB_GetBadBlockInfo(u8* bbInfo) {
    if (!bbInfo || !m_BadBlockInfo_p || m_iLastTablePage != static_cast<int>(m_dwNumHeaderCpy) - 1) return 0;
    // Every socket in the job must have given a table of its own.
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s)
        if ((active & (1u << s)) && m_copiesRead[s] == 0) return 0;
    std::memcpy(bbInfo, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
