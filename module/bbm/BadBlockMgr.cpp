// The base scheme: construction, the default operations, the per-socket bad-block lists with
// their checks and listing, the image-window page lookup, the skip translation and the small
// services schemes share.
#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BadBlockMgr";

// The event log takes at most this many characters a line.
constexpr size_t kEvtLogLine = 85;
// "Missing parameter: %s" is formatted into a text of this size.
constexpr size_t kMissingTextBytes = 100;
// As the largest u32 it is never below m_dev_blocks, so the plain range test phys < m_dev_blocks
// rejects it without a special case.
constexpr u32 kNoBlock = 0xFFFFFFFFu;

const char* SpareAreaName(u32 value) {
    static const char* const names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
    return value < sizeof names / sizeof names[0] ? names[value] : "unkonw option";
}

// Appends to a text of bufLen bytes, never past its end: formats at the terminator instead of
// reading the text back as an argument.
void Append(char* text, size_t bufLen, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The text must already be terminated, because the write position comes from strlen. With bufLen
// 60 and 59 characters used, only the terminator fits and nothing is added; a longer addition is
// cut to the room left.
void Append(char* text, size_t bufLen, const char* format, ...) {
    const size_t used = std::strlen(text);
    if (used + 1 >= bufLen) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, bufLen - used, format, args);
    va_end(args);
}
}  // namespace

// These texts are the lookup keys handed to SFValueGet, so a changed letter means the setting is
// no longer found.
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

// Only stores and derives values; the lists are allocated in Initialize. Sizes in bytes follow the
// bus width: 2048 + 64 words on 8 bits and 1024 + 32 words on 16 bits both give a page of 2112
// bytes. m_page_size counts main words alone, whereas m_page_sz_words includes the spare.
BadBlockMgr::BadBlockMgr(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                         u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                         u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset)
    : m_dev_blocks(devBlocks),
      m_image_blocks(imageBlocks),
      m_die_avail_start(dieAvailStart),
      m_die_image_start(dieImageStart),
      m_dev_avail_size(devAvailSize),
      m_die_avail_end(dieAvailEnd),
      m_die_image_end(dieImageEnd),
      m_pages_per_blk(pagesPerBlock),
      m_page_size(mainWords),
      m_mainarea_sz_words(mainWords),
      m_spare_size(spareWords),
      m_page_sz_words(mainWords + spareWords),
      m_mainarea_sz_bytes(mainWords * dataWidth / 8),
      m_spare_sz_bytes(spareWords * dataWidth / 8),
      m_page_bytes((dataWidth / 8) * (mainWords + spareWords)),
      m_page_sz_bytes((dataWidth / 8) * (mainWords + spareWords)),
      m_dev_word_size(dataWidth / 8),
      m_data_width(dataWidth),
      m_prog_spare(0),
      m_blk_bad_max(blkBadMax),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(false),
      m_api_p(api),
      m_bad_blk_table_p{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_listed{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bb_mark_offset(bbMarkOffset),
      m_post_info_count(0) {}

// Works for a scheme that was never initialised too, since the constructor sets the pointers to
// null and delete[] accepts null.
BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        delete[] m_bad_blk_table_p[i];
        m_bad_blk_table_p[i] = nullptr;
    }
}

// The destructor call is virtual, so the derived scheme is destroyed first. Only then may the
// memory go back, and the object must not be touched after this returns.
void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

// Example: active 1010 with 0100 set aside gives 1110. The 0xF keeps stray bits of the set-aside
// mask from naming a fifth socket.
u16 BadBlockMgr::ActiveDUTMaskGet() { return static_cast<u16>(LM_Phapi::ActiveDUTMaskGet() | (s_set_aside & 0xF)); }

// Must run before bad blocks are reported or new devices announced; both refuse to work until
// m_initialized is set at the end.
void BadBlockMgr::Initialize() {
    // A size left at 0 gives an empty area, into which BadBlocksReadNotify can find no block
    // falling.
    u32 start = 0, size = 0;
    m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &start);
    m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &size);
    // The area may end exactly at the device end: on 1024 blocks, start 1000 with size 24 passes
    // and size 25 is refused.
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    // In 64 bits: a start near the top of the range must not wrap round into an accepted area.
    if (static_cast<u64>(start) + size > m_dev_blocks)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 231, kFile, "NeededGoodBlock area exceeds device size.");

    // From here on NumWordsProgPerPageGet counts the spare words as well; the constructor left
    // them out.
    m_prog_spare = 1;

    u32 spare = 0;
    // The setting is only reported here; it does not change m_prog_spare.
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
        char line[64];
        std::snprintf(line, sizeof line, "Spare Area settings = %s", SpareAreaName(spare));
        m_api_p->EvtLogPost(line);
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM has other "
                  "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A second Initialize reuses the lists: their size depends only on the geometry.
    for (u32 i = 0; i < kSockets; ++i) {
        // The one entry beyond the maximum lets ReportBadBlock record an overflow. With a maximum
        // of 20 there are 21 entries, and a count of 21 tells BadBlocksReadNotify that the device
        // has too many.
        if (!m_bad_blk_table_p[i])
            m_bad_blk_table_p[i] = new (std::nothrow) BadBlkTable[static_cast<size_t>(m_blk_bad_max) + 1];
        if (!m_bad_blk_table_p[i])
            m_api_p->ErrorThrow(ERR_ASSERT, 262, kFile, "assert failed: m_bad_blk_table_p[i]!=NULL");
    }
    // Has to follow the allocation: it writes through all four pointers, and new leaves the
    // entries uninitialised.
    ListsEmpty();
    m_post_info_count = 0;
    m_initialized = true;
}

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) { return m_page_size + (m_prog_spare ? m_spare_size : 0); }

// Goes through the virtual call, so a scheme that overrides only the program count gets the same
// count for reading.
u32 BadBlockMgr::NumWordsReadPerPageGet(u32 blk, u32 page) { return NumWordsProgPerPageGet(blk, page); }

// The image is one run of pages, main and spare together, in block order. With 64 pages of 2112
// bytes, block 2 page 3 starts at (2 * 64 + 3) * 2112 = 276672.
void BadBlockMgr::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    mode = DATA_MODE_IMAGE;
    const u64 offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    const u64 imageBytes = static_cast<u64>(m_image_blocks) * m_pages_per_blk * m_page_sz_bytes;
    // The page needs its own test: page 64 of block 0 would have the offset of block 1 page 0,
    // which lies inside the image. A block is accepted when either the program or the read count
    // covers it.
    if (offset >= imageBytes || (blk >= NumBlocksProgGet() && blk >= NumBlocksReadGet()) ||
        page >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 361, kFile, nullptr);
    // The page must lie wholly inside the window: from its first byte to its last.
    u8* addr = WindowBytesAt(win, offset, m_page_sz_bytes);
    if (!addr) m_api_p->ErrorThrow(ERR_BLOCK_RANGE, 368, kFile, nullptr);
    // Every socket gets the same address, so a caller may index by socket even in image mode.
    for (u32 i = 0; i < kSockets; ++i) data[i] = addr;
}

// Returns null unless all the bytes lie in the window. For a window of 4096 bytes at image offset
// 4096, a request for 2112 bytes at 6144 fails, as only 2048 remain.
u8* BadBlockMgr::WindowBytesAt(const ImagePageInfo& win, u64 offset, u64 bytes) {
    if (win.bufEnd_p < win.buf_p || offset < win.imageOffset) return nullptr;
    // bufEnd_p points at the last byte of the window, not past it, hence the + 1.
    const u64 windowBytes = static_cast<u64>(win.bufEnd_p - win.buf_p) + 1;
    // Written with subtractions so that a huge offset or length cannot wrap round. The first test
    // must come first, or windowBytes minus the distance would itself wrap.
    if (offset - win.imageOffset > windowBytes || bytes > windowBytes - (offset - win.imageOffset)) return nullptr;
    return win.buf_p + static_cast<size_t>(offset - win.imageOffset);
}

void BadBlockMgr::PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win) {
    DATA_MODE_E mode;
    u8* data[4];
    // Directly, not through the table: a scheme that builds its own program pages still reads
    // back into the plain image positions.
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    buf = data[0];
}

// Blocks are listed in the order reported and without a check for duplicates. Each block should be
// reported once per socket, because SkipWalk counts every entry it finds.
int BadBlockMgr::ReportBadBlock(u16 socketMask, u32 blk) {
    if (!m_initialized) m_api_p->ErrorThrow(ERR_ASSERT, 301, kFile, "not intialized");
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(socketMask & (1u << i))) continue;
        // With a maximum of 20, the 21st block still goes into entry 20; from the 22nd on, only
        // the found count grows.
        if (m_bad_blk_listed[i] <= m_blk_bad_max) {
            m_bad_blk_table_p[i][m_bad_blk_listed[i]].badBlk = blk;
            ++m_bad_blk_listed[i];
        }
        ++m_bad_blk_found[i];
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }

// The lists describe the devices now in the sockets, so they start again for new ones; the storage
// is kept.
void BadBlockMgr::NewDevicesNotify() {
    if (!m_initialized) m_api_p->ErrorThrow(ERR_ASSERT, 326, kFile, "not intialized");
    ListsEmpty();
}

void BadBlockMgr::ListsEmpty() {
    for (u32 i = 0; i < kSockets; ++i) {
        std::memset(m_bad_blk_table_p[i], 0, (static_cast<size_t>(m_blk_bad_max) + 1) * sizeof(BadBlkTable));
        m_bad_blk_listed[i] = 0;
        m_bad_blk_found[i] = 0;
    }
}

// Gives each socket at most one message, then fails it. An overfull list is reported without
// looking at the single blocks; otherwise the first listed block that breaks a rule decides.
bool BadBlockMgr::BadBlocksReadNotify() {
    bool noSocketLeft = false;
    // Summed in 64 bits; the area is half open, so block goodEnd itself is outside it.
    const u64 goodEnd = static_cast<u64>(m_needed_good_blk_start) + m_needed_good_blk_size;
    for (u32 i = 0; i < kSockets; ++i) {
        // Socket index 0 is shown as Skt4 and index 3 as Skt1.
        const u32 n = SocketNumChange(i + 1);
        char text[80];
        text[0] = '\0';
        if (m_bad_blk_listed[i] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "To many bad blocks on Skt%u, need:%u blocks", n, m_bad_blk_listed[i] + 1);
            // Cut back to the maximum, so later walks and listings leave the overflow entry out.
            // The found count stays, which is how PostBadBlockInfo can tell that more were found
            // than listed.
            m_bad_blk_listed[i] = m_blk_bad_max;
        } else {
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                const u32 b = m_bad_blk_table_p[i][k].badBlk;
                if (b == 0) {
                    std::snprintf(text, sizeof text, "Block 0 is bad on Skt%u", n);
                    break;
                }
                if (b >= m_needed_good_blk_start && b < goodEnd) {
                    std::snprintf(text, sizeof text, "Bad block in Required good block area on Skt%u", n);
                    break;
                }
            }
        }
        if (!text[0]) continue;
        m_api_p->EvtLogPost(text);
        // The loop goes on after an answer of 0, so the remaining sockets still get their message
        // and failure report.
        if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
    }
    return noSocketLeft;
}

void BadBlockMgr::NewImageDataNotify() {}

u32 BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }

// Posts one text per socket, all built in the same buffer, which is sized for the longest list.
void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_info_count;
    u32 most = 0;
    for (u32 i = 0; i < kSockets; ++i)
        if (m_bad_blk_listed[i] > most) most = m_bad_blk_listed[i];
    // Eight bytes per block hold a space, a comma and six digits; the 60 are for the text in
    // front.
    const size_t bufLen = 8u * static_cast<size_t>(most) + 60;
    std::vector<char> buf(bufLen);
    char* msg = buf.data();
    const u16 active = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        msg[0] = '\0';
        Append(msg, bufLen, "Skt%u bad blocks= ", SocketNumChange(i + 1));
        // A disabled socket shows no count, but blocks still in its list are printed by the loop
        // below.
        if (!(active & (1u << i))) {
            Append(msg, bufLen, "<disabled> ");
        } else {
            Append(msg, bufLen, "<%2u>", m_bad_blk_found[i]);
            if (m_bad_blk_found[i] > m_bad_blk_listed[i])
                Append(msg, bufLen, " found(only %2u listed)", m_bad_blk_listed[i]);
        }
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
            if (!(std::strlen(msg) + 6 < bufLen))
                ExcErrorMsg(ERR_ASSERT, 452, kFile, "assert failed: strlen(msg)+6 < buf_len");
            Append(msg, bufLen, " %u,", m_bad_blk_table_p[i][k].badBlk);
        }
        // The choice rests on the buffer size, not on the text. Three listed blocks give 84 bytes,
        // and the text is posted whole; four give 92, and every socket's text goes through
        // MgrLogMsg.
        if (bufLen <= kEvtLogLine)
            m_api_p->EvtLogPost(msg);
        else
            MgrLogMsg(msg, static_cast<int>(bufLen));
    }
}

// bufLen bounds the search for the terminator, so the text need not be terminated within it. An
// empty text still posts one empty line.
void BadBlockMgr::MgrLogMsg(const char* text, int bufLen) {
    if (!text || bufLen <= 0) return;
    const size_t len = strnlen(text, static_cast<size_t>(bufLen));
    char piece[kEvtLogLine + 1];
    size_t pos = 0;
    // Each pass takes at least one character, so the loop ends, and it leaves at least one for the
    // final piece.
    while (len - pos > kEvtLogLine) {
        size_t n = 1;  // no comma in reach: the piece is the next character alone
        // Searches back from the 85th character for the last comma that fits: with commas at 40
        // and 80 the piece is 80 characters long, so no block number is split.
        for (size_t k = kEvtLogLine; k > 0; --k)
            if (text[pos + k - 1] == ',') {
                n = k;
                break;
            }
        std::memcpy(piece, text + pos, n);
        piece[n] = '\0';
        m_api_p->EvtLogPost(piece);
        pos += n;
    }
    // At most 85 characters are left here, which with the terminator fill piece exactly.
    std::memcpy(piece, text + pos, len - pos);
    piece[len - pos] = '\0';
    m_api_p->EvtLogPost(piece);
}

// From here to QueryExpOnChipECCState stand fixed answers that read no argument and change no
// state. A scheme that overrides one of a group, such as a page count, needs to override its
// companions too.
int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}
bool BadBlockMgr::FillBadBlocksWithZeros() { return false; }
bool BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return false; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
u32 BadBlockMgr::GetNumBlocksPreProg() { return 0; }
// With a count of 0 from GetNumBlocksPreProg no index is valid, so any request is answered with no
// block.
u32 BadBlockMgr::GetPreProgBlock(u32, u32*) { return kNoBlock; }
bool BadBlockMgr::BBMDisturbBlankCheck() { return false; }
int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
u16 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int, u16**) { return 0; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
int BadBlockMgr::BB_GetBadBlockInfo(u8*) { return 0; }
int BadBlockMgr::GetPIValue(u32*, u32) { return 0; }
u8 BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }

// Counts the bad blocks up to the target, moves the target on by that many, then looks only at the
// blocks newly passed. With 3, 4 and 6 bad, logical 4 from 0 finds two and moves to 6, finds 6 and
// moves to 7, finds none and returns 7. The list need not be sorted. A logBlk below fromBlk comes
// back unchanged.
u64 BadBlockMgr::SkipWalk(u32 i, u32 logBlk, u32 fromBlk) const {
    u64 phys = logBlk;
    u64 lo = fromBlk;
    const BadBlkTable* list = m_bad_blk_table_p[i];
    for (;;) {
        u32 k = 0;
        // Before Initialize there is no list, and the block maps to itself.
        for (u32 e = 0; list && e < m_bad_blk_listed[i]; ++e)
            if (list[e].badBlk >= lo && list[e].badBlk <= phys) ++k;
        if (k == 0) return phys;
        // Set from the old target before it moves, so successive ranges never overlap. Each entry
        // is counted once at most, which also makes the loop end.
        lo = phys + 1;
        phys += k;
    }
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logBlk, u32 phys[4], u32 fromBlk) {
    // A block pushed past the device end has no place on that socket. That is no error of the
    // job: a block nobody programs (a read of the whole range, an unselected block) is simply
    // left out there, and a socket that must take it was failed at power-up.
    for (u32 i = 0; i < kSockets; ++i) {
        const u64 p = SkipWalk(i, logBlk, fromBlk);
        // On a device of 1024 blocks, logical 1023 with one bad block below it walks to 1024 and
        // becomes kNoBlock.
        phys[i] = p < m_dev_blocks ? static_cast<u32>(p) : kNoBlock;
    }
}

bool BadBlockMgr::UnplacedSocketsFail(const char* end) {
    bool noSocketLeft = false;
    // Holds the sockets still to be judged. A bit is cleared at the first block without a place,
    // so each socket is reported once, and the scan stops when none is left.
    u16 unchecked = static_cast<u16>(ActiveDUTMaskGet() & 0xF);
    const u32 blocks = NumBlocksProgGet();
    for (u32 b = 0; b < blocks && unchecked; ++b) {
        if (!m_api_p->BlockFlagGet(BLK_FLAG_PROGRAM, b)) continue;
        // Preset to the logical block, as BlockNumTranslate expects; a scheme may leave entries as
        // they are.
        u32 phys[kSockets] = {b, b, b, b};
        BlockNumTranslate(b, phys);
        for (u32 i = 0; i < kSockets; ++i) {
            if (!(unchecked & (1u << i)) || phys[i] < m_dev_blocks) continue;
            unchecked = static_cast<u16>(unchecked & ~(1u << i));
            char text[112];
            std::snprintf(text, sizeof text, "Bad blocks push image block %u past %s on Skt%u", b, end,
                          SocketNumChange(i + 1));
            m_api_p->EvtLogPost(text);
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noSocketLeft = true;
        }
    }
    return noSocketLeft;
}

// Here n counts bytes, and 0 for n or bits selects a whole page or the bus word. The bytes 11 22
// 33 44 become 22 11 44 33 with 16 bits and 44 33 22 11 with 32. A null dst swaps in place.
void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 n, u8* dst, u8 bits) {
    if (!dst) dst = src;
    if (!src) m_api_p->ErrorThrow(ERR_ALGO_JOB, 602, kFile, "wrong parameters 1\n");
    if (bits == 0) bits = static_cast<u8>(8 * m_dev_word_size);
    if (n == 0) n = m_page_sz_bytes;
    // Single bytes have no order to swap, so this is at most a copy; memmove allows the areas to
    // overlap.
    if (bits == 8) {
        if (dst != src) std::memmove(dst, src, n);
        return;
    }
    if (bits != 16 && bits != 32) m_api_p->ErrorThrow(ERR_ALGO_JOB, 640, kFile, "wrong parameters 2\n");
    const u32 unit = bits / 8u;
    if (n % unit) m_api_p->ErrorThrow(ERR_ALGO_JOB, 615, kFile, "wrong parameters A\n");
    for (u32 j = 0; j < n; j += unit) {
        // The unit is read completely before any of it is written, which is what makes dst equal
        // to src work.
        u8 b[4];
        for (u32 k = 0; k < unit; ++k) b[k] = src[j + k];
        for (u32 k = 0; k < unit; ++k) dst[j + k] = b[unit - 1 - k];
    }
}

// Here n counts words, not bytes, and 0 means a whole page with its spare.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 n, u8 bits) {
    if (bits == 0) bits = static_cast<u8>(m_data_width);
    if (n == 0) n = m_page_size + m_spare_size;
    if (bits == 16) {
        std::memmove(dst, src, 2 * static_cast<size_t>(n));
    } else if (bits == 8) {
        // The source has two bytes per word even for an 8-bit bus, and the second one is kept: AA
        // 01 BB 02 with n = 2 gives 01 02. So src must hold 2 * n bytes and dst only n.
        for (u32 j = 0; j < n; ++j) dst[j] = src[2 * static_cast<size_t>(j) + 1];
    } else {
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 671, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

void BadBlockMgr::LargePageMarkOffsetRead(u32 offset, u16 line, const char* file) {
    constexpr u32 kLargePageMainWords = 2048;
    u32 value = 0;
    // When the setting is absent or anything but 1, the offset given to the constructor stays.
    if (!m_api_p->SFValueGet("Bad Block Marker Offset", &value) || value != 1) return;
    if (m_page_size != kLargePageMainWords) m_api_p->ErrorThrow(ERR_ALGO_JOB, line, file, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = offset;
}

// Callers use *value without a test of their own, which relies on ErrorThrow not returning.
void BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    if (m_api_p->SFValueGet(name, value)) return;
    char text[kMissingTextBytes];
    // The 19 characters in front leave room for 80 of the name; a longer one is cut.
    std::snprintf(text, sizeof text, "Missing parameter: %s", name);
    m_api_p->ErrorThrow(ERR_ALGO_JOB, line, file, text);
}

// Takes a va_list so that a variadic function can pass its arguments on; the caller remains
// responsible for va_end. Text beyond 199 characters is cut.
void JobRefuseV(FlashProgAPI* api, u16 line, const char* file, const char* format, va_list args) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    api->ErrorThrow(ERR_ALGO_JOB, line, file, text);
}

u32 BadBlockMgr::ImageBlocksHeld() {
    const char* param = m_api_p->ParamStrGet(PARAM_IMAGE_SIZE);
    const u64 blockBytes = u64{m_pages_per_blk} * m_page_sz_bytes;
    // The zero test also protects the division below.
    if (!param || blockBytes == 0) return m_image_blocks;
    // Rounds up to whole blocks: with 64 pages of 2112 bytes a block has 135168 bytes, so an image
    // of 135169 bytes holds 2.
    const u64 blocks = (std::strtoull(param, nullptr, 10) + blockBytes - 1) / blockBytes;
    return blocks < m_image_blocks ? static_cast<u32>(blocks) : m_image_blocks;
}

void BadBlockMgr::UserDataSizeCheck(u32 maxBytes) {
    // Read in 64 bits, so that an image larger than 32 bits can hold is not taken for a small one.
    const char* param = m_api_p->ParamStrGet(PARAM_IMAGE_SIZE);
    // Without the parameter the size counts as 0 and passes both tests of the whole image; the die
    // tests can still refuse the job.
    const u64 imageSize = param ? std::strtoull(param, nullptr, 10) : 0;
    const u64 dieImage = static_cast<u32>(m_die_image_end - m_die_image_start);
    const u64 dieAvail = static_cast<u32>(m_die_avail_end - m_die_avail_start);
    const char* msg = nullptr;
    u64 provided = 0, max = 0;
    // Only the first limit that is broken gets reported. Without a device size, the image alone is
    // held against maxBytes. Otherwise the order is whole image against device, die image against
    // die room, and die room, not image size, against maxBytes.
    if (m_dev_avail_size == 0) {
        if (imageSize > maxBytes) msg = "User data image size exceeds maximum available size";
        provided = imageSize;
        max = maxBytes;
    } else if (m_dev_avail_size < imageSize) {
        msg = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = imageSize;
        max = m_dev_avail_size;
    } else if (dieImage > dieAvail) {
        msg = "User data image size for the Die exceeds maximum available size on the Die";
        provided = dieImage;
        max = dieAvail;
    } else if (dieAvail > maxBytes) {
        msg = "User data image size exceeds maximum available size on the Die for the requirement of the "
              "BadBlockScheme";
        provided = dieAvail;
        max = maxBytes;
    }
    if (!msg) return;
    // Large enough for the longest message with two 20-digit numbers.
    char text[200];
    std::snprintf(text, sizeof text, "%s (%llu bytes provided, %llu bytes max)", msg,
                  static_cast<unsigned long long>(provided), static_cast<unsigned long long>(max));
    m_api_p->ErrorThrow(ERR_IMAGE_SIZE, 742, kFile, text);
}
