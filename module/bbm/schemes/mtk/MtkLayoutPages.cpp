#include "bbm/schemes/mtk/MtkLayoutPages.h"

#include <algorithm>
#include <cstring>

#include "byteorder.h"

namespace MtkPages {

namespace {
const char kFotaHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
static_assert(sizeof kFotaHeader - 1 == kFotaHeaderBytes, "the header is written without its terminator");

constexpr u32 kListCountAt = 4;
constexpr u32 kListFirstRun = 10;
constexpr u32 kListRecordBytes = 12;
constexpr u32 kListFirstAt = 8;
constexpr u32 kListMiddleAt = 128;
constexpr u32 kListSecondAt = 144;
constexpr u32 kListZerosAt = 192;
constexpr u32 kListSumAt = 268;

constexpr u32 kPartitionRecordBytes = 16;
constexpr u32 kPartitionBlockAt = 8;
constexpr u32 kPartitionMarkerAt = 12;
constexpr u32 kPartitionCountAt = 160;
}  // namespace

void BootHeaderBlocksSet(u8* page, const u16 (&blocks)[kBootHeaderBlocks]) {
    for (u32 c = 0; c < kBootHeaderCopies; ++c)
        for (u32 j = 0; j < kBootHeaderBlocks; ++j)
            Le16Store(page + kBootHeaderCopyBytes * c + kBootHeaderBlocksAt + 2 * j, blocks[j]);
}

void FotaHeaderSet(u8* page) { std::memcpy(page, kFotaHeader, kFotaHeaderBytes); }

void ListPageSet(u8* page, u32 count, const RangeRecord (&records)[kListRecords], const u8 (&middle)[16]) {
    Le32Store(page + kListCountAt, count);
    for (u32 j = 0; j < kListRecords; ++j) {
        const u32 at = j < kListFirstRun ? kListFirstAt + kListRecordBytes * j
                                         : kListSecondAt + kListRecordBytes * (j - kListFirstRun);
        const RangeRecord& r = records[j];
        Le32Store(page + at, r.present ? r.first : 0);
        Le32Store(page + at + 4, r.present ? r.last : 0);
        Le32Store(page + at + 8, r.present ? r.end : 0);
    }
    std::memcpy(page + kListMiddleAt, middle, sizeof middle);
    std::memset(page + kListZerosAt, 0, kListSumAt - kListZerosAt);
    u32 sum = 0;
    for (u32 at = 0; at < kListSumAt; at += 4) sum += Le32Load(page + at);
    Le32Store(page + kListSumAt, sum);
}

void PartitionPageSet(u8* page, const PartitionRecord (&records)[kPartitionRecords], u32 count, u32 countBytes) {
    static const char* const kMarkers[] = {nullptr, "ENFB", "RESB"};
    for (u32 e = 0; e < kPartitionRecords; ++e) {
        const PartitionRecord& r = records[e];
        if (r.keep) continue;
        u8* rec = page + kPartitionRecordBytes * e;
        Le32Store(rec + kPartitionBlockAt, r.block);
        if (r.marker != MARKER_NONE) std::memcpy(rec + kPartitionMarkerAt, kMarkers[r.marker], 4);
    }
    if (countBytes == 2)
        Le16Store(page + kPartitionCountAt, static_cast<u16>(count));
    else
        Le32Store(page + kPartitionCountAt, count);
}

bool BlockListPageSet(u8* page, u32 pageNum, u32 firstPage, u32 perPage, u32 size,
                      const std::function<u32(u32)>& entry) {
    if (pageNum < firstPage) return false;
    const u64 first = u64{pageNum - firstPage} * perPage;
    if (first > size) return false;
    const u32 n = static_cast<u32>(std::min<u64>(perPage, size - first));
    for (u32 j = 0; j < n; ++j) Le32Store(page + 4 * j, entry(static_cast<u32>(first) + j));
    return true;
}

}  // namespace MtkPages
