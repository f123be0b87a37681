// The bad-block scheme interface. The NAND algorithm drives whichever scheme the operator chose
// through these operations; every scheme derives from BadBlockMgr, directly or through
// BBMgr_Skip / BBMgr_Qualcomm (bbm/schemes/skip).
//
// The order of the virtual operations is part of the interface: every scheme's table of
// operations follows it, and a class that adds operations of its own declares them after its
// destructor.
//
// A scheme file registers itself with BB_SCHEME_REGISTRATION (below) and gives its class a
// static Construct(BB_SCHEME_PARAMS*) that builds the object with SchemeBuild<Class>(p).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <vector>

#include "BBMarkStyle.h"
#include "ImagePageInfo.h"
#include "ProgAPI.h"
#include "basetypes.h"

// One code per spare-area bus word of a special bad-block-mark table: which word (or which of
// its bytes) carries the factory mark and how the marked words combine. The table ends with
// BBMARK_END.
enum SPECIAL_BBMARK_E : u16 {
    BBMARK_NONE = 0,
    BBMARK_WORD_AND = 1,
    BBMARK_WORD_OR = 2,
    BBMARK_LOW_AND = 3,
    BBMARK_LOW_OR = 4,
    BBMARK_HIGH_AND = 5,
    BBMARK_HIGH_OR = 6,
    BBMARK_END = 15,
};

// The forms of the configurable mark-table builder (SpecialBBmarkTableGenerate).
enum SPECIAL_BBMARK_FORM_E {
    // Entry 0 marked (and entry 5 on small-page geometries); the extra entry at "Bad Block Marker
    // Offset" when "Special BB Mark Valid" is set; "Bad Block Mark Masks" on a 16-bit bus.
    BBMARK_FORM_STANDARD,
    // As standard, but an 8-bit bus marks entry 5 alone on a 512-word main area, else entry 0.
    BBMARK_FORM_ONE_OF_8BIT,
    // As standard, but "Bad Block Mark Masks" is not read.
    BBMARK_FORM_NO_MASKS,
    // Entries 0 and 5 always, the extra entry always at the mandatory "Bad Block Marker Offset",
    // the end at entry 31; masks select the compared byte on a 16-bit bus.
    BBMARK_FORM_SKIP_BBMARK,
};

// One marked entry of a fixed-form mark table.
struct SPECIAL_BBMARK_POS {
    u32 entry;
    u16 code;
};

// Bus-width error text of the standard form and of most fixed forms.
extern const char kBBMarkWidthText[];

class BadBlockMgr {
public:
    // The record every scheme is built from; the NAND algorithm fills it.
    struct BB_SCHEME_PARAMS {
        u32 devBlocks;          // blocks of one device (all dies)
        u32 imageBlocks;        // blocks covered by the user data image
        u32 pagesPerBlock;
        u32 blkBadMax;          // largest number of bad blocks a device may have
        u32 mainWords;          // main-area bus words per page
        u32 spareWords;         // spare-area bus words per page
        FlashProgAPI* api_p;
        u8 dataWidth;           // bus width in bits, 8 or 16
        u32 dieAvailStart;      // bytes; these five are read only by UserDataSizeCheck
        u32 dieImageStart;
        u32 dieAvailEnd;
        u32 dieImageEnd;
        u32 devAvailSize;       // 0 = not given
    };

    // One entry of a socket's bad-block list.
    struct BadBlkTable {
        u32 badBlk;
        u32 replaceBlk;  // used by remapping schemes; the base never sets it
    };

    // How PageDataGet hands out page data.
    enum DATA_MODE_E {
        DATA_MODE_IMAGE = 0,       // data[0] serves every socket; null = not written anywhere
        DATA_MODE_PER_SOCKET = 1,  // data[i] for socket index i; null = not written there
    };

    // The questions a scheme file's query function answers.
    enum BB_SUPPORT_QUERY_E {
        BB_SCHEME_NAME = 0,  // const char* display name
        BB_UNIQUE_ID = 1,    // u32 ID, carried in the pointer-sized answer
        BB_FILE_NAME = 2,    // const char* source-file name
        BB_SCHEME_CTR = 3,   // BBSchemeCtr factory
    };

    // Where operator new places a scheme: the platform's aligned object buffer.
    enum ALIGNED_BUF_E { PHAPI_ALIGNED_BUF = 1 };

    typedef bool (*BBSchemeQuery)(BB_SUPPORT_QUERY_E q, void** out);
    typedef BadBlockMgr* (*BBSchemeCtr)(BB_SCHEME_PARAMS* p);

    // A registered scheme as the front end lists it.
    struct BB_SCHEME_INFO {
        u32 id;
        const char* name;
        const char* fileName;
    };

    static constexpr u32 kMaxSchemes = 256;
    static constexpr u32 kSockets = 4;

    BadBlockMgr(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- The operations, in their fixed order -------------------------------------------------
    // Reads the required-good area, reports "Spare area", builds the four lists. Overrides call it.
    virtual void Initialize();
    // phys[] comes preset to logBlk; sets the physical block per socket index.
    virtual void BlockNumTranslate(u32 logBlk, u32 phys[4]) = 0;
    virtual u32 NumBlocksProgGet() = 0;
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 blk, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 blk, u32 page);
    virtual void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win);
    virtual void PageDataGetRead(u32 blk, u32 page, u8*& buf, ImagePageInfo& win);
    virtual int ReportBadBlock(u16 socketMask, u32 blk);
    virtual int ReportBackBadBlock(u8* bbInfo);
    virtual void NewDevicesNotify();
    // True only when a socket failure was answered with "no socket left".
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    virtual u32 GetBadBlockMarkOffset();
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int counts[4], u32* lists[4], u8* markPage, int* markPages);
    virtual void CleanUpGetBlocksToMarkBad(int* counts, u32** lists);
    virtual bool FillBadBlocksWithZeros();
    virtual bool EraseBadBlockBeforeFillWithZeros();
    // Never true while the scheme holds no table.
    virtual bool HasSpecialBBmark();
    virtual u16* GetSpecialBBmark();
    virtual u32 GetNumBlocksPreProg();
    virtual u32 GetPreProgBlock(u32 i, u32 phys[4]);
    // The skip over the socket's listed bad blocks, counted from fromBlk. A result past the device
    // is 0xFFFFFFFF: the block is left out on that socket. Where that can happen to a block the
    // job programs, the scheme fails the socket beforehand (UnplacedSocketsFail).
    virtual void BlockNumTranslate_Skip(u32 logBlk, u32 phys[4], u32 fromBlk);
    virtual void BBMgr_SwapEndian(u8* src, u32 n, u8* dst, u8 bits);
    virtual bool BBMDisturbBlankCheck();
    virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 n, u8 bits);
    virtual int BB_QueryStyle();
    virtual int BB_InitialHandleBBMark();
    virtual int BB_MarkQueryPage(int i, int blk, int& page, u16* data, u16* mask);
    virtual u16 BB_MarkAnalyzePageResult(int i, int blk, u16* result);
    virtual int BB_MarkGetNumPages(int blk);
    virtual int BB_TableQueryPage(int i, int& blk, int& page);
    virtual int BB_TableAnalyzeResult(int i, u16* bufs[4]);
    virtual int BB_TableGetNumPages();
    virtual int BB_GetBadBlockInfo(u8* bbInfo);
    virtual int GetPIValue(u32* value, u32 id);
    virtual u8 QueryExpOnChipECCState(int blk);
    virtual ~BadBlockMgr();

    // ---- Services -----------------------------------------------------------------------------
    // Destroys the scheme and gives its aligned-buffer block back (the most recent one).
    void DeleteObj();
    // A mandatory special feature; absent: 553 "Missing parameter: <name>" at the caller's site.
    void SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    // Socket index + 1 (1..4) to the socket number shown in messages (4..1).
    static u32 SocketNumChange(u32 n) { return 5 - n; }
    // Image size (host parameter 18) against what the scheme's layout can hold; error 41.
    void UserDataSizeCheck(u32 maxBytes);
    // Blocks the host's image holds (host parameter 18, whole blocks or begun); m_image_blocks
    // when the host does not say. The host hands over windows of these blocks only, so a block
    // of a scheme's own past them is never programmed.
    u32 ImageBlocksHeld();
    // Posts a text longer than one event-log line in pieces that end after a comma.
    void MgrLogMsg(const char* text, int bufLen);

    // ---- Registry and factory -----------------------------------------------------------------
    // Called from each scheme file's static initialiser; the new count, or -1 when full.
    static int AddBBScheme(BBSchemeQuery query);
    // Writes the registry to the debug channel; returns the number of entries.
    static int GetAllBBSchemes();
    // Builds the scheme whose ID the special feature keyName (null: "Bad block handling type")
    // holds, in the aligned object buffer, and logs its name.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p, const char* keyName);
    static bool GetBBSchemeCallBack(int id, BBSchemeQuery* out);
    static bool BBSchemeGetName(BBSchemeQuery query, const char** name);
    static bool BBSchemeContruct(BBSchemeQuery query, BB_SCHEME_PARAMS* p, BadBlockMgr** out);
    // Every entry that can name itself, sorted by ID (registration order among equal IDs).
    static std::vector<BB_SCHEME_INFO> RegisteredSchemesGet();
    // The body of every scheme file's query function.
    static bool BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id,
                                    const char* fileName, BBSchemeCtr ctr);

    static void* operator new(std::size_t size, ALIGNED_BUF_E where);
    // Gives the block back when a scheme constructor raises an error.
    static void operator delete(void* p, ALIGNED_BUF_E where);
    // Schemes are released through DeleteObj; a plain delete releases the block the same way.
    static void operator delete(void* p);

    // Builds a scheme of class T from the record, with the given bad-block-mark offset.
    template <class T>
    static BadBlockMgr* SchemeBuild(BB_SCHEME_PARAMS* p, u32 bbMarkOffset = 0) {
        return new (PHAPI_ALIGNED_BUF)
            T(p->devBlocks, p->imageBlocks, p->pagesPerBlock, p->blkBadMax, p->mainWords, p->spareWords,
              p->api_p, p->dataWidth, p->dieAvailStart, p->dieImageStart, p->dieAvailEnd, p->dieImageEnd,
              p->devAvailSize, bbMarkOffset);
    }

    static BBSchemeQuery BBQ_Ptrs[kMaxSchemes];
    static int iNumBBQEntries;

    // Special-feature names that schemes share.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

    // The sockets the algorithm has set aside for the moment (for a block or a page without a
    // place or data on them): they are still in the job, and a translation must keep mapping
    // them, or a socket set aside for one block would stay aside, unprogrammed, for the rest of
    // the window while it passes.
    static void SetAsideSocketsSet(u16 mask) { s_set_aside = mask; }
    static inline u16 s_set_aside = 0;

protected:
    // The sockets in the job, bit i = socket index i: the active ones and those set aside for
    // the moment (failed sockets are clear).
    static u16 ActiveDUTMaskGet();
    // Fails every active socket on which a block the job programs (selected for programming and
    // below NumBlocksProgGet) translates to no block of the device, naming the socket and the
    // first such block, which the bad blocks push past `end` ("the device end", or the end of
    // the region that holds it). For a scheme whose count can reach past what a socket's bad
    // blocks leave; called once its translation is complete (at the end of BadBlocksReadNotify).
    // True when the host answers that no socket is left.
    bool UnplacedSocketsFail(const char* end = "the device end");
    // The bytes at image offset `offset` when the window holds all `bytes` of them, else null.
    static u8* WindowBytesAt(const ImagePageInfo& win, u64 offset, u64 bytes);

    // "Bad Block Marker Offset" = 1 moves the mark to spare word `offset` of a 2048-word main
    // area; on any other main area that setting is refused with the scheme's line and file.
    void LargePageMarkOffsetRead(u32 offset, u16 line, const char* file);

    // ---- Special bad-block-mark tables ----------------------------------------------------------
    // Each builds the table once per scheme object into `table` (null until then) from host
    // memory, and returns whether the scheme holds a table: false when the host had no memory,
    // in which case HasSpecialBBmark must answer false. Errors carry the calling scheme's line
    // and file. Every entry the form does not mark is BBMARK_NONE, the last is BBMARK_END.
    bool SpecialBBmarkTableGenerate(u16*& table, u32 entries, SPECIAL_BBMARK_FORM_E form,
                                    const char* widthText, u16 line, const char* file);
    // The coding step alone, for a table of `entries` entries that the scheme already holds and
    // has filled itself: the same settings, checks and codes as the builder, written over what
    // the table holds at the coded entries only. Nothing happens for a null table.
    void SpecialBBmarkTableCode(u16* table, u32 entries, SPECIAL_BBMARK_FORM_E form, const char* widthText,
                                u16 line, const char* file);
    // Fixed positions per bus width, the end marker at endEntry.
    bool SpecialBBmarkTableFixed(u16*& table, u32 entries, const SPECIAL_BBMARK_POS* marks8, u32 count8,
                                 const SPECIAL_BBMARK_POS* marks16, u32 count16, u32 endEntry,
                                 const char* widthText, u16 line, const char* file);

    u32 m_dev_blocks;
    u32 m_image_blocks;
    u32 m_die_avail_start;
    u32 m_die_image_start;
    u32 m_dev_avail_size;
    u32 m_die_avail_end;
    u32 m_die_image_end;
    u32 m_pages_per_blk;
    u32 m_page_size;           // main-area words per page
    u32 m_mainarea_sz_words;
    u32 m_spare_size;          // spare-area words per page
    u32 m_page_sz_words;
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_bytes;
    u32 m_page_sz_bytes;       // the image stride of one page
    u32 m_dev_word_size;       // bytes per bus word
    u32 m_data_width;          // bits
    u32 m_prog_spare;
    u32 m_blk_bad_max;         // each list holds m_blk_bad_max + 1 entries
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    bool m_initialized;
    FlashProgAPI* m_api_p;
    BadBlkTable* m_bad_blk_table_p[4];
    u32 m_bad_blk_listed[4];
    u32 m_bad_blk_found[4];
    u32 m_bb_mark_offset;
    u32 m_post_info_count;

    // Translated block of socket i: the (logBlk - fromBlk + 1)-th good block from fromBlk, in
    // 64 bits so that no sum wraps. Past the device it is only a number: callers decide.
    u64 SkipWalk(u32 i, u32 logBlk, u32 fromBlk) const;

private:
    // Empties the four lists and their counts.
    void ListsEmpty();
    // Takes a table from the host, every entry BBMARK_NONE but the last, BBMARK_END; false when the
    // host had no memory.
    bool MarkTableStart(u16*& table, u32 entries);
    // The settings of a configurable form, read and checked before any table is touched.
    struct BBMARK_SETTINGS {
        u32 valid, offset, masks;
    };
    BBMARK_SETTINGS MarkSettingsGet(u32 entries, SPECIAL_BBMARK_FORM_E form, const char* widthText, u16 line,
                                    const char* file);
    void MarkTableCode(u16* table, SPECIAL_BBMARK_FORM_E form, const BBMARK_SETTINGS& s);
};

// Ends the job with ERR_ALGO_JOB (553) and the formatted text, at the caller's line and file:
// how a scheme refuses a setting or an image field it names.
void JobRefuseV(FlashProgAPI* api, u16 line, const char* file, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

// Registers a scheme file: the display name, unique ID, source-file name and factory that the
// file's query function answers. Used once per scheme file, at namespace scope.
#define BB_SCHEME_REGISTRATION(name, id, fileName, factory)                                             \
    namespace {                                                                                         \
    const char* const _BBSchemeName = name;                                                             \
    const u32 _BBUniqueID = id;                                                                         \
    const char* const _BBFileName = fileName;                                                           \
    const BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = factory;                                            \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {                                 \
        return BadBlockMgr::BBSchemeQueryAnswer(q, out, _BBSchemeName, _BBUniqueID, _BBFileName,        \
                                                _fpBBSchemeCtr);                                        \
    }                                                                                                   \
    int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);                                             \
    }
