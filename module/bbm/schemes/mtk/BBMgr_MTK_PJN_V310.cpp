// The scheme's life and the IM file: what Initialize reads, checks and selects, and the
// translation it hands out afterwards.
#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V310.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "bbm/schemes/mtk/MtkImageRead.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_MTK_PJN_V310";

constexpr u32 kHeaderBytes = 48;
// Four 32-bit little-endian words, for boot records and image records alike; the boot record loop
// leaves out the word at byte 8.
constexpr u32 kRecordBytes = 16;
constexpr u32 kFdmVer = 0x0500;
constexpr u32 kEccVer = 3;
constexpr u32 kImexVer = 1;
// Boot-layout page: a 20-byte descriptor per boot region, its pages at bytes 8-15.
constexpr u32 kLayoutDescBytes = 20;
constexpr u32 kLayoutDescEnd = 16;
// List page: a 16-byte entry per code image from byte 0x20, its pages at bytes 4-11.
constexpr u32 kListFirstEntry = 0x20;
constexpr u32 kListEntryBytes = 16;
constexpr u32 kListEntryEnd = 12;
// The debug trace shows this entry of the control information when it has one.
constexpr u32 kCtrlInfoTraced = 461;

const char kCheckMarkKey[] = "Check BB Marker In DataFile";
}  // namespace

BB_SCHEME_REGISTRATION("MTK PJN/RB7/VM4 Style V310", 0xE8, kFile, BBMgr_MTK_PJN_V310::Construct)

BadBlockMgr* BBMgr_MTK_PJN_V310::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_MTK_PJN_V310>(p); }

BBMgr_MTK_PJN_V310::~BBMgr_MTK_PJN_V310() { dbgprintf("BBMgr_MTK_PJN_V310: dtor\n"); }

// Blocks left once the allowed number of bad ones is set aside: 1024 blocks with 20 allowed bad
// give 1004. An allowance as large as the device gives 0 instead of wrapping to a huge count.
// Initialize clears program flags up to this number and RecordsCheck lets no record reach past it.
u32 BBMgr_MTK_PJN_V310::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

// The line number comes from the caller, so the report points at the check that failed. Callers
// count on control not coming back: the indexing and allocations that follow a check have no other
// guard.
void BBMgr_MTK_PJN_V310::ImFault(u16 line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    JobRefuseV(m_api_p, line, kFile, format, args);
    va_end(args);
}

// Initialize runs this first so that a repeated call starts empty. That matters most for
// m_regions, which InitFSData only appends to, and for the sockets, whose buffers are sized again
// from the new image.
void BBMgr_MTK_PJN_V310::TablesRelease() {
    m_bootRecords.Release();
    m_images.Release();
    // Points into m_images, so it has to be dropped together with that table.
    m_firstFsImage = nullptr;
    m_codeImageCnt = 0;
    m_fsImageCnt = 0;
    m_uImageIdx = -1;
    m_ctrlInfo.size = 0;
    m_ctrlInfo.phyBlkIdx.Release();
    m_regions.clear();
    for (Socket& s : m_socket) s = Socket();
}

// ---- Reading the image --------------------------------------------------------------------

bool BBMgr_MTK_PJN_V310::GetImageData(u32 offset, u8* buf, u32 size, bool skipSpare, bool toStream,
                                      const char* field) {
    // Counted with spare bytes, as the offsets in the image are, and in 64 bits because a device
    // of 4 GiB or more would wrap. Only the start of the read is tested here. A size of 0 is
    // refused as well, which is how an image without boot records or image records is stopped, so
    // later code may use entry 0 of those tables.
    const u64 deviceBytes = u64{m_dev_blocks} * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= deviceBytes || !buf || size == 0) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset),
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buf)), static_cast<int>(size));
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
    }
    const MtkImageGeometry g{m_mainarea_sz_bytes, m_page_sz_bytes, m_dev_word_size};
    const MTK_IMAGE_READ_E r = MtkImageRead(m_api_p, g, offset, buf, size, skipSpare, toStream);
    // Only main areas are taken: an offset inside a spare area has no main bytes to start at.
    if (r == MTK_IMAGE_READ_IN_SPARE) ImFault(__LINE__, "IM File error: %s 0x%X lies in a spare area", field, offset);
    if (r == MTK_IMAGE_READ_SHORT) m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "Size unmatch.\n");
    // Every failure leaves through an error report, so the result is always true and the callers
    // in this class's setup do not look at it.
    return true;
}

// The range is half open: block `to` keeps its flag.
void BBMgr_MTK_PJN_V310::DisableBlocks(u32 from, u32 to) {
    for (u32 b = from; b < to; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
}

// Takes an end block, not a count, so callers pass start + count. A record of 0 blocks enables
// nothing.
void BBMgr_MTK_PJN_V310::EnableBlocks(u32 from, u32 to) {
    for (u32 b = from; b < to; ++b) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
}

// ---- Initialize -----------------------------------------------------------------------------

void BBMgr_MTK_PJN_V310::Initialize() {
    BadBlockMgr::Initialize();
    TablesRelease();

    // Every page goes out as 528-byte sectors: the main area must be whole sectors with 16 spare
    // bytes each, on a bus this scheme knows.
    if ((m_dev_word_size != 1 && m_dev_word_size != 2) || m_mainarea_sz_bytes == 0 ||
        m_mainarea_sz_bytes % kSectorMainBytes != 0 ||
        m_spare_sz_bytes != m_mainarea_sz_bytes / kSectorMainBytes * kSectorSpareBytes)
        ImFault(__LINE__, "MTK PJN V310 needs pages of 512-byte sectors with 16 spare bytes each on an 8- or 16-bit "
                          "bus (main %u, spare %u bytes, %u-bit bus)",
                m_mainarea_sz_bytes, m_spare_sz_bytes, m_data_width);
    // The sector layout moves main-area data onto the spare words where the algorithm's own
    // check looks for the image's bad-block marks; the check would refuse good images.
    u32 checkMark = 1;
    // Starting checkMark at 1 and requiring a successful read makes a missing key count as a
    // refusal; only an explicit 0 passes.
    if (!(m_api_p->SFValueGet(kCheckMarkKey, &checkMark) && checkMark == 0))
        ImFault(__LINE__, "MTK PJN V310 pages hold data where \"%s\" looks for bad block marks: set it to 0",
                kCheckMarkKey);

    m_bbInfoFF.Make(m_api_p, m_dev_blocks, 0, __LINE__, kFile);
    m_bbInfo1234.Make(m_api_p, m_dev_blocks, 0, __LINE__, kFile);
    m_bbInfoMain.Make(m_api_p, m_dev_blocks, 0, __LINE__, kFile);
    m_bbInfoSpare.Make(m_api_p, m_dev_blocks, 0, __LINE__, kFile);
    // All flags start cleared, so in the end only blocks named by a record or an FS region, plus
    // block 0, are programmed.
    DisableBlocks(0, NumBlocksProgGet());

    // The header, as 32-bit little-endian words of the target's stream.
    GetImageData(0, m_imHeader, kHeaderBytes, true, true, "IM File header");
    auto word = [this](u32 n) { return Le32Load(m_imHeader + 4 * n); };
    // Several words pack two fields. Word 0 = 0x00800800 gives a page size of 0x0800 = 2048 bytes
    // and a block size of 0x0080 = 128, which is in KiB.
    const u32 pageSize = word(0) & 0xFFFFu;
    const u32 blockSize = word(0) >> 16;
    const u32 ioWidth = word(2) & 0xFFu;
    // The upper 24 bits of the word whose low byte is the bus width. They must be 0, so a 16-bit
    // image carries exactly 0x00000010 here.
    const u32 featureSet = word(2) >> 8;
    const u32 fdmVer = word(3) & 0xFFFFu;
    const u32 eccVer = word(3) >> 16;
    const u32 imexVer = word(4);
    const u32 bootRecordOffset = word(8);
    const u32 imageRecordOffset = word(9);
    const u32 ctrlInfoOffset = word(10);
    const u32 bootRecordCount = word(11) & 0xFFFFu;
    const u32 imageRecordCount = word(11) >> 16;
    dbgprintf("BBMgr_MTK_PJN_V310::Initialize() pageSize %d fdmVer %d \n", static_cast<int>(pageSize),
              static_cast<int>(fdmVer));
    if (featureSet != 0 || fdmVer != kFdmVer || eccVer != kEccVer || imexVer != kImexVer) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", featureSet, fdmVer,
                  eccVer, imexVer);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "IM File is not supported");
    }
    // The block size is compared in KiB of main area, without spare bytes: 64 pages of 2048 bytes
    // are 131072 bytes, and shifted right by 10 that is 128.
    if (blockSize != ((m_mainarea_sz_bytes * m_pages_per_blk) >> 10) || pageSize != m_mainarea_sz_bytes ||
        ioWidth != m_data_width) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", blockSize, pageSize,
                  ioWidth);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "IM File is unmatch with device");
    }

    // The count has 16 bits, so the size is at most 65535 * 16 = 1048560 bytes and fits the 32-bit
    // size parameter.
    std::vector<u8> bytes(static_cast<size_t>(bootRecordCount) * kRecordBytes);
    GetImageData(bootRecordOffset, bytes.data(), static_cast<u32>(bytes.size()), true, true, "bootRecordOffset");
    m_bootRecords.Make(m_api_p, bootRecordCount, 0, __LINE__, kFile);
    for (u32 k = 0; k < bootRecordCount; ++k) {
        const u8* r = bytes.data() + kRecordBytes * k;
        m_bootRecords[k] = BootRecord{Le32Load(r), Le32Load(r + 4), Le32Load(r + 12)};
    }
    bytes.assign(static_cast<size_t>(imageRecordCount) * kRecordBytes, 0);
    GetImageData(imageRecordOffset, bytes.data(), static_cast<u32>(bytes.size()), true, true, "imageRecordOffset");
    m_images.Make(m_api_p, imageRecordCount, 0, __LINE__, kFile);
    m_codeImageCnt = imageRecordCount;
    for (u32 k = 0; k < imageRecordCount; ++k) {
        const u8* r = bytes.data() + kRecordBytes * k;
        m_images[k] = tImage{Le32Load(r), Le32Load(r + 4), Le32Load(r + 8), Le32Load(r + 12)};
        // The first record with the FS attribute ends the code list, and every record after it
        // counts as FS whatever its own attribute says. The count still being equal to the total
        // means none was found yet: with 6 records and the first FS one at index 4, there are 4
        // code and 2 FS images.
        if ((m_images[k].attribute & kAttrFs) && m_codeImageCnt == imageRecordCount) m_codeImageCnt = k;
    }
    m_firstFsImage = m_codeImageCnt < imageRecordCount ? &m_images[m_codeImageCnt] : nullptr;
    m_fsImageCnt = imageRecordCount - m_codeImageCnt;
    dbgprintf("BBMgr_MTK_PJN_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", static_cast<int>(m_codeImageCnt),
              static_cast<int>(m_fsImageCnt));

    u8 sizeBytes[4];
    // The size word is read alone first, so that it can be checked against the device before it
    // sizes a buffer.
    GetImageData(ctrlInfoOffset, sizeBytes, 4, true, true, "ctrlInfoOffset");
    m_ctrlInfo.size = Le32Load(sizeBytes);
    dbgprintf("BBMgr_MTK_PJN_V310::Initialize() m_ctrlInfo.size %d \n", static_cast<int>(m_ctrlInfo.size));
    // A position names a physical block: a table longer than the device cannot be all positions.
    if (m_ctrlInfo.size > m_dev_blocks)
        ImFault(__LINE__, "IM File error: ctrlInfo size %u exceeds the device's %u blocks", m_ctrlInfo.size, m_dev_blocks);
    // Read with its size field, so that entries that continue on the next page's main area follow
    // on from it.
    bytes.assign(4 + 4 * static_cast<size_t>(m_ctrlInfo.size), 0);
    // The size word alone would still make this a 4-byte read. Emptying the buffer lets
    // GetImageData refuse a table without entries, and the trace below can then read phyBlkIdx[0].
    if (m_ctrlInfo.size == 0) bytes.clear();
    GetImageData(ctrlInfoOffset, bytes.data(), static_cast<u32>(bytes.size()), true, true, "ctrlInfoOffset");
    m_ctrlInfo.phyBlkIdx.Make(m_api_p, m_ctrlInfo.size, 0, __LINE__, kFile);
    for (u32 k = 0; k < m_ctrlInfo.size; ++k) {
        // The size word fills the first 4 bytes, so entry k starts at byte 4 + 4 * k; entry 2 is
        // at byte 12.
        m_ctrlInfo.phyBlkIdx[k] = Le32Load(bytes.data() + 4 + 4 * k);
        if (m_ctrlInfo.phyBlkIdx[k] >= m_dev_blocks)
            ImFault(__LINE__, "IM File error: ctrlInfo phyBlkIdx[%u] = %u lies beyond the device", k,
                    m_ctrlInfo.phyBlkIdx[k]);
    }
    dbgprintf("BBMgr_MTK_PJN_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X m_ctrlInfo.phyBlkIdx[461] 0x%X \n",
              m_ctrlInfo.phyBlkIdx[0], m_ctrlInfo.size > kCtrlInfoTraced ? m_ctrlInfo.phyBlkIdx[kCtrlInfoTraced] : 0u);

    // Skipped for 0 code images, because InitCodeData looks at record count - 1 and that would
    // wrap.
    if (m_codeImageCnt) InitCodeData(m_codeImageCnt);
    // Has to come before InitFSData, which reads region headers at the blocks the FS records name;
    // by then each record is known to lie inside the image and to overlap no other.
    RecordsCheck();
    if (m_fsImageCnt) InitFSData(m_fsImageCnt);

    const u32 pageBytes = m_page_sz_bytes;
    for (Socket& s : m_socket) {
        // Filled with 0xFF so that a logical block reads as unplaced until a table gives it a
        // physical one; BlockNumTranslate relies on this.
        s.blockMap.Make(m_api_p, m_dev_blocks, 0xFF, __LINE__, kFile);
        s.posIndex.Make(m_api_p, m_dev_blocks, 0xFF, __LINE__, kFile);
        s.sectorBuf.Make(m_api_p, pageBytes, 0xFF, __LINE__, kFile);
        s.usedFlags.Make(m_api_p, m_dev_blocks, kClear, __LINE__, kFile);
        s.bootArea.Make(m_api_p, bootRecordCount, 0, __LINE__, kFile);
        // At least one entry, so that the buffer is not empty for an image with FS records alone.
        s.codeArea.Make(m_api_p, std::max<u32>(m_codeImageCnt, 1), 0, __LINE__, kFile);
        s.dataLen.Make(m_api_p, m_dev_blocks, 0, __LINE__, kFile);
        // One buffer per FS region on each socket, large enough for all pages of that region's
        // mapping table. The regions must therefore be known before this loop runs.
        s.regionBuf.resize(m_regions.size());
        for (size_t r = 0; r < m_regions.size(); ++r)
            s.regionBuf[r].Make(m_api_p, static_cast<size_t>(m_regions[r].mapPages) * pageBytes, 0xFF, __LINE__, kFile);
    }

    for (u32 k = 0; k < bootRecordCount; ++k)
        EnableBlocks(m_bootRecords[k].start, m_bootRecords[k].start + m_bootRecords[k].count);
    for (u32 k = 0; k < m_codeImageCnt; ++k) EnableBlocks(m_images[k].start, m_images[k].start + m_images[k].count);
    // All flags were cleared earlier, so a set flag here means that a record or region covers
    // block 0, which the scheme keeps for itself. The test must stay ahead of the line that
    // enables block 0, or it would refuse every image.
    if (m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, 0))
        m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "DummyBlk shouldn't be programmed!");
    // Logical block 0 carries the re-mark block.
    EnableBlocks(0, 1);
    // Comes after the last flag change, the one for block 0 included.
    m_api_p->BlockFlagCommit();

    m_pageCopy.Make(m_api_p, pageBytes, 0xFF, __LINE__, kFile);
    RemarkPageMake();
}

// A B-Image is accepted only as the last code record, and a U-Image only when that last record is
// a B-Image. With 4 code records, a U-Image at index 2 and a B-Image at index 3 leave m_uImageIdx
// at 2; without a U-Image it stays -1.
void BBMgr_MTK_PJN_V310::InitCodeData(u32 count) {
    m_uImageIdx = -1;
    const bool lastIsB = IsBImage(count - 1);
    for (u32 k = 0; k < count; ++k) {
        if (IsBImage(k) && k != count - 1)
            m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "B-Image is not the last code image");
        if (IsUImage(k)) {
            if (!lastIsB) m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "U-Image is not the last code image");
            m_uImageIdx = static_cast<int>(k);
        }
    }
}

void BBMgr_MTK_PJN_V310::RecordsCheck() {
    // Blocks beyond the image are in no window, and those beyond the scheme's count are never
    // programmed: a record there would be dropped without a word.
    const u32 limit = std::min(m_image_blocks, NumBlocksProgGet());
    // One byte per device block, shared by boot and image records, so an overlap between the two
    // kinds is found as well as one within a kind.
    std::vector<u8> owned(m_dev_blocks, 0);
    auto claim = [&](const char* kind, u32 k, u32 start, u32 count, u32 reserve, bool reserved) {
        // Added in 64 bits: a start of 0xFFFFFFFF with 2 blocks would wrap to 1 in 32 bits and
        // pass. The limit is never above the device's block count, so the loop below stays inside
        // `owned`.
        if (u64{start} + count > limit)
            ImFault(__LINE__, "IM File error: %s %u (blocks %u, %u blocks) lies beyond the %u blocks the job can program",
                    kind, k, start, count, limit);
        // A reserve of 0 passes without a check. Any other value must cover the record's own
        // blocks: 4 blocks with a reserve of 6 pass, with a reserve of 3 they are refused. FS
        // records are claimed with `reserved` false and skip this test.
        if (reserved && reserve != 0 && (reserve < count || reserve > m_dev_blocks))
            ImFault(__LINE__, "IM File error: %s %u reserve %u does not hold its %u blocks on the device", kind, k,
                    reserve, count);
        for (u32 b = start; b < start + count; ++b) {
            if (owned[b]) ImFault(__LINE__, "IM File error: %s %u overlaps another record at block %u", kind, k, b);
            owned[b] = 1;
        }
    };
    for (u32 k = 0; k < m_bootRecords.size(); ++k)
        claim("boot record", k, m_bootRecords[k].start, m_bootRecords[k].count, m_bootRecords[k].reserve, true);
    for (u32 k = 0; k < m_images.size(); ++k)
        claim("image record", k, m_images[k].start, m_images[k].count, m_images[k].reserve, k < m_codeImageCnt);

    // The rebuilt pages hold an entry per region or image: they must fit the page.
    const u32 boots = static_cast<u32>(m_bootRecords.size());
    // The last descriptor needs only its first 16 bytes on the page. With 512 main bytes, 25
    // regions end at 20 * 24 + 16 = 496 and fit, while 26 would end at 516.
    if (m_bootRecords[0].count != 0 && boots > 1 &&
        kLayoutDescBytes * (boots - 1) + kLayoutDescEnd > m_mainarea_sz_bytes)
        ImFault(__LINE__, "IM File error: bootRecordCount %u does not fit the boot-layout page", boots);
    // Without blocks in the first code image, the mapping-table checks further down are skipped
    // along with the list page check.
    if (m_codeImageCnt == 0 || m_images[0].count == 0) return;
    // A closing B-Image has no entry on the list page. With 512 main bytes, 30 listed images end
    // at 32 + 16 * 29 + 12 = 508 and fit; 31 would end at 524.
    const u32 listed = m_codeImageCnt - (IsBImage(m_codeImageCnt - 1) ? 1 : 0);
    if (listed > 1 && kListFirstEntry + kListEntryBytes * (listed - 1) + kListEntryEnd > m_mainarea_sz_bytes)
        ImFault(__LINE__, "IM File error: imageRecordCount: %u code images do not fit the list page", m_codeImageCnt);
    // A mapping table takes 4 bytes per block. Pages of 2048 main bytes hold 512 entries, so 64
    // pages hold 32768, or 32256 when the record keeps page 0 for something else.
    const u32 perPage = m_mainarea_sz_bytes / 4;
    for (u32 k = 1; k < m_codeImageCnt; ++k) {
        const tImage& r = m_images[k];
        if (!(r.attribute & (kAttrMapTable | kAttrFirstLast))) continue;
        const u32 pages = m_pages_per_blk - ((r.attribute & kAttrKeepPage0) ? 1 : 0);
        if (u64{r.count} > u64{perPage} * pages)
            ImFault(__LINE__, "IM File error: image record %u: %u blocks do not fit its mapping table", k, r.count);
    }
}

void BBMgr_MTK_PJN_V310::InitFSData(u32 count) {
    dbgprintf("BBMgr_MTK_PJN_V310::InitFSData() Start\n");
    if (count == 0 || !m_firstFsImage) m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "There is no need to make FS.\n");
    // blockBytes includes the spare area and locates a block in the image; blockMain leaves it out
    // and tells how many blocks a table fills. Swapping them would read headers from the wrong
    // place.
    const u64 blockBytes = u64{m_pages_per_blk} * m_page_sz_bytes;
    const u64 blockMain = u64{m_pages_per_blk} * m_mainarea_sz_bytes;
    for (u32 d = 0; d < count; ++d) {
        const tImage& image = m_firstFsImage[d];
        const u64 end = u64{image.start} + image.count;
        u32 index = 0;
        u64 r = image.start;
        // An FS record holds its regions back to back, and each header tells where the next one
        // starts. The body runs at least once, so a record of 0 blocks is refused by one of the
        // two checks on `next`.
        do {
            FsRegion region;
            region.image = d;
            region.index = index;
            region.first = static_cast<u32>(r);
            u8 header[Fmd5RegionHeader::kBytes];
            const u32 offset = static_cast<u32>(r * blockBytes);
            GetImageData(offset, header, sizeof header, false, true, "FS region header");
            region.header = Fmd5RegionHeader::Decode(header);
            const Fmd5RegionHeader& h = region.header;
            // Rounded up to whole blocks, as mapPages below is to whole pages. With 64 pages of
            // 2048 main bytes, a 3000-byte table takes 1 block and 2 pages. A region at block 500
            // with 1 header block and 200 data blocks then puts the next one at 702.
            const u64 mapBlocks = (h.mappingTableSize + blockMain - 1) / blockMain;
            const u64 next = r + h.headerBlocks + mapBlocks + h.dataBlkNum;
            // A region of no blocks would be read again and again.
            if (next == r) ImFault(__LINE__, "IM File error: FS region at block %u is empty", region.first);
            // A region may end exactly where its record ends, but not past it, so the blocks
            // enabled below stay within the range RecordsCheck claimed.
            if (next > end) m_api_p->ErrorThrow(ERR_ALGO_JOB, __LINE__, kFile, "IM File Error.\n");
            if (const char* problem = h.Problem(m_dev_blocks))
                ImFault(__LINE__, "IM File error: FS region at block %u: %s", region.first, problem);
            region.mapBlocks = static_cast<u32>(mapBlocks);
            region.mapPages = (h.mappingTableSize + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
            EnableBlocks(region.MapFirst(), static_cast<u32>(next));

            dbgprintf("BBMgr_MTK_PJN_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%X\n", static_cast<int>(index),
                      offset + Fmd5RegionHeader::kBytes);
            // The table follows the header directly, 4 bytes per entry. Its length comes from the
            // header, so this must stay behind the header's Problem check.
            std::vector<u8> table(4 * static_cast<size_t>(h.physicalBlkNum));
            GetImageData(offset + Fmd5RegionHeader::kBytes, table.data(), static_cast<u32>(table.size()), false, true,
                         "FS region table");
            region.table.Make(m_api_p, h.physicalBlkNum, 0, __LINE__, kFile);
            for (u32 k = 0; k < h.physicalBlkNum; ++k) region.table[k] = Le32Load(table.data() + 4 * k);
            // TableProblem stores the number of the offending entry here for the message.
            u32 entry = 0;
            if (const char* problem = h.TableProblem(region.table.get(), m_dev_blocks, &entry))
                ImFault(__LINE__, "IM File error: FS region at block %u: region table entry %u %s", region.first, entry,
                        problem);
            // `h` refers into the region being moved, so nothing may read it from here on; `next`
            // was worked out beforehand. `index` starts again at 0 for each FS image, while
            // m_regions runs on across all of them.
            m_regions.push_back(std::move(region));
            ++index;
            r = next;
        } while (r < end);
    }
}

// ---- Translation and the device set ---------------------------------------------------------

void BBMgr_MTK_PJN_V310::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    bool unused = false;
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        const Socket& s = m_socket[i];
        // A block no table placed is left out on that socket: every such block would otherwise
        // meet the others on the device's last block.
        phys[i] = logBlk < s.blockMap.size() ? s.blockMap[logBlk] : kNoBlock;
        // Sockets outside the active mask still get their entry, but do not cause the trace.
        if (phys[i] == kNoBlock && (active & (1u << i))) unused = true;
    }
    if (unused) dbgprintf("unused %d blk has called\n", static_cast<int>(logBlk));
}

void BBMgr_MTK_PJN_V310::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    // Only contents are reset; the buffers keep the sizes Initialize gave them. bootArea, codeArea
    // and regionBuf are not touched here.
    for (Socket& s : m_socket) {
        s.blockMap.Fill(0xFF);
        s.posIndex.Fill(0xFF);
        s.sectorBuf.Fill(0xFF);
        s.usedFlags.Fill(kClear);
        // Which mapping-table pages are served patched depends on this device set alone.
        s.dataLen.Fill(0);
    }
}
