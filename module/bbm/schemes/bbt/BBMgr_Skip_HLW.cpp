#include "bbm/schemes/bbt/BBMgr_Skip_HLW.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/TableHamming.h"
#include "bbm/schemes/bbt/BBMgr_TopBlocksSkip.h"
#include "bbm/schemes/bbt/HlwBootTable.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_HLW";
constexpr u32 kBootBlocks = 4;
constexpr u32 kMarkEntries = 56;
const SPECIAL_BBMARK_POS kMarks8[] = {{0, BBMARK_LOW_AND}, {53, BBMARK_LOW_AND}};
// Pages of four 528-byte sectors; each sector's code over its 512 data bytes at 518.
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectors = 4;
constexpr u32 kSectorCode = 518;
// Records 0 .. c - 1 (c at most this) follow the skip; record 15 the reverse skip.
constexpr u32 kForwardRecordsMax = 14;
constexpr u32 kTopRecord = 15;
constexpr u32 kRecordShift = 16;
}  // namespace

BB_SCHEME_REGISTRATION("Skip with HLW", 0x54, kFile, BBMgr_Skip_HLW::Construct)

BadBlockMgr* BBMgr_Skip_HLW::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Skip_HLW>(p); }

BBMgr_Skip_HLW::~BBMgr_Skip_HLW() {
    dbgprintf("BBMgr_Skip_HLW: dtor\n");
    for (HostArray<u8>& p : m_page) p.Release();
    if (m_bbmark_table_p) m_api_p->MemFree(m_bbmark_table_p);
    m_bbmark_table_p = nullptr;
}

void BBMgr_Skip_HLW::Initialize() {
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 173, kFile, "device data width specified niether 16 nor 8!?");
    if (m_page_sz_bytes != kSectors * kSectorBytes) {
        char text[100];
        std::snprintf(text, sizeof text, "Skip with HLW needs pages of 2048 + 64 bytes, not %u + %u", m_mainarea_sz_bytes,
                      m_spare_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 176, kFile, text);
    }
    SpecialBBmarkTableFixed(m_bbmark_table_p, kMarkEntries, kMarks8, 2, nullptr, 0, 54, nullptr, 173, kFile);
    for (HostArray<u8>& p : m_page)
        if (p.empty()) p.Make(m_api_p, m_page_sz_bytes, 0xFF, 184, kFile);
}

u32 BBMgr_Skip_HLW::NumBlocksProgGet() {
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_Skip_HLW::NumBlocksReadGet() {
    const u32 n = NumBlocksProgGet();
    return n > kBootBlocks ? n - kBootBlocks : 0;
}

void BBMgr_Skip_HLW::BlockNumTranslate(u32 logBlk, u32 phys[4]) { BlockNumTranslate(logBlk, phys, 0); }

void BBMgr_Skip_HLW::BlockNumTranslate(u32 logBlk, u32 phys[4], u32 fromBlk) {
    const u32 n = NumBlocksProgGet();
    const u16 live = ActiveDUTMaskGet();
    if (logBlk + kBootBlocks < n) {
        BlockNumTranslate_Skip(logBlk, phys, fromBlk);
    } else {
        for (u32 s = 0; s < kSockets; ++s)
            phys[s] = logBlk < n ? ReverseSkipBlock(m_bad_blk_table_p[s], m_bad_blk_listed[s], m_dev_blocks - 1, n - logBlk)
                                 : BBMgr_TopBlocksSkip::kNoBlock;
    }
    for (u32 s = 0; s < kSockets; ++s)
        if (!(live & (1u << s))) phys[s] = BBMgr_TopBlocksSkip::kNoBlock;
}

void BBMgr_Skip_HLW::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    const u32 n = NumBlocksProgGet();
    if (blk + kBootBlocks < n || page != 0) return;
    mode = DATA_MODE_PER_SOCKET;
    const u8* image = data[0];
    const u16 live = ActiveDUTMaskGet();
    if (!HlwSignatureAt(image)) {
        // Not a boot table: rewriting it would corrupt the image.
        for (u32 s = 0; s < kSockets; ++s) data[s] = nullptr;
        for (u32 s = 0; s < kSockets; ++s) {
            if (!(live & (1u << s))) continue;
            char text[96];
            std::snprintf(text, sizeof text, "Wrong HLW Signature in data file: image block %u page 0 on Skt%u", blk,
                          SocketNumChange(s + 1));
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0) return;
        }
        return;
    }
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(live & (1u << s))) {
            data[s] = nullptr;
            continue;
        }
        u8* copy = m_page[s].get();
        std::memcpy(copy, image, m_page_sz_bytes);
        TableRebuild(s, copy);
        data[s] = copy;
    }
}

void BBMgr_Skip_HLW::TableRebuild(u32 s, u8* page) {
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    u32 t[kHlwRecords];
    for (u32 n = 0; n < kHlwRecords; ++n) t[n] = Le32Load(page + HlwRecordOffset(n, kRecordShift) + kHlwRecordBlock);
    u32 c = kForwardRecordsMax;
    for (u32 n = 1; n < kForwardRecordsMax; ++n)
        if (t[n] <= t[n - 1]) {
            c = n;
            break;
        }
    const u32 field = Le32Load(page + kHlwBlockField);
    auto outside = [&](const char* what, u32 v) {
        if (v < m_dev_blocks) return;
        char text[120];
        std::snprintf(text, sizeof text, "HLW boot table %s names block %u, outside the device (%u blocks)", what, v,
                      m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 250, kFile, text);
    };
    outside("field 52", field);
    for (u32 n = 0; n < c; ++n) outside("record", t[n]);
    outside("record 15", t[kTopRecord]);

    // The lists are ascending: a forward number moves past every bad block at or below it, the
    // top record below every bad block at or above it.
    auto forward = [&](u32 v) {
        for (u32 e = 0; e < listed; ++e)
            if (list[e].badBlk <= v) ++v;
        return v;
    };
    Le32Store(page + kHlwBlockField, forward(field));
    Le32Store(page + kHlwCountField, listed);
    for (u32 n = 0; n < c; ++n) t[n] = forward(t[n]);
    s64 top = t[kTopRecord];
    for (u32 e = listed; e-- > 0;)
        if (static_cast<s64>(list[e].badBlk) >= top) --top;
    t[kTopRecord] = top < 0 ? BBMgr_TopBlocksSkip::kNoBlock : static_cast<u32>(top);
    for (u32 n = 0; n < c; ++n) Le32Store(page + HlwRecordOffset(n, kRecordShift) + kHlwRecordBlock, t[n]);
    Le32Store(page + HlwRecordOffset(kTopRecord, kRecordShift) + kHlwRecordBlock, t[kTopRecord]);

    for (u32 k = 0; k < kSectors; ++k) {
        u8* sector = page + k * kSectorBytes;
        u16 words[kEcc256WordCount];
        for (u32 w = 0; w < kEcc256WordCount; ++w) words[w] = Le16Load(sector + 2 * w);
        const u32 e = make_ecc_256word(words);
        sector[kSectorCode] = static_cast<u8>(e);
        sector[kSectorCode + 1] = static_cast<u8>(e >> 8);
        sector[kSectorCode + 2] = static_cast<u8>(e >> 16);
    }
}

bool BBMgr_Skip_HLW::HasSpecialBBmark() { return m_bbmark_table_p != nullptr; }

u16* BBMgr_Skip_HLW::GetSpecialBBmark() { return m_bbmark_table_p; }
