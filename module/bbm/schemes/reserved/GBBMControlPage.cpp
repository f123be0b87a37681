#include "bbm/schemes/reserved/GBBMControlPage.h"

#include <cstring>

#include "bbm/codes/HammingParity.h"
#include "bbm/codes/SharedEcc.h"
#include "bbm/codes/XsrEcc.h"
#include "byteorder.h"

namespace gbbm {

namespace {
const u8 kMapHead[kMapHeadBytes] = {0xFE, 0xFC, 0x01, 0x00};
const char kPartitionSignature[] = "XSRPARTI";
constexpr u32 kSignatureBytes = 8;
// Where a large-page spare carries its code, and the byte that marks a control page.
constexpr u32 kLargeCodeOffset = 8;
constexpr u32 kLargeMarkOffset = 5;
constexpr u8 kLargeMark = 0xFE;
}  // namespace

void HeaderPageWrite(u8* page, const char* signature, u32 block) {
    std::memcpy(page, signature, kSignatureBytes);
    page[8] = 0x01;
    page[9] = 0x00;
    // The format has 16 bits for a block: a larger number keeps its low half.
    Le16Store(page + kHeaderBlockOffset, static_cast<u16>(block));
    std::memset(page + 12, 0x00, 8);
}

u32 MapPageWrite(u8* page, u32 mainBytes, u32 sectors, const BadBlockMgr::BadBlkTable* list, u32 listed, u32 low,
                 u32 high, u32 rbaStart) {
    // Only whole sectors of the main area: a small page never receives the heads of sectors it
    // does not have.
    const u32 fit = mainBytes / kSectorBytes;
    if (sectors > fit) sectors = fit;
    if (sectors > kMapSectorsMax) sectors = kMapSectorsMax;
    for (u32 c = 0; c < sectors; ++c) std::memcpy(page + c * kSectorBytes, kMapHead, kMapHeadBytes);
    const u32 room = sectors * kMapEntriesPerSector;
    u32 j = 0;
    for (u32 k = 0; k < listed; ++k) {
        const BadBlockMgr::BadBlkTable& e = list[k];
        if (e.badBlk < low || e.badBlk >= high) continue;
        if (j < room) {
            u8* p = page + (j / kMapEntriesPerSector) * kSectorBytes + kMapHeadBytes + 4 * (j % kMapEntriesPerSector);
            Le16Store(p, static_cast<u16>(e.badBlk));
            Le16Store(p + 2, static_cast<u16>(e.replaceBlk - rbaStart));
        }
        ++j;
    }
    return j;
}

void PartitionPageWrite(u8* page, u32 version, const PARTITION_RECORD* records, u32 count) {
    std::memcpy(page, kPartitionSignature, kSignatureBytes);
    Le32Store(page + 8, version);
    Le32Store(page + 12, count);
    if (count > kPartitionsMax) count = kPartitionsMax;
    for (u32 i = 0; i < count; ++i) {
        u8* r = page + 16 + 16 * i;
        Le32Store(r, records[i].id);
        Le32Store(r + 4, records[i].attribute);
        Le32Store(r + 8, records[i].start);
        Le32Store(r + 12, records[i].length);
    }
}

void EpiaPageWrite(u8* page, u32 id, u32 size, const u8* text) {
    Le32Store(page, id);
    Le32Store(page + 4, size);
    std::memcpy(page + 8, text, 2 * kEpiaFieldBytes);
}

void SmallSpareWrite(const u8* main, u8* spare, bool addressed, u32 pageAddress) {
    u8 code[3];
    EccGen3(main, false);
    std::memcpy(code, ecc_gen, sizeof code);
    std::memset(spare, 0xFF, kSmallSpareLayoutBytes);
    u8* rest = spare;
    if (addressed) {
        spare[0] = static_cast<u8>(pageAddress);
        spare[1] = static_cast<u8>(pageAddress >> 8);
        spare[2] = static_cast<u8>(pageAddress >> 16);
        rest = spare + 3;
    }
    rest[0] = 0xFE;
    std::memcpy(rest + 3, code, sizeof code);
    rest[6] = 0x00;
    rest[7] = 0x00;
}

void PiaGetECC(const u8* data, u8* code) {
    EccGen_S(data, code);
    code[3] = Hamming::SumsGet(data, kSectorBytes).total ? 0xA0 : 0xF0;
}

void LargeSpareWrite(const u8* main, u8* spare, LARGE_SPARE_CODE_E code, u32 wordSize) {
    std::memset(spare, 0xFF, kSpareGroupBytes);
    spare[kLargeMarkOffset] = kLargeMark;
    if (code == LARGE_SPARE_XSR) XsrEcc::GetECC(main, spare + kLargeCodeOffset, wordSize);
    if (code == LARGE_SPARE_PIA) PiaGetECC(main, spare + kLargeCodeOffset);
}

void PageSwap(u8* page, u32 bytes) {
    for (u32 k = 0; k + 1 < bytes; k += 2) {
        const u8 t = page[k];
        page[k] = page[k + 1];
        page[k + 1] = t;
    }
}

namespace {
void HalfPut(u8* dst, u32 half, const SECTOR_SOURCE& src) {
    u8 group[kSpareGroupBytes];
    if (src.group)
        std::memcpy(group, src.group, kSpareGroupBytes);
    else
        std::memset(group, 0xFF, kSpareGroupBytes);
    if (src.ecc && src.sector) {
        EccGen3(src.sector, true);
        std::memcpy(group + kLargeCodeOffset, ecc_gen, 3);
    }
    for (u32 c = 2 * half; c < 2 * half + 2; ++c) {
        u8* sector = dst + c * kSectorBytes;
        std::memset(sector, 0xFF, kSectorBytes);
        if (src.sector)
            std::memcpy(sector, src.sector, src.sectorBytes < kSectorBytes ? src.sectorBytes : kSectorBytes);
        std::memcpy(dst + kLargeMainBytes + c * kSpareGroupBytes, group, kSpareGroupBytes);
    }
}
}  // namespace

void LargePageAssemble(u8* dst, const u8* base, const SECTOR_SOURCE* a, const SECTOR_SOURCE* b) {
    if (base)
        std::memmove(dst, base, kLargePageBytes);
    else
        std::memset(dst, 0xFF, kLargePageBytes);
    if (a) HalfPut(dst, 0, *a);
    if (b) HalfPut(dst, 1, *b);
}

void SectorRepeat(u8* dst, const u8* page, u32 pageBytes) {
    std::memmove(dst, page, pageBytes);
    std::memcpy(dst + kSectorBytes, page, kSectorBytes);
}

}  // namespace gbbm
