#include "bbm/schemes/vendor/BBMgr_SAMSUNG_Pocketmory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/codes/BchCore.h"
#include "bbm/schemes/vendor/VendorSchemeSupport.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_SAM_PocketMory";
using vendor::kNoBlock;

const char* const kKeys[BBMgr_SAMSUNG_Pocketmory::kPartitions][4] = {
    {"PocketMory 1 Start", "PocketMory 1 End", "PocketMory 1 Length", "PocketMory 1 Option"},
    {"PocketMory 2 Start", "PocketMory 2 End", "PocketMory 2 Length", "PocketMory 2 Option"},
    {"PocketMory 3 Start", "PocketMory 3 End", "PocketMory 3 Length", "PocketMory 3 Option"},
    {"PocketMory 4 Start", "PocketMory 4 End", "PocketMory 4 Length", "PocketMory 4 Option"},
    {"PocketMory 5 Start", "PocketMory 5 End", "PocketMory 5 Length", "PocketMory 5 Option"},
    {"PocketMory 6 Start", "PocketMory 6 End", "PocketMory 6 Length", "PocketMory 6 Option"},
    {"PocketMory 7 Start", "PocketMory 7 End", "PocketMory 7 Length", "PocketMory 7 Option"},
};
constexpr u32 kNoEnd = 0xFFFFFFFFu;

// The parity: a 4-bit-correcting BCH code over GF(2^13) with one extra parity bit.
constexpr Bch::Gf2Poly<1> kGenerator{0x3CF650C4FC8BFDull};
static_assert(kGenerator[0] == (Bch::kGf13G4[0] ^ (Bch::kGf13G4[0] << 1)), "g = (x + 1) g4");
constexpr u32 kParityDegree = 53;
constexpr u32 kParityBytes = 7;
const Bch::Gf2Remainder<kParityDegree> kParity{kGenerator};

constexpr u32 kSectorBytes = 512;
constexpr u32 kMaxCandidateBlocks = 2 * BBMgr_SAMSUNG_Pocketmory::kCandidates;
constexpr u32 kMaxBankRelative = 8 * BBMgr_SAMSUNG_Pocketmory::kGroupBytes * 8;  // badGroups covers these

void ParityStore(const Bch::Gf2Remainder<kParityDegree>::Reg& r, u8* out) {
    // The 53 coefficients fill the register's top bits: its top seven bytes are the remainder
    // shifted left by three.
    for (u32 k = 0; k < kParityBytes; ++k) out[k] = static_cast<u8>(r[0] >> (56 - 8 * k));
}
}  // namespace

static_assert(sizeof(BBMgr_SAMSUNG_Pocketmory::VFLCxt) == BBMgr_SAMSUNG_Pocketmory::kCxtBytes,
              "the record holds the context page's fields");

BB_SCHEME_REGISTRATION("Samsung PocketMory Filesystem", 0x6F, kFile, BBMgr_SAMSUNG_Pocketmory::Construct)

BadBlockMgr* BBMgr_SAMSUNG_Pocketmory::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_SAMSUNG_Pocketmory>(p);
}

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax,
                                                   u32 mainWords, u32 spareWords, FlashProgAPI* api, u8 dataWidth,
                                                   u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                                                   u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : BadBlockMgr(devBlocks, imageBlocks, pagesPerBlock, blkBadMax, mainWords, spareWords, api, dataWidth,
                  dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, bbMarkOffset) {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        if (m_blockMap[i]) m_api_p->MemFree(m_blockMap[i]);
        for (u32 j = 0; j < kMaxBanks; ++j)
            if (m_VFLCxt[i][j]) m_api_p->MemFree(m_VFLCxt[i][j]);
        delete[] m_pageBuf[i];
    }
    delete[] m_blankPage;
}

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_image_blocks; }

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 blk, u32 socket) const {
    for (u32 k = 0; k < m_bad_blk_listed[socket]; ++k)
        if (m_bad_blk_table_p[socket][k].badBlk == blk) return 0;
    return 1;
}

// ---- Parity and spare area ----------------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::enc_reg(int n, const u8* data, u8* out) {
    Bch::Gf2Remainder<kParityDegree>::Reg r{};
    if (n > 0) kParity.FeedBytes(r, data, static_cast<size_t>(n));
    ParityStore(r, out);
}

void BBMgr_SAMSUNG_Pocketmory::enc_mult(u8 t, u8* out0, u8* out1, u8* out2, u8* out3, u8* out4, u8* out5, u8* out6) {
    u8 out[kParityBytes];
    ParityStore(kParity.Entry(t), out);
    u8* const dst[kParityBytes] = {out0, out1, out2, out3, out4, out5, out6};
    for (u32 k = 0; k < kParityBytes; ++k) *dst[k] = out[k];
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u8* spare, u8 flag) const {
    const u8 head[4] = {0xFF, 0x00, 0xFF, 0xFF};
    std::memcpy(spare, head, sizeof head);
    const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
    if (m_mainarea_sz_bytes != 2048 && m_mainarea_sz_bytes != 4096) return;
    u8 s[kSectorBytes];
    std::memset(s, 0xFF, sizeof s);
    s[4] = flag ? 0x00 : 0xFF;
    // With eight sectors the parities start one slot later.
    const u32 first = sectors == 4 ? 12 : 20;
    for (u32 k = 0; k < sectors; ++k) {
        enc_reg(kSectorBytes, main + kSectorBytes * k, s + first + 8 * k);
        s[first + 8 * k + kParityBytes] = 0x00;
    }
    const u32 fields = first + 8 * sectors;  // 44 or 84 bytes of the scratch block
    std::memcpy(spare + 4, s, fields);
    u8* total = spare + 4 + fields;
    enc_reg(kSectorBytes, s, total);
    total[kParityBytes] = 0x00;
    std::memcpy(total + 8, total, 8);
}

// ---- Initialize ---------------------------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::SettingsRead() {
    for (u32 k = 0; k < kPartitions; ++k) {
        SFValueGetPrivate(kKeys[k][0], &m_dwPartStart[k], 148, kFile);
        SFValueGetPrivate(kKeys[k][1], &m_dwPartEnd[k], 149, kFile);
        SFValueGetPrivate(kKeys[k][2], &m_dwPartLength[k], 150, kFile);
        SFValueGetPrivate(kKeys[k][3], &m_dwPartOption[k], 151, kFile);
        if (m_dwPartEnd[k] > m_dev_blocks && m_dwPartEnd[k] != kNoEnd)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, 153, kFile, "Partition End Address exceeds device size.");
    }
    const u32 o1 = m_dwPartOption[0];
    m_dwTotBankNum = ((o1 >> 24) & 0xFu ? 2 : 1) * ((o1 >> 28) & 0xFu ? 2 : 1);
    m_pairFactor = (o1 >> 16) & 0xFu ? 2 : 1;
    dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));

    // What the block map, the context record and its spare area can hold.
    const u32 bankBlocks = m_dev_blocks / m_dwTotBankNum;
    const char* field = nullptr;
    char text[200];
    if (m_image_blocks > m_dev_blocks) m_api_p->ErrorThrow(ERR_ALGO_JOB, 164, kFile, "Image blks exceed device blks");
    if (m_dwTotBankNum > 1 && (End(7) == kNoEnd || End(7) + 1 > bankBlocks))
        field = "PocketMory 7 End (a bank's logical blocks must fit its share of the device)";
    for (u32 k = 2; k <= kPartitions && !field; ++k)
        if (static_cast<u64>(Start(k - 1)) + Length(k - 1) > Start(k)) field = kKeys[k - 1][0];
    if (!field && static_cast<u64>(Start(7)) + Length(7) > static_cast<u64>(End(7)) + 1) field = kKeys[6][1];
    if (!field && (Start(7) >= bankBlocks || static_cast<u64>(Start(7)) + Length(7) > bankBlocks))
        field = "PocketMory 7 Length (the partitions must fit a bank)";
    if (!field && Start(6) - Start(5) > kMaxCandidateBlocks)
        field = "PocketMory 6 Start (at most 8 context candidates from PocketMory 5 Start)";
    if (!field && Start(7) - Start(6) > kBadListWords)
        field = "PocketMory 7 Start (at most 800 reserved blocks from PocketMory 6 Start)";
    if (field) {
        std::snprintf(text, sizeof text, "Samsung PocketMory Filesystem: %s", field);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 181, kFile, text);
    }
    const u32 spareNeed = m_mainarea_sz_bytes == 2048 ? 64 : m_mainarea_sz_bytes == 4096 ? 104 : 4;
    if (m_mainarea_sz_bytes < kCxtBytes || m_spare_sz_bytes < spareNeed || bankBlocks > kMaxBankRelative) {
        std::snprintf(text, sizeof text,
                      "Samsung PocketMory Filesystem: the context page needs a main area of 2012 bytes and more, its "
                      "spare area %u bytes, and banks of at most %u blocks; the device has %u + %u bytes a page",
                      spareNeed, kMaxBankRelative, m_mainarea_sz_bytes, m_spare_sz_bytes);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 190, kFile, text);
    }
    // The context page's spare area starts FF 00: on a 16-bit bus the whole word is the mark.
    if (m_dev_word_size == 2 && vendor::ImageMarkCheckOn(m_api_p))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 194, kFile,
                            "Samsung PocketMory Filesystem context pages carry 0x00 in spare byte 1, in the bad-block "
                            "mark word of this 16-bit bus: set \"Check BB Marker In DataFile\" to 0");
}

void BBMgr_SAMSUNG_Pocketmory::GapsDeselect() {
    m_dwPad[1] = Start(1);
    for (u32 k = 2; k <= 6; ++k) m_dwPad[k] = Start(k) - (Start(k - 1) + Length(k - 1));
    m_dwPad[7] = End(7) - (Start(7) + Length(7)) + 1;
    for (u32 g = kPartitions; g >= 1; --g) {
        // Gap k lies just below partition k; the last one follows partition 7.
        const u32 first = g == kPartitions ? Start(7) + Length(7) : Start(g) - m_dwPad[g];
        for (u32 j = 0; j < m_dwTotBankNum; ++j) {
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(j),
                      static_cast<int>(m_dwBankStart[j]), static_cast<int>(g - 1), static_cast<int>(m_dwPad[g]));
            for (u64 b = static_cast<u64>(m_dwBankStart[j]) + first;
                 b < static_cast<u64>(m_dwBankStart[j]) + first + m_dwPad[g] && b < m_dev_blocks; ++b)
                m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), false);
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_dwBankStart[j] + Start(5), true);
        }
    }
    // The gap below partition 7 is partition 6's unused rest, the VFS reserved area the
    // replacements of partitions 4 and 7 go to: no image block may be placed there either.
    for (u32 j = 0; j < m_dwTotBankNum; ++j)
        for (u64 b = static_cast<u64>(m_dwBankStart[j]) + Start(6) + Length(6);
             b < static_cast<u64>(m_dwBankStart[j]) + Start(7) && b < m_dev_blocks; ++b)
            m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, static_cast<u32>(b), false);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, 0, true);
    m_api_p->BlockFlagCommit();
}

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    SettingsRead();
    for (u32 j = 0; j < m_dwTotBankNum; ++j) {
        m_dwBankStart[j] = j * (End(7) + 1);
        m_dwBankPhyStart[j] = j * (m_dev_blocks / m_dwTotBankNum);
    }
    GapsDeselect();
    const size_t b = m_page_sz_bytes;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_blockMap[i]) m_blockMap[i] = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!m_pageBuf[i]) m_pageBuf[i] = new (std::nothrow) u8[b];
        if (!m_blockMap[i] || !m_pageBuf[i]) m_api_p->ErrorThrow(ERR_ASSERT, 232, kFile, "assert failed: block map");
        std::memset(m_blockMap[i], 0xFF, 4 * static_cast<size_t>(m_dev_blocks));
        std::memset(m_pageBuf[i], 0xFF, b);
        for (u32 j = 0; j < m_dwTotBankNum; ++j) {
            if (!m_VFLCxt[i][j]) m_VFLCxt[i][j] = static_cast<VFLCxt*>(m_api_p->MemAlloc(sizeof(VFLCxt)));
            if (!m_VFLCxt[i][j]) m_api_p->ErrorThrow(ERR_ASSERT, 238, kFile, "assert failed: m_VFLCxt");
            std::memset(m_VFLCxt[i][j], 0xFF, sizeof(VFLCxt));
        }
    }
    if (!m_blankPage) m_blankPage = new (std::nothrow) u8[b];
    if (!m_blankPage) m_api_p->ErrorThrow(ERR_ASSERT, 243, kFile, "assert failed: m_blankPage");
    std::memset(m_blankPage, 0xFF, b);
}

// ---- Power-up -----------------------------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::Fail(u32 socket, const char* format, bool& noSocketLeft) {
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(SocketNumChange(socket + 1)));
    m_mapped = static_cast<u16>(m_mapped & ~(1u << socket));
    if (vendor::SocketFail(m_api_p, socket, text)) noSocketLeft = true;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noSocketLeft = false;
    // A failed or absent socket is neither mapped nor written.
    m_mapped = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(m_mapped & (1u << i))) continue;
        for (u32 j = 0; j < m_dwTotBankNum; ++j) {
            if (!Bad(i, m_dwBankPhyStart[j])) continue;
            char text[96];
            std::snprintf(text, sizeof text, "System block is bad, %d bad block in socket %d \n",
                          static_cast<int>(m_dwBankPhyStart[j]), static_cast<int>(SocketNumChange(i + 1)));
            m_mapped = static_cast<u16>(m_mapped & ~(1u << i));
            if (vendor::SocketFail(m_api_p, i, text)) noSocketLeft = true;
            break;
        }
    }
    if (!noSocketLeft) noSocketLeft = MapBlocks();
    return noSocketLeft;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
    const u32 a = m_pairFactor;
    for (u32 i = 0; i < kSockets; ++i) {
        m_listFull[i] = false;
        if (!(m_mapped & (1u << i))) continue;
        for (u32 j = 0; j < m_dwTotBankNum; ++j) {
            VFLCxt& c = *m_VFLCxt[i][j];
            const u32 base = m_dwBankPhyStart[j];
            auto bad = [&](u32 u) { return Bad(i, base + u); };
            c.bankNo = j;
            for (u32 m = 0; m < kSeqWords; ++m)
                c.seqBlocks[m] = m < kSeqBlocks ? static_cast<u16>(Start(7) / a + m) : 0xFFFF;
            c.reserved134 = 0;
            c.reserved136 = 0xFFFFFFFFu;
            c.cxtIndex = 3;
            c.badCount = 0;
            c.reserved146 = 0;
            c.reserved148 = 0;
            std::memset(c.badList, 0, sizeof c.badList);
            std::memset(c.badGroups, 0xFF, sizeof c.badGroups);
            // A candidate of this power-up's devices only.
            std::memset(c.cxtBlkState, 0xFF, sizeof c.cxtBlkState);
            for (u32 u = Start(6); u < Start(7); ++u) {
                c.badList[u - Start(6)] = bad(u) ? 0xFFFF : 0;
                if (bad(u)) ++c.badCount;
            }
            u32 listed = 0;
            auto list = [&](u32 from, u32 to) {
                for (u32 u = from; u < to; ++u) {
                    if (!bad(u)) continue;
                    ++c.badCount;
                    // More than the list holds: the socket is failed when it is mapped.
                    if (listed < kBadListWords) c.badList[listed] = static_cast<u16>(u);
                    if (++listed > kBadListWords) m_listFull[i] = true;
                    if (u < kMaxBankRelative) c.badGroups[u / 64] &= static_cast<u8>(~(0x80u >> ((u / 8) % 8)));
                }
            };
            list(Start(4), Start(5));
            list(Start(7), m_dev_blocks);
            for (u32 u = Start(5); u < Start(6); u += a) {
                c.cxtBlkState[(u - Start(5)) / 2] = bad(u) ? 1 : 0;
                if (bad(u)) ++c.badCount;
            }
            c.badUnits = static_cast<u16>(a == 1 ? c.badCount : (c.badCount + 1) / 2);
        }
    }
}

bool BBMgr_SAMSUNG_Pocketmory::PartitionRepair(u32 i, u32 first, u32 length) {
    for (u32 u = first; u <= first + length; u += 2)
        for (u32 j = 0; j < m_dwTotBankNum; ++j)
            for (u32 v = u; v <= u + 1; ++v) {
                const u64 logical = static_cast<u64>(m_dwBankStart[j]) + v;
                if (logical >= m_dev_blocks) continue;
                u32 p = m_dwBankPhyStart[j] + v;
                if (Bad(i, p)) {
                    // The bank's list holds bank-relative numbers; the k-th listed bad block takes
                    // the k-th block of the VFS reserved area. One that is bad or past the area
                    // cannot take a block the job programs.
                    const VFLCxt& c = *m_VFLCxt[i][j];
                    for (u32 k = 0; k < kBadListWords; ++k) {
                        if (c.badList[k] != v) continue;
                        const u32 r = Start(6) + m_dwBankPhyStart[j] + k;
                        const bool fits = Start(6) + k <= End(6) && Start(6) + k < Start(7) && !Bad(i, r);
                        if (fits) p = r;
                        else if (m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, static_cast<u32>(logical))) return false;
                        break;
                    }
                }
                m_blockMap[i][logical] = p;
            }
    return true;
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
    MakeVFLCxtLs();
    bool noSocketLeft = false;
    const u32 banks = m_dwTotBankNum, bankBlocks = m_dev_blocks / banks;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(m_mapped & (1u << i))) continue;
        u32* map = m_blockMap[i];
        std::memset(map, 0xFF, 4 * static_cast<size_t>(m_dev_blocks));
        for (u32 j = 0; j < banks; ++j)
            for (u32 u = 0; u < bankBlocks; ++u) map[m_dwBankStart[j] + u] = m_dwBankPhyStart[j] + u;

        // The reserves of the TOC and of the VFS reserved area, counted in each bank.
        const char* failure = m_listFull[i] ? "Too many bad blocks for the VFL context list on DUT%d \n" : nullptr;
        for (u32 j = 0; j < banks && !failure; ++j) {
            u32 toc = 0, vfs = 0;
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                const u32 b = m_bad_blk_table_p[i][k].badBlk;
                if (b < m_dwBankPhyStart[j] || b - m_dwBankPhyStart[j] >= bankBlocks) continue;
                const u32 u = b - m_dwBankPhyStart[j];
                if (u >= Start(2) && u <= End(2)) ++toc;
                if ((u >= Start(4) && u <= End(4)) || (u >= Start(7) && u <= End(7))) ++vfs;
            }
            if (static_cast<u64>(toc) + Length(2) > static_cast<u64>(End(2)) - Start(2) + 1)
                failure = "Not enough blocks in TOC on DUT%d \n";
            else if (vfs > End(6) - Start(6))
                failure = "Not enough blocks in VFS reserved area on DUT%d \n";
        }
        if (failure) {
            Fail(i, failure, noSocketLeft);
            continue;
        }

        // The TOC from its first good block on, its blocks over the bad ones inside it.
        for (u32 j = 0; j < banks; ++j) {
            u32 u = Start(2);
            for (u32 t = 0; t < (Length(2) ? Length(2) : 1); ++t, ++u) {
                while (u < End(2) && Bad(i, m_dwBankPhyStart[j] + u)) ++u;
                map[m_dwBankStart[j] + Start(2) + t] = m_dwBankPhyStart[j] + u;
            }
        }
        // Partition 3 in good pairs inside the partition (the first bank's numbering).
        u32 t = Start(3);
        for (u32 u = Start(3); u + 1 <= End(3) && t < Start(3) + Length(3); u += 2) {
            if (Bad(i, u) || Bad(i, u + 1)) continue;
            map[t] = u;
            map[t + 1] = u + 1;
            t += 2;
        }
        bool unpaired = false;
        for (; t < Start(3) + Length(3) && !unpaired; ++t) unpaired = m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, t) != 0;
        if (unpaired) {
            Fail(i, "Not enough good block pairs in partition 3 on DUT%d \n", noSocketLeft);
            continue;
        }
        if (!PartitionRepair(i, Start(4), Length(4))) {
            Fail(i, "Not enough blocks in VFS reserved area on DUT%d \n", noSocketLeft);
            continue;
        }
        // Each bank's context page goes to that bank's first good candidate, never to a bad block.
        bool contextPlaced = true;
        for (u32 j = 0; j < banks; ++j) {
            VFLCxt& c = *m_VFLCxt[i][j];
            for (u32 k = 0; k < kCandidates; ++k) {
                if (c.cxtBlkState[k] != 0 || Bad(i, m_dwBankPhyStart[j] + Start(5) + k)) continue;
                c.cxtIndex = (k + 3) % kCandidates;
                map[m_dwBankStart[j] + Start(5)] = m_dwBankPhyStart[j] + Start(5) + k;
                break;
            }
            contextPlaced = contextPlaced && !Bad(i, map[m_dwBankStart[j] + Start(5)]);
        }
        if (!contextPlaced) {
            Fail(i, "Context block is bad on DUT%d \n", noSocketLeft);
            continue;
        }
        if (!PartitionRepair(i, Start(7), Length(7)))
            Fail(i, "Not enough blocks in VFS reserved area on DUT%d \n", noSocketLeft);
    }
    return noSocketLeft;
}

// ---- Translation and pages ----------------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    for (u32 i = 0; i < kSockets; ++i) {
        phys[i] = kNoBlock;
        if ((m_mapped & (1u << i)) && logBlk < m_dev_blocks) phys[i] = m_blockMap[i][logBlk];
        if (phys[i] >= m_dev_blocks) phys[i] = kNoBlock;
    }
}

u8* BBMgr_SAMSUNG_Pocketmory::PageFinish(u32 s) {
    if (m_dev_word_size == 2) BBMgr_SwapEndian(m_pageBuf[s], m_page_sz_bytes, nullptr, 16);
    return m_pageBuf[s];
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    const u32 mb = m_mainarea_sz_bytes;
    for (u32 j = 0; j < m_dwTotBankNum; ++j) {
        const bool states = blk == m_dwBankStart[j] && page == kCandidatePage;
        const bool context = !states && blk == m_dwBankStart[j] + Start(5) && page == 0;
        if (!states && !context) continue;
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < kSockets; ++s) {
            data[s] = nullptr;
            if (!(m_mapped & (1u << s))) continue;
            u8* p = m_pageBuf[s];
            const VFLCxt& c = *m_VFLCxt[s][j];
            std::memset(p, 0xFF, m_page_sz_bytes);
            if (states) {
                std::memcpy(p, c.cxtBlkState, kCandidates);
            } else {
                // The record's little-endian serialisation, the rest of the main area 0x00.
                std::memset(p, 0x00, mb);
                Le32Store(p, c.bankNo);
                for (u32 m = 0; m < kSeqWords; ++m) Le16Store(p + 4 + 2 * m, c.seqBlocks[m]);
                Le16Store(p + 134, c.reserved134);
                Le32Store(p + 136, c.reserved136);
                Le32Store(p + 140, c.cxtIndex);
                Le16Store(p + 144, c.badCount);
                Le16Store(p + 146, c.reserved146);
                Le16Store(p + 148, c.reserved148);
                Le16Store(p + 150, c.badUnits);
                for (u32 k = 0; k < kBadListWords; ++k) Le16Store(p + 152 + 2 * k, c.badList[k]);
                std::memcpy(p + 1752, c.badGroups, kGroupBytes);
                std::memcpy(p + 2008, c.cxtBlkState, kCandidates);
            }
            MakeSpareData(p, p + mb, context ? 1 : 0);
            data[s] = PageFinish(s);
        }
        return;
    }
    if (mode == DATA_MODE_IMAGE && data[0] && std::memcmp(data[0], m_blankPage, m_page_sz_bytes) == 0)
        for (u32 s = 0; s < kSockets; ++s) data[s] = nullptr;
}
