#include "bbm/schemes/bbt/BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/Bch13.h"
#include "bbm/schemes/bbt/HlwBootTable.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_MX51";
const BBMgr_BootTableSkip::BOOT_AREA_FORM kForm = {kFile, 4, 26};
constexpr u32 kMainBytes = 4096;
constexpr u32 kSpareBytes = 224;
// The controller's chunk: 524 bytes, then their 14-byte parity.
constexpr u32 kChunkBytes = 538;
constexpr u32 kChunkData = 524;
constexpr u32 kChunkParity = 14;
constexpr u32 kBootChunks = 2;
constexpr u8 kBadtSignature[4] = {0x42, 0x41, 0x44, 0x54};
constexpr u32 kBadtCount = 4;
constexpr u32 kBadtList = 8;
constexpr u32 kBadtEntries = (kChunkData - kBadtList) / 4;
constexpr u32 kMarkEntries = 200;

// Page 0's parity over bytes 0 .. 523 of the chunk at `chunk`.
void ChunkParitySet(u8* chunk) {
    u8 parity[kMx51OutBytes];
    ECC_Skip_MX51_14BYTE(chunk, parity);
    std::memcpy(chunk + kChunkData, parity, kChunkParity);
}
}  // namespace

BB_SCHEME_REGISTRATION("Skip_MX51", 0xB1, kFile, BBMgr_Skip_MX51::Construct)

BBMgr_Skip_MX51::BBMgr_Skip_MX51(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                                 u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                                 u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BBMgr_BootTableSkip(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                          dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("page pattern: %u + %u\n", m_mainarea_sz_bytes, m_spare_sz_bytes);
    u32 value = 0;
    if (!m_api_p->SFValueGet("Bad Block Marker Offset", &value)) return;
    static const struct {
        u32 value, offset;
        u16 line;
    } kOffsets[] = {{0, 0, 224}, {2, 96, 232}, {3, 183, 239}};
    for (const auto& o : kOffsets) {
        if (value != o.value) continue;
        if (m_page_size != kMainBytes) m_api_p->ErrorThrow(ERR_ALGO_JOB, o.line, kFile, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = o.offset;
    }
}

BadBlockMgr* BBMgr_Skip_MX51::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_MX51>(p); }

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
    dbgprintf("BBMgr_Skip_MX51: dtor\n");
    if (m_bbmark_table_p) m_api_p->MemFree(m_bbmark_table_p);
    m_bbmark_table_p = nullptr;
}

const BBMgr_BootTableSkip::BOOT_AREA_FORM& BBMgr_Skip_MX51::Form() const { return kForm; }

void BBMgr_Skip_MX51::GeometryCheck() {
    if (m_mainarea_sz_bytes == kMainBytes && m_spare_sz_bytes == kSpareBytes && m_pages_per_blk >= kForm.areaPages)
        return;
    dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
    m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 511, kFile, nullptr);
}

void BBMgr_Skip_MX51::Initialize() {
    BBMgr_BootTableSkip::Initialize();
    SpecialBBmarkTableGenerate(m_bbmark_table_p, kMarkEntries, BBMARK_FORM_NO_MASKS,
                               "device data width specified neither 16 nor 8!?", 662, kFile);
    for (HostArray<u8>& p : m_badt_page)
        if (p.empty()) p.Make(m_api_p, m_page_sz_bytes, 0xFF, 672, kFile);
}

void BBMgr_Skip_MX51::BlocksSelect() {
    const u32 top = m_dev_blocks - kBootBlocks;
    const u32 named = top - m_blk_bad_max;
    for (u32 i = named + 1; i < top; ++i) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, i, false);
    for (u32 i = top + 1; i < m_dev_blocks; ++i) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, i, true);
    m_api_p->BlockFlagCommit();
}

void BBMgr_Skip_MX51::SignatureMissing() {
    m_api_p->EvtLogPost("Wrong HLW Signature in data file");
    dbgprintf("Wrong HLW Signature.\n");
    m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 486, kFile, nullptr);
}

void BBMgr_Skip_MX51::RecordsRead() {
    // The BADT block is the last block named before a run of records naming block 0.
    m_badt_block = kNoBadtBlock;
    for (u32 n = 1; n < kHlwRecords; ++n)
        if (m_record_block[n] == 0 && m_record_block[n - 1] != 0) m_badt_block = m_record_block[n - 1];
}

void BBMgr_Skip_MX51::AreaFinish(u8* area) {
    static const u8 kHeader40[4] = {0x02, 0x00, 0x00, 0xCB};
    std::memcpy(area + 40, kHeader40, sizeof kHeader40);
    Le32Store(area + 56, 1);
    Le32Store(area + 60, 1);
    for (u32 c = 0; c < kBootChunks; ++c) ChunkParitySet(area + c * kChunkBytes);
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify() {
    if (BBMgr_BootTableSkip::BadBlocksReadNotify()) return true;
    if (m_badt_block == kNoBadtBlock) return false;
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(m_live & ActiveDUTMaskGet() & (1u << s)) || m_bad_blk_listed[s] <= kBadtEntries) continue;
        char text[96];
        std::snprintf(text, sizeof text, "BBT of SKT%u cannot hold its %u bad blocks (at most %u)", SocketNumChange(s + 1),
                      m_bad_blk_listed[s], kBadtEntries);
        m_api_p->EvtLogPost(text);
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0) return true;
    }
    MapsKeepActive();
    return false;
}

void BBMgr_Skip_MX51::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BBMgr_BootTableSkip::PageDataGet(blk, page, mode, data, win);
    if (blk >= m_dev_blocks - kBootBlocks || blk != m_badt_block || page != 0) return;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < kSockets; ++s) {
        u8* image = data[s];
        const u32 count = m_bad_blk_listed[s];
        // A socket out of the job gets no page; one without bad blocks gets the image's as it is.
        if (!(m_live & ActiveDUTMaskGet() & (1u << s))) {
            data[s] = nullptr;
            continue;
        }
        if (count == 0) continue;
        u8* page0 = m_badt_page[s].get();
        std::memcpy(page0, image, m_page_sz_bytes);
        if (std::memcmp(page0, kBadtSignature, sizeof kBadtSignature) != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "BBT Signature is not correct in SKT%u", SocketNumChange(s + 1));
            m_api_p->EvtLogPost(text);
            data[s] = nullptr;
            const bool noSocketLeft = m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
            MapsKeepActive();
            if (noSocketLeft) {
                for (u32 r = s + 1; r < kSockets; ++r) data[r] = nullptr;
                return;
            }
            continue;
        }
        Le32Store(page0 + kBadtCount, count);
        for (u32 k = 0; k < count; ++k) Le32Store(page0 + kBadtList + 4 * k, m_bad_blk_table_p[s][k].badBlk);
        ChunkParitySet(page0);
        data[s] = page0;
    }
}

bool BBMgr_Skip_MX51::HasSpecialBBmark() { return m_bbmark_table_p != nullptr; }

u16* BBMgr_Skip_MX51::GetSpecialBBmark() { return m_bbmark_table_p; }
