// The NAND device algorithm: the object the module builds at start-up and the host drives.
#pragma once
#include <memory>
#include <vector>

#include "BBMarkStyle.h"
#include "FlashAlg.h"
#include "bbm/BadBlockMgr.h"
#include "platform/NANDAPI.h"

class StdNand : public FlashAlg64 {
public:
    // Obsolete form: geometry without pins; only legacy adapters have fixed pins.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params, bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, u32 dieAvailStart,
            u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
            u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize,
            bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
            u32 devAvailSize, bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 dieAvailStart, u64 dieImageStart,
            u64 dieAvailEnd, u64 dieImageEnd, u64 devAvailSize, bool use8BitMarks);
    ~StdNand() override;

    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params,
                              bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                              u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                              u32 devAvailSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                              u32 dieImageEnd, u32 devAvailSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieImageStart,
                              u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                              u64 dieAvailStart, u64 dieImageStart, u64 dieAvailEnd, u64 dieImageEnd,
                              u64 devAvailSize, bool use8BitMarks);

    ALGO_TYPE_E AlgoTypeGet() override;

    // ---- Host-facing operations ----
    void Initialize() override;                       // initialisation
    void PowerUp() override;                          // power
    void PowerDown() override;                        // power
    int IDCheck() override;                           // erase
    int Erase() override;                             // erase
    int Protect() override;                           // erase
    int BlankCheck() override;                        // blank check
    int Program(ImagePageInfo& info) override;        // program
    int Verify(ImagePageInfo& info) override;         // verify
    int Read(ImagePageInfo& info) override;           // read
    int VerifySecProt() override;                     // erase
    int ReadSecProt() override;                       // erase
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    // ---- The algorithm's own operations, in their fixed order ----
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual int Program_Std(ImagePageInfo& info);
    virtual int Verify_Std(ImagePageInfo& info);
    virtual int BlankCheck_Std();
    virtual int Program_SM(ImagePageInfo& info);
    virtual int Verify_SM(ImagePageInfo& info);
    virtual int BlankCheck_SM();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(u32 lblk, u32* dieBlk, u32 page);
    virtual int EraseBlock(u32 lblk, u32* dieBlk, u32* phys);
    virtual int ProgramBlock_Std(ImagePageInfo& info, u32 lblk, u32* dieBlk);
    virtual int ProgramBlock_SM(ImagePageInfo& info, u32 lblk, u32* dieBlk);
    virtual int VerifyBlock_Std(ImagePageInfo& info, u32 lblk, u32* dieBlk);
    virtual int VerifyBlock_SM(ImagePageInfo& info, u32 lblk, u32* dieBlk);
    virtual int PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& info);
    virtual int VerifyOTP(ImagePageInfo& info);
    virtual int ReadOTP(ImagePageInfo& info);
    virtual int BlockNumTranslate(u32 lblk, u32* phys, u32* dieBlk, u32* dieIdx);
    virtual u8 MisCompare(AlgorithmTypes::DEV_OP_E op, u8 failMask, u32 addr, u16 data);
    virtual bool CheckDieExist(u32 die, u32* dieIdx);
    virtual bool SwitchToDie(u32 die, u32* dieIdx);
    virtual int GetBBMarkPages(int blk);
    virtual int GetRealBBMarkPage(int blk, int i);

    // ---- Initialisation ----
    void InitAPIParams(NAND_API_PARMS* p);

    // ---- Device access primitives ----
    int BlkAddSet(u8 cmd, bool busyAfter, u32 lblk, u32* dieBlk, u32 page, u32 timeout, bool rowOnly);
    int BlkAddSet(u8 cmd, bool busyAfter, u32 lblk, u32 page, u32 timeout, bool rowOnly);
    u32 DeviceAddrCompute(u32 blk, u32 page);
    void GenerateDevAddr(u32* dieBlk, u32 page, u32* out);
    int BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, int addr, bool report);
    int ResetDie();
    int ResetDevice();
    bool SetDutsState(u32 mask);
    void DisableAllDutsExcept(int keep, bool* disabled);
    void EnableDutsExcept(int keep, bool* disabled);
    u8 GetSocketEnumFromWord(u16 n);
    void GetDutsValue(u16* out);
    void _FLUSH_CACHE(u32 addr, u32 len);
    int PageProgramDut(int socket, u32 blk, u32* dieBlk, int page, u8* data, u32 words);
    void PageProgramGang(u8* data, u32 words);

    // ---- Power-up and power-down ----
    bool IDCheckLoop(int count);

    // ---- Bad-block scan ----
    int BadBlockMemUpdate(u8* info);
    // The table walks the words from the mark column; it is read no further than the spare
    // area goes.
    u16 SpecialBBmarkCompare(u16* table);
    bool IsBlockBad(u32 socket, u32 blk);
    void AddNewBadBlocksToTable(u8* info);

    // ---- Erase ----
    int EraseFullDevice();
    int EraseUsingBBM();

    // ---- Block programming ----
    int CheckBlockFreePages(ImagePageInfo& info, u32 blk);
    int SkipPageAsFree(u32 blk, u32 page);
    int CheckPageFree(u8* data, u32 blk, u32 page, u16 words);
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, const u8** data);
    void CheckImageBadBlkmark(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 blk, u32 page, u16* pattern);
    void PageProgramSet(u8** data, u32 words);

    // ---- Bad-block marking at program time ----
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    void SetBadBlockMarks();

    // ---- Verify ----
    int PageVerifyGang(u32 blk, u32 page, u8* data, u32 words);
    int PageVerifySet(u32 blk, u32 page, u8** data, u32 words);
    u16 ProcessVerifyBitFail(u32 blk, u32 page, u16 result);
    u8 QueryExpOnChipECCState(int blk);

    // ---- Helpers and state of each concern ----
    // [initialisation]
    // Entries of m_pPreProgFlags: a scheme whose pre-programmed count grows later must not
    // index past them.
    u32 m_PreProgFlagCount = 0;
    // The built-in mark pattern of 16-bit small-page devices (SPECIAL_BBMARK_E codes, one per
    // spare word, ended by BBMARK_END). Module-wide: "BB: mark position" and "BB: mark mask"
    // rewrite it for every later user.
    static constexpr u32 kSmallPageMarkEntries = 33;
    static u16 default_BBmark_16bitsmallpage[kSmallPageMarkEntries];
    // Loads the sequencer (when the FPGA has one) and sets the pins up: at Initialize and at
    // every power-up.
    void NandInterfaceSetUp();
protected:
    // The one-die table built when the device record gives none; m_die_info_p then points here.
    std::unique_ptr<NandDieInfo[]> m_DefaultDieInfo;
public:
    // [access]
    // What BlockNumTranslate gives a socket on which the scheme has no physical block for the
    // block (0xFFFFFFFF, or a block past the device end): that socket is left out of the block
    // (CheckDieExist/SwitchToDie set it aside, BlkAddSet never addresses it).
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;
    static constexpr u32 kNoDie = 0xFFFFFFFFu;
    // Dies of the device (algFlags bits 8-11, plus one).
    u32 DieNumberGet() const;
    // Address cycles of m_AleStyle (3 to 5); 0 for a style above 7, which sends no address.
    u32 AddrCyclesGet() const;
    // The address cycles of a page, one per-socket cycle each: column col in the column cycles
    // (left out with rowOnly), then each socket's row dieBlk[s] * pages + page, least
    // significant byte first. A socket with kNoBlock gets zeros. Nothing for a style above 7.
    void AddrCyclesSend(const u32* dieBlk, u32 page, u32 col, bool rowOnly);
protected:
    void CommandCycle(u8 cmd);
    void CePulse();
    // MisCompare let an operation go on although the host answered that no socket is left,
    // because sockets were set aside; the next reporting busy wait settles it once they are back.
    bool m_bNoSocketLeftPending = false;
    // Waits like BusyWait, with `spin` rounds between polls (the erase's pace).
    int ReadyWait(int polls, u32 spin, AlgorithmTypes::DEV_OP_E op, int addr, bool report);
    // One status read that compares FAIL: takes a program or erase result off the devices
    // where the caller reports no failure of its own (a device keeps a result nobody read
    // past the next command); the sockets whose operation failed.
    u8 ResultTake();
    // The sockets SwitchToDie(die, dieIdx) keeps on the bus.
    u32 DieSockets(u32 die, const u32* dieIdx) const;
public:
    // [power]
    // Adapters other than the exempt one hold pin 179 low around power-up.
    bool Pin179RuleApplies() const;
    // The scheme's device-set calls: new devices, every bad block in ascending order (with its
    // socket mask), the array itself when reportBack, the listing and the limit check.
    void BadBlocksToScheme(bool reportBack);
    // The read-ID command (twice where the device table asks for it).
    void IdCommandSend();
    // Maker byte, then device byte only when every socket gave the right maker byte: the
    // mismatching sockets, with the ID byte they were compared against.
    u8 IdBytesCompare(u16* expected);
    // One event-log line: prefix, then "n, " for each host socket n of the mask.
    void SocketListPost(const char* prefix, u8 sockets);
    // [scan]
    // The comparator: expected value, ignore mask (set bits are not compared), one flag read
    // (a read cycle on every enabled socket; bit i = socket i differed).
    void CmpDataSet(u16 value);
    void CmpMaskSet(u16 ignore);
    u16 CmpMaskGet();
    u16 FlagRead();
    void CommonAddrCycle(u8 a);
    // Sockets the host reports active, bit i = socket index i.
    u16 HostActiveSockets();
    // The ID check before a block is scanned; 1 when no socket is left.
    int ScanIdCheck(u32 blk);
    // Page read of the page-check and table scans; 1 when it failed.
    int StylePageRead(u32 blk, u32* dieBlk, u32 page, bool table);
    u16* ScanWordsAlloc(const char* failText);
    void TableScan();
    void PageCheckScan(u32& findings);
    // The mark area of one mark page on every enabled socket; flags = the sockets that show a mark.
    int MarkPageRead(u32 blk, const u32* dieBlk, u32 page, u8 markOffset, int byteOrder, u8* flags);
    // "Fill00 to Initial BB": zeros into the mark pages of a bad block, on the sockets where it is bad.
    void MarkPagesZeroFill(u32 blk, u32* dieBlk, u8 bad);
    int DefaultScan(u8* info, u8 markOffset, int byteOrder, u32& findings);
    // SpecialBBmarkCompare over at most `words` words: those the page holds from the column.
    u16 MarkTableCompare(const u16* table, u32 words);
    int ScanEnd(int result);
    // [erase]
    // [program]
    // First block past the window: its end clipped to limit, without wrapping.
    static u32 BlockRangeEnd(const ImagePageInfo& info, u32 limit);
    // Walks the selected blocks of [startBlk, end), asking for an abort before each, and runs
    // routine on every die that holds the block; failCode when a block left no socket.
    typedef int (StdNand::*BlockRoutine)(ImagePageInfo& info, u32 lblk, u32* dieBlk);
    int BlockPass(ImagePageInfo& info, u32 end, u64 hostOffset, BlockRoutine routine, int failCode);
    // The sequencer path is taken unless the device table forces the standard one.
    bool SequencerPathChosen() const;
    // Status of the last page programmed by the processor, polled against "ready, not
    // protected, no FAIL"; the sockets still mismatching after the poll budget (0 = all passed).
    u8 ProgStatusPoll();
    // True while the sequencer path programs: page results then come from the sequencer.
    bool m_bSMProgramActive = false;
    // The page the processor programmed last, while its status is still to be read (the
    // standard path reads it lazily, before the next page). It is read before a socket that
    // programmed it leaves the bus and before a reset: no result is left behind on a socket
    // still in the job, and no reset cuts a program off.
    struct ProgPending {
        bool held = false;
        u32 blk = 0;
        u32 page = 0;
    };
    ProgPending m_ProgPending;
    // Reads it now, reported under the page after it as the lazy check would report it: 0, or
    // 6 when no socket is left.
    int ProgPendingCheck();
    // Before an error ends a sequencer pass: the running transfer is awaited and the bus handed
    // back to the processor, so that the host's power-down can reach the devices.
    void SequencerBusRelease();
    // [program-block]
    // One page as both block routines prepare it.
    struct ProgPage {
        u32 words;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        u8 sockets;  // sockets that get the page (0xF = all)
    };
    // Free-page skip, page data, sockets with data and the image-mark check of one page;
    // false when the page is not programmed at all.
    bool ProgPagePrepare(ImagePageInfo& info, u32 blk, u32 page, ProgPage& pg);
    // Restricts the bus to the page's sockets; returns the set to put back afterwards (0: none
    // was taken away).
    u16 ProgSocketsNarrow(const ProgPage& pg);
    u16 SocketsNarrow(u8 sockets);
    bool IsBBMarkPage(u32 blk, u32 page);
    u16* ImageMarkPatternGet(u32 words);
    void PageDataWrite(const ProgPage& pg);
    void ProgConfirm(u32 blk, u32 page);
    // Status of the page programmed last, reported under (blk, page): from the sequencer or by
    // polling the devices.
    int ProgResultGet(u32 blk, u32 page, bool bySequencer);
    bool FreePageInfoHeld(u32 blk) const;
    bool PageFreeGet(u32 blk, u32 page) const;
    // A new image: no page is known to be free any more, no block scanned.
    void FreePagesReset();
    u32 m_LastScannedBlk = 0;
    // [marking]
    // A page buffer (page bytes incl. spare) from the host, filled with one value.
    u8* PageBufferAlloc(u8 fill);
    // Writes page into the first `pages` pages of every initially bad block, one socket at a time;
    // zeroFill is the zero fill (optional erase first, chip-enable pulse after each page).
    void BadBlocksProgram(u8* page, u32 pages, bool zeroFill);
    // [verify]
    // Sockets a sequencer result names: bits 0-3 failed, bits 4-7 (time-outs) fail theirs too.
    static u8 SmResultSockets(u16 result);
    // First block past the verify window: the scheme's read range limits a verify-read job,
    // its program range any other.
    u32 VerifyRangeEnd(const ImagePageInfo& info);
    // Words and data of one page to verify and the sockets that have data for it; false when
    // none has (or the interleaved verify already covered the page).
    bool VerifyPagePrepare(ImagePageInfo& info, u32 blk, u32 page, ProgPage& pg);
    // Addresses the page and compares it on the enabled sockets: 0, RES_ADDR_TIMEOUT or 11.
    // ecc: the on-chip ECC owns the spare area, which is left out of the compare.
    int PageVerifyAddressed(u32 blk, u32* dieBlk, u32 page, ProgPage& pg, bool ecc);
    // The page of the sequencer transfer started last, kept until its result is collected: the
    // compare of a transfer is judged as the processor's compare of that page would judge it.
    struct SmPage {
        bool pending = false;
        u32 blk = 0;
        u32 page = 0;
        u32 dieBlk[4] = {0, 0, 0, 0};
        bool half = false;     // block-RAM half holding its data
        u32 words = 0;         // words of the transfer
        u32 compared = 0;      // words the processor's compare takes (the main area under on-chip ECC)
        u16 lastWord = 0;      // the last of them, which a failure report carries
        bool spareCompared = false;  // the transfer compared spare words that on-chip ECC owns
    };
    SmPage m_SmPage;
    // Notes the transfer about to start for page `page` from half `half`.
    void SmPageNote(const ProgPage& pg, u32 blk, u32 page, const u32* dieBlk, bool half, bool ecc, u32 transferWords);
    // Judges the sequencer's result for the noted page (bits 0-3 differing or failed sockets,
    // bits 4-7 time-outs) with its bit-error counts: the sockets beyond the allowance are failed
    // with VERIFY under the page's own address. Where a count cannot decide (it saturated at an
    // allowance of 15 or more, or it counted spare words that on-chip ECC owns), the page is
    // compared again by the processor. 0, or 11 when no socket is left.
    int SmCompareJudge(u16 result, u32 counts);
    // The processor's compare of the noted page on `sockets`, against the data the sequencer's
    // block RAM still holds.
    int SmPageRecompare(u8 sockets);
    // ProcessVerifyBitFail against counts read already.
    u16 BitFailJudge(u32 blk, u32 page, u16 result, u32 counts);
    std::vector<u8> m_SmRecompareBuf;
    // Collects the sequencer compare started last, if one is outstanding. 0 or 11 (no socket
    // left).
    int SmVerifyCollect();
    // Set while a sequencer pass of a program-and-verify job verifies only the pages that the
    // interleaved verify did not see: those the processor programmed (one buffer per socket)
    // and those left unprogrammed as free.
    bool m_bVerifyUncoveredOnly = false;
    // [read]
    // Addresses a page for reading on every enabled socket; 1 when a busy wait left no socket.
    // maskIrq keeps external interrupts masked until the read is confirmed.
    int PageReadAddress(u32 blk, u32* dieBlk, u32 page, bool maskIrq);
    // [blank-check]
    // A host allocation given back when it goes out of scope, also when a host error unwinds
    // the call that made it.
    class HostBuffer {
    public:
        HostBuffer(FlashProgAPI* api, u8* p) : m_api(api), m_p(p) {}
        ~HostBuffer() { Release(); }
        HostBuffer(const HostBuffer&) = delete;
        HostBuffer& operator=(const HostBuffer&) = delete;
        u8* Get() const { return m_p; }
        void Release() {
            if (m_p) m_api->MemFree(m_p);
            m_p = nullptr;
        }

    private:
        FlashProgAPI* m_api;
        u8* m_p;
    };
    // The algorithm's own one-block window on a new host buffer of `bytes` (its last byte ends
    // the window); 553 "No Enough Memory!" under `line` when the host has none.
    u8* OwnWindowOpen(ImagePageInfo& win, u32 bytes, u16 line);
    // Places the window at image block blk.
    void OwnWindowAt(ImagePageInfo& win, u32 blk);
    // Disturbed blank check: narrows the bus to the sockets the scheme has page 0 data for;
    // false when the block is not checked at all. restore: the set to put back (0: none taken).
    bool DisturbedSocketsNarrow(const ImagePageInfo& win, u32 blk, u16& restore);
    // One selected block on the current die; win.buf_p is set for a disturbed check. 0 or 3.
    int BlankBlock_Std(ImagePageInfo& win, u32 lblk, u32* dieBlk);
    int BlankBlock_SM(ImagePageInfo& win, u32 lblk, u32* dieBlk);
    // [otp]
    enum OtpOp_E { OTP_OP_READ, OTP_OP_VERIFY, OTP_OP_PROGRAM, OTP_OP_BLANK };
    // The entry sequence over every entry the operation takes; 0 or the operation's failure code.
    int OtpEntriesRun(OtpOp_E op, ImagePageInfo* info);
    bool OtpEntryTaken(OtpOp_E op, const NAND_OTP_Entry& e, const ImagePageInfo* info);
    // The entry's data in the window: the start of its sector's block; words to transfer.
    u8* OtpEntryData(const NAND_OTP_Entry& e, const ImagePageInfo& info, u32 words);
    u32 OtpEntryWords(const NAND_OTP_Entry& e) const;
    // Reset, entry commands, addressing and transfer of one entry on the selected die.
    int OtpEntryAccess(OtpOp_E op, const NAND_OTP_Entry& e, const u32* dieBlk, u8* data, u32 words, bool first);

    // Read-only views for the host side and tests.
    u8 BadBlkmarkOffsetGet() const { return m_BadBlkmarkOffset; }
    u16 DefaultCompMaskGet() const { return m_DefaultCompMask; }
    bool LegacyAdapterGet() const { return m_bLegacyAdapter; }
    u32 PageBytesGet() const { return m_PageBytes; }
    u32 PageWordsGet() const { return m_PageWords; }
    u32 StoredAlgoTypeWord() const { return m_algoType; }

protected:
    void CtorInit();
    // The member set-up shared by the constructors that take pins.
    void SetUp(const StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies, u64 dieAvailStart,
               u64 dieImageStart, u64 dieAvailEnd, u64 dieImageEnd, u64 devAvailSize);
    void SetFromParamsPins(const StdNandParamsPins* params);
    void CheckSEPinRule();

    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;
    u32 m_AleStyle = 0;
    u32 m_DevBlocks = 0;
    u32 m_ImageBlocks = 0;
    u32 m_BlkBadMax = 0;
    u64 m_DieAvailStart = 0;
    u64 m_DieImageStart = 0;
    u64 m_DevAvailSize = 0;
    u64 m_DieAvailEnd = 0;
    u64 m_DieImageEnd = 0;
    u64 m_HostBlkOffset = 0;
    NAND_OTP_Info* m_otp_info_p = nullptr;
    u32 m_PagesPerBlock = 0;
    u32 m_MainWords = 0;
    u32 m_SpareWords = 0;
    u32 m_PageWords = 0;
    u32 m_PageBytes = 0;
    u32 m_read_timeout = 0;
    u32 m_reset_timeout = 0;
    u32 m_WaitStates = 0;
    u32 m_ErrorBitsAllowed = 0;
    PIN_NAME_E m_pinCE = PIN_NONE;
    PIN_NAME_E m_pinWE = PIN_NONE;
    PIN_NAME_E m_pinOE = PIN_NONE;
    PIN_NAME_E m_pinALE = PIN_NONE;
    PIN_NAME_E m_pinCLE = PIN_NONE;
    PIN_NAME_E m_pinSE = PIN_NONE;
    const char* m_BBTypeSFName_p = nullptr;
    u16 m_DefaultCompMask = 0;
    u16 m_ReadyBitMask = 0;
    u8 m_DataWidth = 0;
    u8 m_BadBlkmarkOffset = 0;
    u16 m_BBMarkCompMask = 0;
    u8 m_VerifyStep = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bLegacyAdapter = false;
    bool m_bCheckBBMarkInDataFile = false;
    bool m_bBBMgrReady = false;
    bool m_bVerifyAfterProg = false;
    bool m_bResetBeforeProgram = false;
    bool m_bResetBeforeRead = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bReadDone = false;
    bool m_bImageMarkChecked = false;
    u8* m_PrimaryBadBlockInfo_p = nullptr;
    u8* m_SecondaryBadBlockInfo_p = nullptr;
    u32 m_DutInReg_p[4]{};
    int m_MarkBadResult = 0;
    // OS-heap arrays of four; owned, so a constructor that reports an error leaks nothing.
    std::unique_ptr<int[]> m_NewBadCount_p;
    std::unique_ptr<u32*[]> m_NewBadList_p;
    u8* m_MarkPage_p = nullptr;
    int m_MarkPages = 0;
    u8* m_PowerUpBBInfo_p = nullptr;
    u32 m_DisabledDutMask = 0;
    NandDieInfo* m_die_info_p = nullptr;
    u8 m_FirstCallFlags = 0;
    u32 m_BBHandlingType = 0;
    bool m_bFill00InitialBB = false;
    u8* m_pPageFreeStatus = nullptr;
    u16* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    u32 m_uSdelayBusyPoll = 0;
    BB_MARK_STYLE_E m_BBMarkStyle = BBMARK_DEFAULT;
    u32 m_BBDetectionLevel = 0;
    u8* m_pPreProgFlags = nullptr;
    bool m_bSafetyIDCheckOff = false;
};
