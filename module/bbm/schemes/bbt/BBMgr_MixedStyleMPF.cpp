#include "bbm/schemes/bbt/BBMgr_MixedStyleMPF.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/codes/ReedSolomon10.h"
#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MixedStyleMPF";
constexpr u32 kParts = 16;
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorData = 512;
constexpr u32 kSectorBlocks = 2048;  // blocks a sector's states describe
constexpr u32 kSigAt = 514;
constexpr u32 kVersionAt = 512;  // in sector 1
constexpr u32 kCodeAt = 518;
const u8 kMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
const u8 kMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
constexpr size_t kTextBytes = 200;

// The code tables are the same for every scheme object, and too large for the object buffer.
const Rs10Code& Code() {
    static const Rs10Code code;
    return code;
}
}  // namespace

BB_SCHEME_REGISTRATION("Mixed style Multiple Partition", 0x9C, kFile, BBMgr_MixedStyleMPF::Construct)

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                         u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                         u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                                         u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth, dieAvailStart,
                  dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    (void)Code();
    dbgprintf("BBMgr_MixedStyleMPF: construct\n");
}

BadBlockMgr* BBMgr_MixedStyleMPF::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MixedStyleMPF>(p); }

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() { dbgprintf("BBMgr_MixedStyleMPF: dtor\n"); }

u32 BBMgr_MixedStyleMPF::NumBlocksProgGet() { return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks; }

u32 BBMgr_MixedStyleMPF::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MixedStyleMPF::PartitionsRead() {
    for (u32 j = 0; j < kParts; ++j) {
        MIXED_PARTITION& p = m_parts[j];
        p = MIXED_PARTITION{};
        char name[64];
        auto key = [&](const char* what, u32* v) {
            std::snprintf(name, sizeof name, "QMP Partition %u %s", j + 1, what);
            return m_api_p->SFValueGet(name, v) != 0;
        };
        key("Start", &p.start);
        key("End", &p.end);
        key("Length", &p.length);
        u32 attribute = 0, style = 0, maxBB = 0;
        const bool hasAttribute = key("Attribute", &attribute);
        const bool hasStyle = key("Style", &style);
        const bool hasMaxBB = key("maxBB", &maxBB);
        if (hasStyle && style != kNoBlock) {
            p.style = style;
        } else if (hasAttribute && (attribute & 0xFF) != 0xFF) {
            p.style = attribute & 0x7F;
            p.noPadding = (attribute & 0x80) != 0;
        } else {
            p.style = 1;
        }
        if (hasMaxBB && maxBB != kNoBlock)
            p.maxBB = maxBB;
        else if (hasAttribute && (attribute >> 16) != 0xFFFF)
            p.maxBB = attribute >> 16;
        else if (p.style == 0)
            p.maxBB = p.end - p.start;
        else if (p.style == 3)
            p.maxBB = p.end == p.start ? 0 : p.end - p.start - 1;
        else
            p.maxBB = p.end - p.start - p.length + 1;
        p.dataFileStart = p.start;
        p.used = p.start != kNoBlock && p.length != 0 && p.length != kNoBlock;
    }
    // An image without a partition's reserve blocks holds the partitions above it earlier.
    for (u32 j = 0; j < kParts; ++j) {
        const MIXED_PARTITION& pj = m_parts[j];
        if (!pj.used || !pj.noPadding) continue;
        for (MIXED_PARTITION& pk : m_parts)
            if (pk.used && pj.start < pk.start) pk.dataFileStart += pj.start + pj.length - pj.end - 1;
    }
}

void BBMgr_MixedStyleMPF::LayoutCheck() {
    char text[kTextBytes];
    for (u32 j = 0; j < kParts; ++j) {
        const MIXED_PARTITION& p = m_parts[j];
        if (!p.used) continue;
        // An End of the device's block count names no block of it either.
        if (p.end >= m_dev_blocks && p.end != kNoBlock)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 290, kFile, "Partition End Address exceeds device size.");
        const char* why = nullptr;
        if (p.end == kNoBlock || p.end < p.start) why = "ends before it starts";
        else if (p.length > p.Size()) why = "holds more data than blocks";
        else if (p.style > 3) why = "has a style other than 0 to 3";
        else if (p.ImageFirst() + p.length > m_dev_blocks) why = "has image blocks past the device";
        if (why) {
            std::snprintf(text, sizeof text, "QMP Partition %u (Start %u, End %u, Length %u, style %u) %s", j + 1, p.start,
                          p.end, p.length, p.style, why);
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 300, kFile, text);
        }
        for (u32 k = 0; k < j; ++k) {
            const MIXED_PARTITION& q = m_parts[k];
            if (!q.used || q.end < p.start || p.end < q.start) continue;
            std::snprintf(text, sizeof text, "QMP Partition %u (blocks %u to %u) overlaps QMP Partition %u (blocks %u to %u)",
                          j + 1, p.start, p.end, k + 1, q.start, q.end);
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 306, kFile, text);
        }
    }
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 b) const {
    for (u32 j = 0; j < kParts; ++j) {
        const MIXED_PARTITION& p = m_parts[j];
        if (p.used && b >= p.ImageFirst() && b < p.ImageFirst() + p.length) return j;
    }
    return kNoPartition;
}

u32 BBMgr_MixedStyleMPF::DeviceBlock(u32 b, u32* partition) const {
    const u32 j = FindPartition(b);
    *partition = j;
    if (j == kNoPartition) return kNoBlock;
    const MIXED_PARTITION& p = m_parts[j];
    const u64 offset = b - p.ImageFirst();
    return static_cast<u32>((p.style == 2 ? u64{p.end} - p.length + 1 : u64{p.start}) + offset);
}

void BBMgr_MixedStyleMPF::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_bbmap = kNoBlock;
    if (m_page_sz_bytes < kSectorBytes) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "Mixed style Multiple Partition needs pages of at least 528 bytes, not %u",
                      m_page_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 330, kFile, text);
    }
    for (HostArray<u8>& p : m_page)
        if (p.empty()) p.Make(m_api_p, m_page_sz_bytes, 0xFF, 333, kFile);
    if (m_swap_page.empty()) m_swap_page.Make(m_api_p, m_page_sz_bytes, 0xFF, 334, kFile);
    PartitionsRead();
    LayoutCheck();
    char text[kTextBytes];
    for (u32 j = 0; j < kParts; ++j) {
        const MIXED_PARTITION& p = m_parts[j];
        if (!p.used) continue;
        std::snprintf(text, sizeof text,
                      "Partition#%u: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%u) %sstyle = 0x%X, "
                      "maxBB = #%u [IN BLOCK]\n",
                      j, p.start, p.end, p.length, p.dataFileStart, p.noPadding ? "NO PADDING " : "", p.style, p.maxBB);
        m_api_p->EvtLogPost(text);
    }
    m_api_p->EvtLogPost("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

    const u32 blocks = NumBlocksProgGet();
    for (u32 b = 0; b < blocks; ++b) {
        const u32 j = FindPartition(b);
        if (j == kNoPartition) {
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
            m_api_p->BlockFlagCommit();
        } else if (m_parts[j].style == 2 || m_parts[j].style == 3) {
            m_bbmap = b;
            dbgprintf("Found BBMAP block, setting program flag for block #%u\n", b);
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
            m_api_p->BlockFlagCommit();
        }
    }
    // The turn of block 0 serves the BBMAP block only where block 0 has a turn of its own.
    m_swap = m_bbmap != kNoBlock && m_bbmap != 0 && FindPartition(0) != kNoPartition &&
             m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, 0) && m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, m_bbmap);

    if (m_BadBlockInfo_p.empty()) m_BadBlockInfo_p.Make(m_api_p, m_dev_blocks, 0, 365, kFile);
    m_bbmarkmask = 0xFF00;
    m_bbmark_location = (m_page_sz_bytes / kSectorBytes) * kSectorBytes - 15;
    if (m_dev_word_size == 2)
        m_api_p->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                            "function under 16bit mode.\n");
    m_table_pages_per_block = (m_dev_blocks + 4 * m_mainarea_sz_bytes - 1) / (4 * m_mainarea_sz_bytes);
    m_table_pages = 0;
    m_disturb = false;
    bool first = true;
    for (const MIXED_PARTITION& p : m_parts) {
        if (!p.used) continue;
        if (p.style == 0 || p.style == 3) m_disturb = true;
        if (first && (p.style == 2 || p.style == 3)) {
            m_table_pages = m_table_pages_per_block * p.length;
            first = false;
        }
    }
    dbgprintf("m_BBTablepagesPerBlock = #%u, m_BBTablepages = #%u\n", m_table_pages_per_block, m_table_pages);
    std::snprintf(text, sizeof text, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  static_cast<int>((m_bbmark_location - m_page_size) / m_dev_word_size), m_bbmarkmask);
    m_api_p->EvtLogPost(text);
    for (int& h : m_highest_page) h = -1;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() { return m_disturb; }

bool BBMgr_MixedStyleMPF::ProgramJob() {
    const u32* info = m_api_p->JobInfoGet();
    return info && (info[0] == JOB_OP_PROGRAM || info[0] == JOB_OP_PROGRAM_VERIFY);
}

bool BBMgr_MixedStyleMPF::Listed(u32 s, u32 b) const {
    for (u32 e = 0; e < m_bad_blk_listed[s]; ++e)
        if (m_bad_blk_table_p[s][e].badBlk == b) return true;
    return false;
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 logBlk, u32 phys[4], u32 top) {
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        phys[s] = logBlk <= top ? ReverseSkipBlock(m_bad_blk_table_p[s], m_bad_blk_listed[s], top, top - logBlk + 1) : kNoBlock;
        if (phys[s] >= m_dev_blocks && (active & (1u << s))) phys[s] = kNoBlock;
    }
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    if (InOthersTurn(logBlk)) logBlk = logBlk == 0 ? m_bbmap : 0;
    Place(logBlk, phys);
}

void BBMgr_MixedStyleMPF::Place(u32 logBlk, u32 phys[4]) {
    for (u32 s = 0; s < kSockets; ++s) phys[s] = kNoBlock;
    u32 j = kNoPartition;
    const u32 e = DeviceBlock(logBlk, &j);
    if (j == kNoPartition) return;
    const MIXED_PARTITION& p = m_parts[j];
    if (p.style == 1)
        BlockNumTranslate_Skip(e, phys, p.start);
    else if (p.style == 2)
        Skip_Rev(e, phys, p.end);
    else
        for (u32 s = 0; s < kSockets; ++s) phys[s] = Listed(s, e) ? kNoBlock : e;
    // Nothing of a partition goes outside it, and no socket out of the job is addressed.
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s)
        if (!(active & (1u << s)) || phys[s] < p.start || phys[s] > p.end) phys[s] = kNoBlock;
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(active & (1u << i))) continue;
        u32 counts[kParts] = {};
        for (u32 e = 0; e < m_bad_blk_listed[i]; ++e) {
            const u32 b = m_bad_blk_table_p[i][e].badBlk;
            for (u32 j = 0; j < kParts; ++j)
                if (m_parts[j].used && b >= m_parts[j].start && b <= m_parts[j].end) {
                    ++counts[j];
                    break;
                }
        }
        for (u32 j = 0; j < kParts; ++j) {
            if (!m_parts[j].used || counts[j] <= m_parts[j].maxBB) continue;
            char text[kTextBytes];
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%u) in partition#%u on DUT%u, only #%u BB allowed\n", counts[j],
                          j, i, m_parts[j].maxBB);
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::BAD_BLOCK_CHECK, static_cast<u8>(1u << i), 0, 1) == 0) return true;
            break;
        }
    }
    // A block the job programs that a skipping partition cannot place fails its socket; one in
    // place on a bad block is the format's own loss, and the socket goes on without it.
    bool noSocketLeft = false;
    u16 unchecked = static_cast<u16>(ActiveDUTMaskGet() & 0xF);
    const u32 blocks = NumBlocksProgGet();
    for (u32 b = 0; b < blocks && unchecked; ++b) {
        const u32 j = FindPartition(b);
        if (j == kNoPartition || (m_parts[j].style != 1 && m_parts[j].style != 2) ||
            !m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, b))
            continue;
        u32 phys[kSockets];
        Place(b, phys);
        for (u32 i = 0; i < kSockets; ++i) {
            if (!(unchecked & (1u << i)) || phys[i] != kNoBlock) continue;
            unchecked = static_cast<u16>(unchecked & ~(1u << i));
            char text[kTextBytes];
            std::snprintf(text, sizeof text, "Bad blocks push image block %u past the end of its partition on Skt%u", b,
                          SocketNumChange(i + 1));
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
        }
    }
    return noSocketLeft;
}

void BBMgr_MixedStyleMPF::TablePageBuild(u32 s, u32 e, u32 page, u8* buf) {
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    std::memcpy(buf + kSigAt, e + 1 == m_dev_blocks ? kMain : kMirror, sizeof kMain);
    for (u32 x = 0; x < m_page_sz_bytes / kSectorBytes; ++x) {
        u8* sector = buf + x * kSectorBytes;
        std::memset(sector, 0xFF, kSectorData);
        if (x == 1) sector[kVersionAt] = 0x01;
        const u64 q = u64{page} * 4 * m_mainarea_sz_bytes + u64{x} * kSectorBlocks;
        for (u32 k = 0; q < m_dev_blocks && k < m_bad_blk_listed[s]; ++k) {
            const u32 b = m_bad_blk_table_p[s][k].badBlk;
            if (b < q || b >= q + kSectorBlocks) continue;
            const u32 r = static_cast<u32>(b - q);
            sector[r / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        }
        Code().Encode(sector, kSectorData, 0, sector + kCodeAt);
    }
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
}

void BBMgr_MixedStyleMPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    u32 b = blk;
    if (InOthersTurn(blk)) {
        // Block 0's turn programs the BBMAP block's image data, and the other way round.
        b = blk == 0 ? m_bbmap : 0;
        if (page >= m_pages_per_blk) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 450, kFile, nullptr);
        const u64 offset = (u64{b} * m_pages_per_blk + page) * m_page_sz_bytes;
        u8* dest = m_swap_page.get();
        if (offset > 0xFFFFFFFFu || m_api_p->ImageBufGet(static_cast<u32>(offset), &dest, m_page_sz_bytes) < m_page_sz_bytes) {
            char text[kTextBytes];
            std::snprintf(text, sizeof text, "The image does not hold page %u of image block %u", page, b);
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 456, kFile, text);
        }
        mode = DATA_MODE_IMAGE;
        for (u32 s = 0; s < kSockets; ++s) data[s] = m_swap_page.get();
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }
    u32 j = kNoPartition;
    const u32 e = DeviceBlock(b, &j);
    if (j == kNoPartition) return;
    const MIXED_PARTITION& p = m_parts[j];
    if (p.style == 0 || p.style == 3)
        for (u32 s = 0; s < kSockets; ++s)
            if (Listed(s, e)) {
                mode = DATA_MODE_PER_SOCKET;
                data[s] = nullptr;
            }
    // Pages that carry states (the last one short of the device end is the last such page).
    if ((p.style != 2 && p.style != 3) || u64{page} * 4 * m_mainarea_sz_bytes >= m_dev_blocks) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!data[s]) continue;
        u8* buf = m_page[s].get();
        std::memcpy(buf, data[s], m_page_sz_bytes);
        TablePageBuild(s, e, page, buf);
        data[s] = buf;
    }
}

void BBMgr_MixedStyleMPF::PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) {
    if (!InOthersTurn(blk)) {
        BadBlockMgr::PageDataGetRead(blk, page, buf, win);
        return;
    }
    // The device block read in this turn holds the other block's image data: it goes to the
    // other block's place, which must lie in this window (a place outside it is gone or not yet
    // handed out), never to this block's own.
    const u32 other = blk == 0 ? m_bbmap : 0;
    const u64 offset = (u64{other} * m_pages_per_blk + page) * m_page_sz_bytes;
    if (!WindowBytesAt(win, offset, m_page_sz_bytes)) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text,
                      "A Read in a program job takes image blocks 0 and %u from each other's place: read them in "
                      "one window, or in a read job",
                      m_bbmap);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 470, kFile, text);
    }
    BadBlockMgr::PageDataGetRead(other, page, buf, win);
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() {
    for (const MIXED_PARTITION& p : m_parts)
        if (p.used && (p.style == 2 || p.style == 3)) return BBMARK_TABLE;
    return BBMARK_DEFAULT;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() { return static_cast<int>(m_table_pages); }

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i < 0 || static_cast<u32>(i) >= m_table_pages || m_table_pages_per_block == 0) return 0;
    page = static_cast<int>(static_cast<u32>(i) % m_table_pages_per_block);
    const u32 c = static_cast<u32>(i) / m_table_pages_per_block;
    for (const MIXED_PARTITION& p : m_parts) {
        if (!p.used || (p.style != 2 && p.style != 3)) continue;
        blk = static_cast<int>(p.style == 3 ? p.start + c : p.end + c - m_table_pages / m_table_pages_per_block + 1);
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, page);
        return 1;
    }
    return 0;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (int& h : m_highest_page) h = -1;
    m_BadBlockInfo_p.Fill(0);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int i, u16* bufs[4]) {
    if (i < 0 || static_cast<u32>(i) >= m_table_pages || m_table_pages_per_block == 0) return 0;
    const u32 page = static_cast<u32>(i) % m_table_pages_per_block;
    const u16 active = ActiveDUTMaskGet();
    const u32 words = m_page_size + m_spare_size;
    std::vector<u8> bus(2 * static_cast<size_t>(words));
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || !bufs[s]) continue;
        u8* buf = m_page[s].get();
        std::memset(buf, 0xFF, m_page_sz_bytes);
        for (u32 w = 0; w < words; ++w) Be16Store(&bus[2 * w], bufs[s][w]);
        BBTable_Flexmemcpy(buf, bus.data(), 0, 0);
        BBMgr_SwapEndian(buf, 0, nullptr, 0);
        for (u32 x = 0; x < m_page_sz_bytes / kSectorBytes; ++x) {
            const u64 q = u64{page} * 4 * m_mainarea_sz_bytes + u64{x} * kSectorBlocks;
            if (q >= m_dev_blocks) break;
            const u8* sector = buf + x * kSectorBytes;
            // The page's signature, in sector 0: the only one the copies carry.
            const u8* sig = buf + kSigAt;
            if (std::memcmp(sig, kMain, 4) != 0 && std::memcmp(sig, kMirror, 4) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                break;
            }
            u8 code[Rs10Code::kCodeBytes];
            Code().Encode(sector, kSectorData, 0, code);
            if (std::memcmp(code, sector + kCodeAt, sizeof code) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                break;
            }
            for (u32 k = 0; k < kSectorData; ++k) {
                for (u32 pair = 0; pair < 4; ++pair) {
                    const u64 b = q + 4 * k + pair;
                    if (((sector[k] >> (2 * pair)) & 3u) != 3u && b < m_dev_blocks)
                        m_BadBlockInfo_p[static_cast<u32>(b)] = static_cast<u8>(m_BadBlockInfo_p[static_cast<u32>(b)] | (1u << s));
                }
            }
            if (static_cast<int>(page) > m_highest_page[s]) m_highest_page[s] = static_cast<int>(page);
        }
    }
    return 1;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* bbInfo) {
    if (!bbInfo) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s)
        if ((active & (1u << s)) && m_highest_page[s] < static_cast<int>(m_table_pages_per_block) - 1) return 0;
    for (u32 b = 0; b < m_dev_blocks; ++b) bbInfo[b] = m_BadBlockInfo_p[b];
    return 1;
}
