#include "bbm/schemes/vendor/BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/codes/Crc.h"
#include "byteorder.h"
#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Datalight_v33";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kHeaderFixedBytes = 48;
constexpr u32 kCrcAt = 44;
constexpr u32 kHeaderBlockFlag = 0x10000000u;
constexpr u32 kBlockNumberMask = 0x0FFFFFFFu;
const char kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
const char kNoMemory[] = "NO enough memory gotten\n";
}  // namespace

BB_SCHEME_REGISTRATION("Datalight FlashFX Pro 3.3", 0xCE, kFile, BBMgrDatalight_v33::Construct)

BadBlockMgr* BBMgrDatalight_v33::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgrDatalight_v33>(p); }

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
    dbgprintf("BBMgrDatalight_v33: dtor\n");
    for (u32 i = 0; i < kSockets; ++i) {
        delete[] m_header_buf_p[i];
        delete[] m_page_buf_p[i];
        m_header_buf_p[i] = nullptr;
        m_page_buf_p[i] = nullptr;
    }
}

void BBMgrDatalight_v33::Initialize() {
    const u32 d = m_dev_blocks;
    // The limit must leave the area R = M + 2 blocks inside the device.
    u32 v = 0;
    const bool given = m_api_p->SFValueGet("BB: max allowed", &v) && static_cast<u64>(v) + 2 <= d;
    m_blk_bad_max = given ? v : d * 24 / 1024;
    m_ReservedAreaBlocks = m_blk_bad_max + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
    m_serial_number = 0;
    if (m_api_p->SFValueGet("Serial Number", &v)) m_serial_number = v;
    dbgprintf("Serial Number = 0x%X\n", m_serial_number);
    BadBlockMgr::Initialize();

    // The header goes into image block I - 2; all of its pages must lie in one block.
    m_header_bytes = m_ReservedAreaBlocks * 4 + kHeaderFixedBytes;
    if (m_image_blocks < 2 || m_header_bytes / m_mainarea_sz_bytes >= m_pages_per_blk)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 108, kFile,
                            "Datalight FlashFX Pro 3.3 needs an image of two blocks or more and a header that fits "
                            "one block");
    for (u32 i = 0; i < kSockets; ++i) {
        m_mapped[i] = false;
        m_HeaderPhyBlock[i] = d - 2;
        m_HeaderPhyBlockNext[i] = d - 1;
        delete[] m_header_buf_p[i];
        delete[] m_page_buf_p[i];
        m_header_buf_p[i] = new (std::nothrow) u8[m_header_bytes + m_page_sz_bytes];
        m_page_buf_p[i] = new (std::nothrow) u8[m_page_sz_bytes];
        if (!m_header_buf_p[i] || !m_page_buf_p[i]) m_api_p->ErrorThrow(ERR_ALGO_JOB, 122, kFile, kNoMemory);
        std::memset(m_header_buf_p[i], 0xFF, m_header_bytes + m_page_sz_bytes);
        std::memset(m_page_buf_p[i], 0xFF, m_page_sz_bytes);
    }

    const u32 headerBlock = m_image_blocks - 2;
    char line[260];
    if (m_image_blocks < d) {
        std::snprintf(
            line, sizeof line,
            "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please "
            "note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work "
            "properly!\n",
            static_cast<int>(m_image_blocks), static_cast<int>(d), static_cast<int>(headerBlock));
        m_api_p->EvtLogPost(line);
    }
    // The whole area the header declares is out of the image, not only its top M blocks: the
    // replacements reach down to its lowest block.
    std::snprintf(line, sizeof line,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved "
                  "area!\n",
                  static_cast<int>(d - m_ReservedAreaBlocks), static_cast<int>(d - 1));
    m_api_p->EvtLogPost(line);
    for (u32 f = d; f-- > d - m_ReservedAreaBlocks;)
        if (f < m_image_blocks && f != headerBlock) m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, f, false);
    m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, headerBlock, true);
    m_api_p->BlockFlagCommit();
    m_api_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void BBMgrDatalight_v33::NewImageDataNotify() {}

u32 BBMgrDatalight_v33::NumBlocksProgGet() { return m_image_blocks; }

u32 BBMgrDatalight_v33::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgrDatalight_v33::PastBadBlocks(u32 i, u32& blk) const {
    const BadBlkTable* list = m_bad_blk_table_p[i];
    bool lowered = false;
    for (bool pass = true; pass;) {
        pass = false;
        for (u32 e = 0; e < m_bad_blk_listed[i]; ++e)
            if (list[e].badBlk == blk) {
                --blk;
                pass = lowered = true;
            }
    }
    return lowered;
}

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
    for (bool& m : m_mapped) m = false;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 d = m_dev_blocks;
    const u32 m = m_blk_bad_max;
    const u16 live = ActiveDUTMaskGet();
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(live & (1u << i))) continue;
        BadBlkTable* list = m_bad_blk_table_p[i];
        const u32 listed = m_bad_blk_listed[i];
        char line[64];
        u32 next = d - 1;
        u32 header = 0;
        const char* failure = nullptr;
        if (PastBadBlocks(i, next) && next <= d - m) {
            failure = "FAILED to found m_HeaderPhyBlockNext at dut%d";
        } else {
            header = next - 1;
            if (PastBadBlocks(i, header) && header < d - m) failure = "FAILED to found m_HeaderPhyBlock at dut%d";
        }
        if (failure) {
            std::snprintf(line, sizeof line, failure, static_cast<int>(i));
            m_api_p->EvtLogPost(line);
            // With no socket left the job ends here.
            if (m_api_p->SktFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) return true;
            continue;
        }
        m_HeaderPhyBlockNext[i] = next;
        m_HeaderPhyBlock[i] = header;
        // The lowest bad image block takes the highest good block below the two headers, the
        // next one the next; bad blocks of the area stand for themselves.
        u32 c = d;
        for (u32 e = 0; e < listed; ++e) {
            if (InReserve(list[e].badBlk)) {
                list[e].replaceBlk = list[e].badBlk;
                continue;
            }
            --c;
            for (u32 before = kNoBlock; before != c;) {
                before = c;
                if (c == next) --c;
                if (c == header) --c;
                for (u32 k = listed; k-- > 0;)
                    if (list[k].badBlk == c) --c;
            }
            list[e].replaceBlk = c;
        }
        m_mapped[i] = true;
    }
    return BMPBufferGenerate();
}

bool BBMgrDatalight_v33::BMPBufferGenerate() {
    const u32 d = m_dev_blocks;
    const u32 r = m_ReservedAreaBlocks;
    u32 shift = 1;
    while ((1u << shift) < m_mainarea_sz_bytes) ++shift;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_mapped[i]) continue;
        u8* h = m_header_buf_p[i];
        if (!h) m_api_p->ErrorThrow(ERR_ALGO_JOB, 217, kFile, kNoMemory);
        std::memset(h, 0xFF, m_header_bytes);
        std::memcpy(h, kSignature, sizeof kSignature);
        Le32Store(h + 8, m_serial_number);
        Le32Store(h + 12, 12);
        Le16Store(h + 16, static_cast<u16>(m_pages_per_blk));
        h[18] = static_cast<u8>(shift);
        h[19] = 0;
        Le16Store(h + 20, static_cast<u16>(r));
        Le16Store(h + 22, 0);
        Le32Store(h + 24, d - r);
        Le32Store(h + 28, r);
        Le32Store(h + 32, 1);
        Le32Store(h + 36, m_HeaderPhyBlockNext[i] & 0xFFFFFF);
        Le32Store(h + 40, 0);
        Le32Store(h + kCrcAt, 0);
        // Entry k describes block D - k.
        auto entry = [&](u32 blk, u32 value) { Le32Store(h + kCrcAt + 4 * (d - blk), value); };
        const BadBlkTable* list = m_bad_blk_table_p[i];
        for (u32 e = 0; e < m_bad_blk_listed[i]; ++e) entry(list[e].replaceBlk, list[e].badBlk & kBlockNumberMask);
        entry(m_HeaderPhyBlock[i], kHeaderBlockFlag + (m_HeaderPhyBlock[i] & kBlockNumberMask));
        entry(m_HeaderPhyBlockNext[i], kHeaderBlockFlag + (m_HeaderPhyBlockNext[i] & kBlockNumberMask));
        Le32Store(h + kCrcAt, Crc32Ieee(h, m_header_bytes));
        BBMgr_SwapEndian(h, m_header_bytes, nullptr, 0);
    }
    return false;
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    const bool header = logBlk == m_image_blocks - 2;
    if (header)
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                  static_cast<int>(m_HeaderPhyBlock[0]), static_cast<int>(m_HeaderPhyBlock[1]),
                  static_cast<int>(m_HeaderPhyBlock[2]), static_cast<int>(m_HeaderPhyBlock[3]));
    for (u32 i = 0; i < kSockets; ++i) {
        // Blocks of the area other than the header's are not the image's.
        if (!m_mapped[i] || (!header && InReserve(logBlk))) {
            phys[i] = kNoBlock;
            continue;
        }
        phys[i] = header ? m_HeaderPhyBlock[i] : logBlk;
        if (header) continue;
        for (u32 e = 0; e < m_bad_blk_listed[i]; ++e)
            if (m_bad_blk_table_p[i][e].badBlk == logBlk) {
                phys[i] = m_bad_blk_table_p[i][e].replaceBlk;
                break;
            }
    }
}

bool BBMgrDatalight_v33::HeaderPage(u32 blk, u32 page) const {
    return blk == m_image_blocks - 2 && page <= m_header_bytes / m_mainarea_sz_bytes;
}

void BBMgrDatalight_v33::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (!HeaderPage(blk, page)) return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!m_mapped[i]) {
            data[i] = nullptr;
            continue;
        }
        std::memcpy(m_page_buf_p[i], image, m_page_sz_bytes);
        std::memcpy(m_page_buf_p[i], m_header_buf_p[i] + page * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
        data[i] = m_page_buf_p[i];
    }
}
