// The NAND device algorithm: the object the module builds at start-up and the host drives.
#pragma once
#include <memory>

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

    // ---- Additions of each concern (helpers, state) go below its own marker ----
    // [initialisation]
    // [access]
    // [power]
    // [scan]
    // [erase]
    // [program]
    // [program-block]
    // [marking]
    // [verify]
    // [read]
    // [blank-check]
    // [otp]

    // Read-only views for the host side and tests.
    u8 BadBlkmarkOffsetGet() const { return m_BadBlkmarkOffset; }
    u16 DefaultCompMaskGet() const { return m_DefaultCompMask; }
    bool LegacyAdapterGet() const { return m_bLegacyAdapter; }
    u32 PageBytesGet() const { return m_PageBytes; }
    u32 PageWordsGet() const { return m_PageWords; }
    u32 StoredAlgoTypeWord() const { return m_algoType; }

protected:
    void CtorInit();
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
