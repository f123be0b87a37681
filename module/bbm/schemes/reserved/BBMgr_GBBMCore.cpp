/*
 * Holds the machinery the GBBM schemes share; a GBBM_FORM given to the constructor says how many
 * control blocks, page kinds and map entries a scheme has. A derived Initialize calls the reading
 * pieces, then LayoutCheck, which sets the m_usUBABlkAmount that block numbering rests on. When
 * the bad block lists are in, BadBlocksReadNotify assigns control blocks and replacements and
 * builds the pages in m_ctl_page for each socket. BlockNumTranslate and PageDataGet answer from
 * these results: logical blocks below m_usUBABlkAmount are image blocks, those from it up are
 * control blocks.
 */
#include "bbm/schemes/reserved/BBMgr_GBBMCore.h"

#include <cstdio>
#include <cstring>

#include "bbm/schemes/skip/BadBlkListCount.h"
#include "ose.h"

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFFu;
const char kPartitionUnitKey[] = "Partition Table Format start size";
const char kMapTooSmall[] = "Map table is too small for %d blocks on DUT%d \n";
constexpr u32 kSmall16MarkA = 5;
constexpr u32 kSmall16MarkB = 21;
constexpr u32 kSmall16SpareBytes = 32;
}  // namespace

const char* const BBMgr_GBBMCore::m_spec_func_unlocked_start = "Unlocked area: Start block";

BBMgr_GBBMCore::BBMgr_GBBMCore(const BB_SCHEME_PARAMS& p, const GBBM_FORM& form)
    : BadBlockMgr(p.devBlocks, p.imageBlocks, p.pagesPerBlock, p.blkBadMax, p.mainWords, p.spareWords, p.api_p,
                  p.dataWidth, p.dieAvailStart, p.dieImageStart, p.dieAvailEnd, p.dieImageEnd, p.devAvailSize, 0),
      m_form(form),
      m_bus_width(p.dataWidth),
      m_page_bytes_ctl(m_page_sz_bytes) {
    std::memset(m_epia_text, 0xFF, sizeof m_epia_text);
    if (form.ctorTrace) dbgprintf("%s", form.ctorTrace);
}

BBMgr_GBBMCore::~BBMgr_GBBMCore() { dbgprintf("%s", m_form.dtorTrace); }

// ---- Initialize pieces ----------------------------------------------------------------------

void BBMgr_GBBMCore::GeometryCheck() {
    // The page size counts words, so 1024 words on a 16-bit bus and 2048 on an 8-bit bus are the
    // same number of main bytes. The bus width is not tested for these two: 1024 words on an 8-bit
    // bus fail the byte comparison instead.
    const u32 main = m_page_size;
    if (main == 256) m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 905, m_form.file, "Under development.");
    bool fits = false;
    if (main == 512 && m_data_width == 8) {
        m_geometry = GEOM_512_8;
        fits = m_spare_sz_bytes >= gbbm::kSmallSpareLayoutBytes;
    } else if (main == 512 && m_data_width == 16) {
        m_geometry = GEOM_512_16;
        fits = m_spare_sz_bytes >= kSmall16SpareBytes;
    } else if (main == 1024 || main == 2048) {
        // The large layouts are four sectors and four spare groups: nothing else fits them.
        m_geometry = main == 1024 ? GEOM_1024_16 : GEOM_2048_8;
        fits = m_mainarea_sz_bytes == gbbm::kLargeMainBytes && m_spare_sz_bytes == gbbm::kLargeSpareBytes;
    } else {
        dbgprintf("m_page_size = %d\n", static_cast<int>(main));
        m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 918, m_form.file, "Not defined spare area.");
    }
    if (fits) return;
    char text[112];
    std::snprintf(text, sizeof text, "Page geometry not supported: %u main and %u spare bytes on a %u-bit bus",
                  m_mainarea_sz_bytes, m_spare_sz_bytes, m_data_width);
    m_api_p->ErrorThrow(ERR_ALGO_JOB, 924, m_form.file, text);
}

void BBMgr_GBBMCore::UnlockedStartRead() {
    SFValueGetPrivate(m_spec_func_unlocked_start, &m_UnlockedAreaStartBlk, 140, m_form.file);
}

void BBMgr_GBBMCore::RBASizeRead() {
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, 143, m_form.file);
    // The RBA has to hold the control blocks and the replacements: 20 blocks with 3 control blocks
    // leave 17 for bad blocks.
    m_blk_bad_max = UBARBABadBlockMax(m_api_p, m_usRBABlkAmount, m_form.controlBlocks, 144, m_form.file);
}

void BBMgr_GBBMCore::RBAStartRead() {
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, 170, m_form.file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, 171, m_form.file);
    char line[80];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                  static_cast<int>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
}

void BBMgr_GBBMCore::UBAStartRead() {
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, 176, m_form.file);
    char line[48];
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    m_api_p->EvtLogPost(line);
}

void BBMgr_GBBMCore::UnlockedStartPost() {
    char line[48];
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogPost(line);
}

// Gives each kind and socket its own page in m_ctl_page, either in the host's work space at the
// given slots or, with a null table, in m_heap_pages. The pointers go straight into that memory,
// so m_heap_pages must not be resized while they are in use.
void BBMgr_GBBMCore::PagesAllocate(const u32* workSpaceSlots) {
    const u32 bytes = m_page_bytes_ctl;
    if (workSpaceSlots) {
        u32 slots = 0;
        // The space needed ends four sockets after the highest slot: slot 24 needs 28 pages. Kinds
        // the form lacks are not looked at.
        for (u32 kind = 0; kind < m_form.kinds; ++kind)
            if (workSpaceSlots[kind] + kSockets > slots) slots = workSpaceSlots[kind] + kSockets;
        u8* ws = nullptr;
        const u32 size = m_api_p->WorkSpaceGet(&ws);
        const u64 need = static_cast<u64>(slots) * bytes;
        if (!ws || size < need) {
            char text[96];
            std::snprintf(text, sizeof text, "Work space too small for the control pages: %u bytes, %llu needed", size,
                          static_cast<unsigned long long>(need));
            m_api_p->ErrorThrow(ERR_WORKSPACE_SIZE, 190, m_form.file, text);
        }
        for (u32 kind = 0; kind < m_form.kinds; ++kind)
            for (u32 s = 0; s < kSockets; ++s)
                m_ctl_page[kind][s] = ws + static_cast<size_t>(workSpaceSlots[kind] + s) * bytes;
    } else {
        m_heap_pages.assign(static_cast<size_t>(m_form.kinds) * kSockets * bytes, 0xFF);
        for (u32 kind = 0; kind < m_form.kinds; ++kind)
            for (u32 s = 0; s < kSockets; ++s)
                m_ctl_page[kind][s] = m_heap_pages.data() + static_cast<size_t>(kind * kSockets + s) * bytes;
    }
    // Needed for the work space, whose old contents are unknown; a page asked for before it is
    // built then reads as erased.
    for (u32 kind = 0; kind < m_form.kinds; ++kind)
        for (u32 s = 0; s < kSockets; ++s) std::memset(m_ctl_page[kind][s], 0xFF, bytes);
    m_erased.assign(bytes, 0xFF);
    for (std::vector<u8>& a : m_assembly) a.assign(bytes, 0xFF);
}

// Needs the UBA, RBA and unlocked starts and the RBA size already read. Block counts, translation
// and page requests use the m_usUBABlkAmount set here.
void BBMgr_GBBMCore::LayoutCheck(u32 checks) {
    const UBARBA_LAYOUT area{m_dev_blocks,   m_image_blocks,   m_usUBAStartNo,
                             m_usRBAStartNo, m_usRBABlkAmount, m_UnlockedAreaStartBlk};
    UBARBAAreaCheck(m_api_p, area, checks, 230, m_form.file);
    m_usUBABlkAmount = UBARBAImageBlocksPlaced(m_api_p, area, 231, m_form.file);
}

void BBMgr_GBBMCore::ControlBlocksSelect() {
    for (u32 k = 0; k < m_form.controlBlocks; ++k) {
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, m_usUBABlkAmount + k, true);
        m_api_p->BlockFlagSet(BLK_FLAG_ERASE, m_usUBABlkAmount + k, true);
    }
    m_api_p->BlockFlagCommit();
}

// ---- Partitions -----------------------------------------------------------------------------

u32 BBMgr_GBBMCore::PartitionsProbe() {
    // A partition lacking just its last key is not counted, though its earlier fields are already
    // stored: with "Partition 3 Length" absent the count is 2. When all partitions up to the
    // maximum are found, the function returns without a log line.
    u32* const fields[4] = {m_part_id, m_part_attribute, m_part_start, m_part_length};
    static const char* const names[4] = {"ID", "Attribute", "Start", "Length"};
    for (u32 p = 1; p <= gbbm::kPartitionsMax; ++p) {
        try {
            for (u32 f = 0; f < 4; ++f) {
                char key[40];
                std::snprintf(key, sizeof key, "Partition %u %s", p, names[f]);
                SFValueGetPrivate(key, &fields[f][p - 1], 262, m_form.file);
            }
        } catch (const ProgApiError& e) {
            // Only the missing key ends the list; anything else the host raised goes on up.
            if (e.Code() != ERR_ALGO_JOB) throw;
            const u32 count = p - 1;
            char line[160];
            std::snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(count));
            m_api_p->EvtLogPost(line);
            // With no partition read there is no last one to show: its values show as 0.
            const u32 i = count ? count - 1 : 0;
            const bool any = count != 0;
            std::snprintf(line, sizeof line,
                          "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                          static_cast<int>(count), any ? m_part_id[i] : 0u, any ? m_part_attribute[i] : 0u,
                          any ? m_part_start[i] : 0u, any ? m_part_length[i] : 0u);
            m_api_p->EvtLogPost(line);
            return count;
        }
    }
    return gbbm::kPartitionsMax;
}

// Fills the records the partition page is written from, turning bytes into blocks when the unit
// key is non-zero. Only main bytes count: 64 pages of 2048 give 131072, so a Start of 262144
// becomes block 2, and a remainder is dropped.
void BBMgr_GBBMCore::PartitionRecordsBuild(u32 count, bool unitKey) {
    const u32 blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
    if (count > gbbm::kPartitionsMax) count = gbbm::kPartitionsMax;
    for (u32 i = 0; i < count; ++i) {
        u32 inBytes = 0;
        // Read inside the loop, so the key is not asked for when there are no partitions.
        if (unitKey) SFValueGetPrivate(kPartitionUnitKey, &inBytes, 290, m_form.file);
        gbbm::PARTITION_RECORD& r = m_part_records[i];
        r.id = m_part_id[i];
        r.attribute = m_part_attribute[i];
        r.start = inBytes ? m_part_start[i] / blockBytes : m_part_start[i];
        r.length = inBytes ? m_part_length[i] / blockBytes : m_part_length[i];
    }
}

// ---- Translation and counts -----------------------------------------------------------------

u32 BBMgr_GBBMCore::ReplacementOf(u32 s, u32 p) const {
    // A socket without a list, or a block not on it, gives the block itself.
    // CalculateReplacementBlks fills the replacement fields, so it has to run before this.
    const BadBlkTable* list = m_bad_blk_table_p[s];
    for (u32 e = 0; list && e < m_bad_blk_listed[s]; ++e)
        if (list[e].badBlk == p) return list[e].replaceBlk;
    return p;
}

// With UBA start 1, logical block 5 is physical block 6, or its replacement if 6 is listed.
// Inactive sockets get kNoBlock. Logical blocks from m_usUBABlkAmount up index m_ctl_blk, and the
// range check keeps them within the form's control blocks.
void BBMgr_GBBMCore::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    const u32 n = m_usUBABlkAmount;
    if (logBlk >= n + m_form.controlBlocks) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 320, m_form.file, nullptr);
    const u16 live = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        if (!(live & (1u << s)))
            phys[s] = kNoBlock;
        else if (logBlk >= n)
            phys[s] = m_ctl_blk[logBlk - n][s];
        else
            phys[s] = ReplacementOf(s, m_usUBAStartNo + logBlk);
    }
}

u32 BBMgr_GBBMCore::NumBlocksProgGet() { return m_usUBABlkAmount + m_form.controlBlocks; }

u32 BBMgr_GBBMCore::NumBlocksReadGet() {
    return m_form.readCoversControl ? m_usUBABlkAmount + m_form.controlBlocks : m_usUBABlkAmount;
}

u32 BBMgr_GBBMCore::NumWordsProgPerPageGet(u32 blk, u32) {
    // Control blocks are programmed with their spare even when the job leaves the spare out,
    // because the scheme builds values of its own there.
    return (blk < m_usUBABlkAmount && !m_prog_spare) ? m_page_size : m_page_size + m_spare_size;
}

u32 BBMgr_GBBMCore::NumWordsReadPerPageGet(u32, u32) { return m_prog_spare ? m_page_size + m_spare_size : m_page_size; }

void BBMgr_GBBMCore::NewImageDataNotify() {}

// ---- Replacements and control pages ---------------------------------------------------------

bool BBMgr_GBBMCore::CalculateReplacementBlks() {
    // Two fronts walk inwards through the RBA: down from the device's last block and up from the
    // RBA start. Take 1024 blocks, RBA start 1004, unlocked start 10, two bottom blocks and one
    // top block, with 7, 50, 1005 and 1023 bad. The top control block is 1022 and the bottom ones
    // are 1004 and 1006; locked block 7 goes to 1021 and unlocked block 50 to 1007.
    const u32 bottom = m_form.controlBlocks - m_form.topBlocks;
    const u32 lastBlk = m_dev_blocks - 1;
    for (u32 s = 0; s < kSockets; ++s) {
        BadBlkTable* list = m_bad_blk_table_p[s];
        const u32 listed = m_bad_blk_listed[s];
        auto bad = [&](u32 b) { return BadBlkListHolds(list, listed, b); };
        // With at most A - k listed blocks the two fronts never meet inside the RBA; the bounds
        // only keep a front on the device whatever the lists hold.
        u32 down = lastBlk;
        auto downGood = [&] {
            while (down > m_usRBAStartNo && bad(down)) --down;
            return down > 0 ? down-- : down;
        };
        u32 up = m_usRBAStartNo;
        auto upGood = [&] {
            while (up < lastBlk && bad(up)) ++up;
            return up < lastBlk ? up++ : up;
        };
        // The control blocks are taken first, which puts them at the outer ends of the RBA with
        // the replacements behind them. With four bottom blocks and two top ones, index 4 is the
        // highest good block and index 5 the next good one down.
        for (u32 t = 0; t < m_form.topBlocks; ++t) m_ctl_blk[bottom + t][s] = downGood();
        for (u32 b = 0; b < bottom; ++b) m_ctl_blk[b][s] = upGood();
        for (u32 e = 0; e < listed; ++e) {
            BadBlkTable& entry = list[e];
            const u32 b = entry.badBlk;
            // Blocks inside the RBA stand for themselves: the fronts step around them, and the map
            // ranges end at the RBA start.
            if (b < m_form.lowestMapped || b >= m_usRBAStartNo)
                entry.replaceBlk = b;
            else if (b < m_UnlockedAreaStartBlk)
                entry.replaceBlk = downGood();
            else
                entry.replaceBlk = upGood();
        }
        if (m_form.controlBlocks == kControlBlocksMax)
            dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", static_cast<int>(s),
                      static_cast<int>(FirstUPCBGet(s)), static_cast<int>(s), static_cast<int>(FirstLPCBGet(s)));
    }
    return false;
}

u32 BBMgr_GBBMCore::MapLimit() const {
    // A small page holds one map sector on the device (the 16-bit form repeats sector 0 over
    // sector 1), so its maps cannot list more than that sector's entries.
    const bool small = m_geometry == GEOM_512_8 || m_geometry == GEOM_512_16;
    return small && m_form.mapLimit > gbbm::kMapEntriesPerSector ? gbbm::kMapEntriesPerSector : m_form.mapLimit;
}

// Holds for a two-byte device word when the host's byte order flag is 0; built pages then need the
// bytes of each word exchanged.
bool BBMgr_GBBMCore::Swapped() const { return m_dev_word_size == 2 && m_api_p->HostFlagGet(HOST_FLAG_BYTE_ORDER) == 0; }

void BBMgr_GBBMCore::ControlPageBuild(u32 kind, u32 s) {
    u8* page = m_ctl_page[kind][s];
    // Clears what an earlier build left, and leaves 0xFF wherever the kind writes nothing.
    std::memset(page, 0xFF, m_page_bytes_ctl);
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const u32 main = m_mainarea_sz_bytes;
    const u32 bottom = m_form.controlBlocks - m_form.topBlocks;
    switch (kind) {
    // The UPCB#1 header names UPCB#2, so the control blocks must be assigned before the pages are
    // built.
    case gbbm::KIND_UPCB_HEADER: gbbm::HeaderPageWrite(page, "ULOCKPCH", SecondUPCBGet(s)); break;
    case gbbm::KIND_PARTITION:
        // Version 0 marks a form without partitions, whose page stays 0xFF.
        if (m_form.partitionVersion)
            gbbm::PartitionPageWrite(page, m_form.partitionVersion, m_part_records, m_partition_num);
        break;
    case gbbm::KIND_LPCB_HEADER:
        gbbm::HeaderPageWrite(page, "LOCKPCHD", m_ctl_blk[bottom + (m_form.lpcbHeaderSecond ? 1 : 0)][s]);
        break;
    case gbbm::KIND_UNLOCKED_MAP:
        // The maps split at the unlocked start, the same border by which the replacements were
        // chosen: this one runs from there up to the RBA start, the locked one from lowestMapped
        // up to the border.
        gbbm::MapPageWrite(page, main, m_form.mapSectors, list, listed, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                           m_usRBAStartNo);
        break;
    case gbbm::KIND_LOCKED_MAP:
        gbbm::MapPageWrite(page, main, m_form.mapSectors, list, listed, m_form.lowestMapped, m_UnlockedAreaStartBlk,
                           m_usRBAStartNo);
        break;
    case gbbm::KIND_FIFTH:
        if (m_form.fifthKind == FIFTH_UPCB2_HEADER) gbbm::HeaderPageWrite(page, "ULOCKPCH", FirstUPCBGet(s));
        if (m_form.fifthKind == FIFTH_EMPTY_MAP) gbbm::MapPageWrite(page, main, 1, nullptr, 0, 0, 0, m_usRBAStartNo);
        break;
    case gbbm::KIND_EPIA: gbbm::EpiaPageWrite(page, m_epia_id, m_epia_size, m_epia_text); break;
    }
    // The spare is worked out from main bytes in unswapped order, so it comes after the contents
    // and before the swap, which then covers main and spare together.
    u8* spare = page + main;
    switch (m_geometry) {
    case GEOM_512_8: SetSpareAreaValues(page, spare, static_cast<u8>(kind)); break;
    case GEOM_512_16:
        if (m_form.small16Spare == SMALL16_AS_8BIT) SetSpareAreaValues(page, spare, static_cast<u8>(kind));
        if (m_form.small16Spare == SMALL16_FE_5_21) spare[kSmall16MarkA] = spare[kSmall16MarkB] = 0xFE;
        break;
    case GEOM_1024_16:
    case GEOM_2048_8: SetSpareAreaValuesLargeDW(page, spare, static_cast<u8>(kind)); break;
    }
    if (Swapped()) gbbm::PageSwap(page, m_page_bytes_ctl);
}

// With 32 pages per block, RBA start 1004 and 1024 blocks, the page numbers are 32128 for the UPCB
// header, 32130 for the unlocked map and 1023 * 32 = 32736 for the LPCB header. The kinds left to
// the default pass no page number.
void BBMgr_GBBMCore::SetSpareAreaValues(u8* page, u8* spare, u8 special_block) {
    const u32 rbaPage = m_usRBAStartNo * m_pages_per_blk;
    switch (special_block) {
    case gbbm::KIND_PARTITION: return;  // all 0xFF
    case gbbm::KIND_UPCB_HEADER: gbbm::SmallSpareWrite(page, spare, true, rbaPage); return;
    case gbbm::KIND_LPCB_HEADER: gbbm::SmallSpareWrite(page, spare, true, (m_dev_blocks - 1) * m_pages_per_blk); return;
    case gbbm::KIND_UNLOCKED_MAP: gbbm::SmallSpareWrite(page, spare, true, rbaPage + 2); return;
    default: gbbm::SmallSpareWrite(page, spare, false, 0); return;
    }
}

void BBMgr_GBBMCore::SetSpareAreaValuesLargeDW(u8* page, u8* spare, u8 special_block) {
    if (m_form.largeSpareKindChecked && special_block >= m_form.kinds) {
        dbgprintf("special_block = %d\n", special_block);
        m_api_p->ErrorThrow(ERR_ALGO_INTERNAL, 1010, m_form.file, "Not a special block.");
    }
    gbbm::LargeSpareWrite(page, spare, m_form.largeCode, m_dev_word_size);
}

// Rebuilds what depends on the lists: the partition records and block assignments come first,
// since the pages are written from them. A true answer ends the job's work on the sockets, as when
// the last one has failed.
bool BBMgr_GBBMCore::PCBBufferGenerate() {
    PartitionRecordsPrepare();
    if (CalculateReplacementBlks()) return true;
    bool noSocketLeft = false;
    const u32 limit = MapLimit();
    for (u32 s = 0; s < kSockets; ++s) {
        const u32 n = m_bad_blk_listed[s];
        // The entries would not fit the map, so this socket is failed and its pages erased, and
        // the loop goes on with the others. The report takes bit 1 << s, while the log counts
        // sockets from 1.
        if (n > limit) {
            for (u32 kind = 0; kind < m_form.kinds; ++kind) std::memset(m_ctl_page[kind][s], 0xFF, m_page_bytes_ctl);
            char text[80];
            std::snprintf(text, sizeof text, kMapTooSmall, static_cast<int>(n), static_cast<int>(s + 1));
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0) noSocketLeft = true;
            continue;
        }
        for (u32 kind = 0; kind < m_form.kinds; ++kind) ControlPageBuild(kind, s);
    }
    return noSocketLeft;
}

bool BBMgr_GBBMCore::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return PCBBufferGenerate();
}

// ---- Page data ------------------------------------------------------------------------------

void BBMgr_GBBMCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    const u32 n = m_usUBABlkAmount;
    if (blk >= n + m_form.controlBlocks || page >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 1101, m_form.file, nullptr);
    // Image blocks take the base class's path; the blocks after them reach the derived scheme
    // numbered from 0.
    if (blk < n) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (blk == 511 && m_form.controlBlocks == kControlBlocksMax)
        dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(blk - n));
    ControlPageDataGet(blk - n, page, mode, data, win);
}

// Gives all four sockets one shared page. The const is cast away to suit the type of data;
// m_erased is handed out this way, so a receiver must not write to it.
void BBMgr_GBBMCore::AnswerImage(DATA_MODE_E& mode, u8* data[4], const u8* page) {
    mode = DATA_MODE_IMAGE;
    for (u32 s = 0; s < kSockets; ++s) data[s] = const_cast<u8*>(page);
}

// Inactive sockets get a null pointer. The value KINDS_MAX is no page kind and gives active
// sockets the erased page.
void BBMgr_GBBMCore::AnswerKind(DATA_MODE_E& mode, u8* data[4], u32 kind) {
    mode = DATA_MODE_PER_SOCKET;
    const u16 live = ActiveDUTMaskGet();
    for (u32 s = 0; s < kSockets; ++s) {
        data[s] = nullptr;
        if (live & (1u << s)) data[s] = kind < gbbm::KINDS_MAX ? m_ctl_page[kind][s] : m_erased.data();
    }
}

void BBMgr_GBBMCore::SmallPageAnswer(bool lpcb, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win,
                                     bool imageMiddle) {
    // Pages 0 and 1 both carry the header, and the pages from 4 to the block's end carry the map.
    // Pages 2 and 3 are erased in a UPCB; in the LPCB they are the image's own pages or the
    // partition page.
    if (page < 2) {
        AnswerKind(mode, data, lpcb ? gbbm::KIND_LPCB_HEADER : gbbm::KIND_UPCB_HEADER);
    } else if (page >= 4) {
        AnswerKind(mode, data, lpcb ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP);
    } else if (!lpcb) {
        AnswerKind(mode, data, gbbm::KINDS_MAX);
    } else if (imageMiddle) {
        // The page of the image that lies under this control block.
        BadBlockMgr::PageDataGet(m_usUBABlkAmount + m_form.controlBlocks - m_form.topBlocks, page, mode, data, win);
    } else {
        AnswerKind(mode, data, gbbm::KIND_PARTITION);
    }
}

void BBMgr_GBBMCore::SmallPageRepeatedAnswer(bool lpcb, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    if (page >= 4) {
        AnswerImage(mode, data, m_erased.data());
        return;
    }
    // Page 0 is the header, page 1 the partition page in the LPCB, and pages 2 and 3 the map. Page
    // 1 of a UPCB keeps KINDS_MAX and is answered as erased, without assembly.
    u32 kind = gbbm::KINDS_MAX;
    if (page == 0) kind = lpcb ? gbbm::KIND_LPCB_HEADER : gbbm::KIND_UPCB_HEADER;
    if (page == 1 && lpcb) kind = gbbm::KIND_PARTITION;
    if (page >= 2) kind = lpcb ? gbbm::KIND_LOCKED_MAP : gbbm::KIND_UNLOCKED_MAP;
    if (kind == gbbm::KINDS_MAX) {
        AnswerKind(mode, data, kind);
        return;
    }
    AnswerAssembled(mode, data,
                    [&](u32 s, u8* dst) { gbbm::SectorRepeat(dst, m_ctl_page[kind][s], m_page_bytes_ctl); });
}
