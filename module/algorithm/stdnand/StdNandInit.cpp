// Initialisation: the special features, the NAND hardware interface, the bad-block scheme and
// the per-job allocations, in the order the host relies on.
#include <cstdio>
#include <cstring>

#include "algorithm/stdnand/StdNand.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
// Turns the host's special features and the device description into the member state the rest of
// StdNand works from. StdNand::Initialize goes through it in a fixed order: bad-block arrays, base
// class, NAND hardware interface, mark settings, then the bad-block scheme, which later steps
// query. A setting that cannot be honoured goes to ErrorThrow with one of the line constants
// below. The variable v receives one setting after another and is used only once SFValueGet has
// reported a value. Buffers kept in members are reused by a repeated call, except the pre-program
// flags, which are freed and sized anew.
const char kFile[] = "..\\StdNand";
// Lines under which Initialize reports; fixed so that a report names the same place in every build.
constexpr u16 kLineNoHost = 1190;
constexpr u16 kLineNoPrimary = 1203;
constexpr u16 kLineNoSecondary = 1210;
constexpr u16 kLineNoNandApi = 1221;
constexpr u16 kLineNandApiInit = 1225;
constexpr u16 kLineAleStyle = 1134;
constexpr u16 kLineInitFailed = 1336;
constexpr u16 kLineErrorBits = 1356;
constexpr u16 kLineFill00 = 1383;
constexpr u16 kLineVerifyAfterProg = 1412;
constexpr u16 kLineVerifyLevel = 1431;
constexpr u16 kLineNoMarkPage = 1438;
constexpr u16 kLineNoPageFree = 1455;
constexpr u16 kLineNoLastFree = 1462;
constexpr u16 kLineMarkStyle = 1491;
constexpr u16 kLineNoDieInfo = 1499;
constexpr u16 kLineNoPreProgFlags = 1529;
// Range checks of the mark settings, which would otherwise be ignored or cut to 16 bits without
// a word to the operator.
constexpr u16 kLineBlkBadMaxRange = 1161;
constexpr u16 kLineMarkPosRange = 1166;
constexpr u16 kLineMarkMaskRange = 1173;
// "BB: mark position" 0x0FFFFFFF is a value a scheme gives its own meaning; this algorithm
// leaves its mark offset as it is for it.
constexpr u32 kMarkPosSchemeValue = 0x0FFFFFFF;

// The text of the error thrown in Initialize spells out this limit, so the two have to change
// together.
constexpr u32 kErrorBitsMax = 16;
// Bit 6 is the ready bit of the usual NAND status byte; a device description can name another bit.
constexpr u16 kReadyBitDefault = 0x40;
constexpr u32 kBusyPollUnitUs = 50;
// The comparison with this limit is strict: a page of exactly 1024 main words already counts as
// large.
constexpr u32 kSmallPageMainWords = 1024;
constexpr u32 kMarkEntriesCoded = 32;  // entries 0-31 carry codes; entry 32 is the end
// Host parameter fetched at initialisation; its text is not used.
constexpr u32 kParamUnused = PARAM_IMAGE_SIZE_2;

const char kSFBlkBadMax[] = "BB: max allowed";
const char kSFMarkPos[] = "BB: mark position";
const char kSFMarkMask[] = "BB: mark mask";
const char kSFCheckMark[] = "Check BB Marker In DataFile";
const char kSFErrorBits[] = "Error bits allowed in one page";
const char kSFForceOtpBlank[] = "Force OTP Blank Check";
const char kSFBBType[] = "Bad block handling type";
const char kSFFill00[] = "Fill00 to Initial BB";
const char kSFVerifyAfterProg[] = "Verify After Programming";
const char kSFVerifyLevel[] = "Verify Level";
const char kSFSkipFreePages[] = "Skip Free Pages";
const char kSFSkipLastFree[] = "Skip Last Free Space";
const char kSFBBDetection[] = "bad block detection";
const char kSFSafetyIDOff[] = "forcely close safety ID check";

// A host allocation that Initialize cannot go on without.
void* AllocOrThrow(FlashProgAPI* api, u32 bytes, u16 line, const char* text) {
    // Callers fill the returned memory without a test of their own, so this relies on ErrorThrow
    // not coming back for a null result. The line and text name the allocation that failed.
    void* p = api->MemAlloc(bytes);
    if (!p) api->ErrorThrow(ERR_ALGO_JOB, line, kFile, text);
    return p;
}

// "name=value" to the event log, as the settings that change the verify are shown.
void SettingPost(FlashProgAPI* api, const char* name, u32 value) {
    char line[96];
    // The value is printed as signed, so 0xFFFFFFFF shows as -1; snprintf cuts a longer text at
    // the buffer's size.
    std::snprintf(line, sizeof line, "%s=%d", name, static_cast<int>(value));
    api->EvtLogPost(line);
}

// 553 "<name>=<value> out of range (0 to <max>)": a setting this algorithm cannot honour.
void OutOfRange(FlashProgAPI* api, u16 line, const char* name, u32 value, u32 max) {
    // The limit is inclusive, which is why callers holding a count pass the count minus one.
    char text[96];
    std::snprintf(text, sizeof text, "%s=%u out of range (0 to %u)", name, static_cast<unsigned>(value), static_cast<unsigned>(max));
    api->ErrorThrow(ERR_ALGO_JOB, line, kFile, text);
}

// For settings that take listed values instead of a range. The text leaves the value out because
// the callers have already logged it through SettingPost.
void UnexpectedSetting(FlashProgAPI* api, u16 line, const char* name) {
    char text[96];
    std::snprintf(text, sizeof text, "Unexpected setting for %s", name);
    api->ErrorThrow(ERR_ALGO_JOB, line, kFile, text);
}

// The OR and AND codes of the small-page table for the byte a mark mask leaves compared.
bool MarkCodesForMask(u16 mask, u16* orCode, u16* andCode) {
    // A set mask bit is left out of the compare, so 0xFF00 ignores the high byte and selects the
    // codes for the low one. Any other mask returns false with both outputs untouched, and the
    // caller then leaves the table as it is.
    switch (mask) {
    case 0x0000: *orCode = BBMARK_WORD_OR; *andCode = BBMARK_WORD_AND; return true;
    case 0xFF00: *orCode = BBMARK_LOW_OR; *andCode = BBMARK_LOW_AND; return true;
    case 0x00FF: *orCode = BBMARK_HIGH_OR; *andCode = BBMARK_HIGH_AND; return true;
    default: return false;
    }
}

// Telling OR entries from AND entries lets Initialize change which byte an entry looks at without
// changing how it combines pages. An entry matched by neither test stays as it is.
bool IsOrCode(u16 c) { return c == BBMARK_WORD_OR || c == BBMARK_LOW_OR || c == BBMARK_HIGH_OR; }
bool IsAndCode(u16 c) { return c == BBMARK_WORD_AND || c == BBMARK_LOW_AND || c == BBMARK_HIGH_AND; }
}  // namespace

// Spare word 0 is the mark (whole word, OR); the pattern ends after word 5.
u16 StdNand::default_BBmark_16bitsmallpage[StdNand::kSmallPageMarkEntries] = {
    BBMARK_WORD_OR, 0, 0, 0, 0, 0, BBMARK_END};

// Maps the address style to the number of address cycles. 0 stands for an unknown style:
// InitAPIParams raises an error on it, and OtpEntryAccess sends neither command nor address.
u32 StdNand::AddrCyclesGet() const {
    switch (m_AleStyle) {
    case 0: return 3;
    case 1:
    case 2:
    case 4: return 4;
    case 3:
    case 5:
    case 6:
    case 7: return 5;
    default: return 0;
    }
}

// Copies members that must already be set, the busy poll delay among them. The structure is
// cleared first, so a field not assigned here is zero and not stack garbage.
void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    *p = NAND_API_PARMS{};
    // Counted in bus words and not in bytes: 1024 main and 32 spare words give 1056 on a 16-bit
    // device.
    p->PageSize = m_MainWords + m_SpareWords;
    p->NumAddrBytes = AddrCyclesGet();
    if (p->NumAddrBytes == 0) m_flashapi_p->ErrorThrow(ERR_ALGO_INTERNAL, kLineAleStyle, kFile, "m_AleStyle invalid");
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_WaitStates;
    p->TwoByteReadCmd = (m_parms_p->busFlags & (BUS_LARGE_PAGE_READ | BUS_READ_CONFIRM_TWICE)) ? 1 : 0;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// Runs in Initialize and again before each power-up, so it must work from members alone. With the
// speed-up installed, the FPGA defaults go in before the device's own parameters, so that the
// parameters are what remains; without it, only the pins are assigned.
void StdNand::NandInterfaceSetUp() {
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

// Must run before the first PowerUp, which clears the bad-block arrays and calls the scheme
// without testing either for null. It may be called again: most settings are read anew, while the
// kept objects and buffers stay.
void StdNand::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    FlashProgAPI* api = m_flashapi_p;
    if (!api) {
        // Before the handshake there is no host to configure from; the platform layer traces it.
        LM_Phapi::ExceptionThrow(ERR_ALGO_INTERNAL, kLineNoHost, kFile, "StdNand::Initialize without host API");
        // Leaves before the null host pointer can be used, should the call above return.
        return;
    }
    u32 v = 0;

    // One byte per device block, in which bit i says that the block is bad on socket index i; zero
    // means good on every socket. This array takes the power-up scan, the second one the re-scan
    // at power-down.
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = static_cast<u8*>(
            AllocOrThrow(api, m_DevBlocks, kLineNoPrimary, "No enough memory m_PrimaryBadBlockInfo_p"));
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = static_cast<u8*>(
            AllocOrThrow(api, m_DevBlocks, kLineNoSecondary, "No enough memory m_SecondaryBadBlockInfo_p"));
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }

    KSAlgorithm::Initialize();

    if (!m_nand_api_p) {
        m_nand_api_p = NANDHardwareAPI::CreateObj();
        if (!m_nand_api_p) api->ErrorThrow(ERR_ALGO_JOB, kLineNoNandApi, kFile, "No enough memory m_nand_api_p");
    }
    // Also runs for an object kept from an earlier call, so that it gets the current host pointer
    // and adapter setting.
    if (m_nand_api_p->Initialize(api, m_bLegacyAdapter) != 0)
        api->ErrorThrow(ERR_ALGO_INTERNAL, kLineNandApiInit, kFile, "NandAPI initialize failed");

    // Has to precede the construction of the scheme, which receives the limit in its parameters.
    // With 1024 blocks, 1023 is accepted and 1024 is refused. Without the setting the member keeps
    // its value.
    if (api->SFValueGet(kSFBlkBadMax, &v)) {
        if (v >= m_DevBlocks) OutOfRange(api, kLineBlkBadMaxRange, kSFBlkBadMax, v, m_DevBlocks - 1);
        m_BlkBadMax = v;
    }

    // Both conditions are needed: only a 16-bit device with a small page, such as 256 main words,
    // has its marks described by the table edited below.
    const bool smallPage16 = m_DataWidth == 16 && m_MainWords < kSmallPageMainWords;
    const bool markPosGiven = api->SFValueGet(kSFMarkPos, &v) != 0;
    // Three outcomes: with 64 spare words, 0 to 63 becomes the offset, the scheme value passes
    // both tests and changes nothing, and anything else is an error.
    if (markPosGiven && v >= m_SpareWords && v != kMarkPosSchemeValue)
        OutOfRange(api, kLineMarkPosRange, kSFMarkPos, v, m_SpareWords - 1);
    if (markPosGiven && v < m_SpareWords) {
        m_BadBlkmarkOffset = static_cast<u8>(v);
        if (smallPage16) {
            // The default pattern ends at entry 6, so the whole coded range is cleared and the end
            // moved to entry 32; otherwise a mark further in would never be reached. Position 5
            // gives BBMARK_NONE in 0-4 and 6-31 and BBMARK_WORD_OR in 5. The table is a static
            // member, so the edit holds for all objects and for later calls.
            for (u32 i = 0; i < kMarkEntriesCoded; ++i) default_BBmark_16bitsmallpage[i] = BBMARK_NONE;
            default_BBmark_16bitsmallpage[kMarkEntriesCoded] = BBMARK_END;
            // A spare area wider than the table has no entry for a mark further in.
            if (v < kMarkEntriesCoded) default_BBmark_16bitsmallpage[v] = BBMARK_WORD_OR;
        }
    }

    // Starting from the default means that a setting which is absent or does not apply leaves a
    // usable mask.
    m_BBMarkCompMask = m_DefaultCompMask;
    // The mask is a 16-bit value; one that ignores every bit would let no mark be seen.
    const bool maskGiven = api->SFValueGet(kSFMarkMask, &v) != 0;
    // This check comes before the test of the data width, so a value above 16 bits is refused on
    // 8-bit devices too.
    if (maskGiven && v > 0xFFFF) OutOfRange(api, kLineMarkMaskRange, kSFMarkMask, v, 0xFFFF);
    // An 8-bit device, or one whose marks are 8 bits wide, keeps the default mask whatever the
    // setting says, and so does a setting of 0xFFFF.
    if (maskGiven && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(v);
        u16 orCode = 0, andCode = 0;
        // Must follow the mark position step, because it recodes the entries written there. With
        // position 5 and mask 0xFF00, entry 5 changes from BBMARK_WORD_OR to BBMARK_LOW_OR.
        if (smallPage16 && MarkCodesForMask(m_BBMarkCompMask, &orCode, &andCode)) {
            for (u32 i = 0; i < kMarkEntriesCoded; ++i) {
                u16& c = default_BBmark_16bitsmallpage[i];
                if (IsOrCode(c))
                    c = orCode;
                else if (IsAndCode(c))
                    c = andCode;
            }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", static_cast<int>(m_BlkBadMax),
              m_BadBlkmarkOffset, m_BBMarkCompMask);

    m_uSdelayBusyPoll = 0;
    const u32 pollExp = (m_parms_p->resetFlags & RST_BUSY_POLL_EXP_MASK) >> RST_BUSY_POLL_EXP_SHIFT;
    // The delay is 50 * (2^n - 1) microseconds: exponent 1 gives 50, exponent 3 gives 50 * 8 - 50
    // = 350. Exponent 0 stands for no delay and is covered by the zero set above.
    if (pollExp) m_uSdelayBusyPoll = kBusyPollUnitUs * (1u << pollExp) - kBusyPollUnitUs;
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    // Has to come after the poll delay is computed, since InitAPIParams copies it into the
    // hardware parameters.
    NandInterfaceSetUp();

    BadBlockMgr::GetAllBBSchemes();
    // The scheme is built once. A later call skips this block, so the scheme keeps the geometry
    // and bad-block limit it was constructed with.
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS params{};
        params.devBlocks = m_DevBlocks;
        params.imageBlocks = m_ImageBlocks;
        params.pagesPerBlock = m_PagesPerBlock;
        params.blkBadMax = m_BlkBadMax;
        params.mainWords = m_MainWords;
        params.spareWords = m_SpareWords;
        params.api_p = api;
        params.dataWidth = m_parms_p->dataWidth;
        params.dieAvailStart = static_cast<u32>(m_DieAvailStart);
        params.dieImageStart = static_cast<u32>(m_DieImageStart);
        params.dieAvailEnd = static_cast<u32>(m_DieAvailEnd);
        params.dieImageEnd = static_cast<u32>(m_DieImageEnd);
        params.devAvailSize = static_cast<u32>(m_DevAvailSize);
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBTypeSFName_p);
        if (m_bb_mgr_p) {
            const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
            // A nonzero offset from the scheme overrides the operator's mark position: with a
            // setting of 4 and a scheme offset of 6, 6 is used. Zero leaves the earlier value in
            // place.
            if (offset) m_BadBlkmarkOffset = static_cast<u8>(offset);
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            // Set only after the scheme has been initialised and told of the image, so that a null
            // result from Construct ends in the error below.
            m_bBBMgrReady = true;
        }
    }
    if (!m_bBBMgrReady) api->ErrorThrow(ERR_ALGO_JOB, kLineInitFailed, kFile, "Initialization failed");

    (void)api->ParamStrGet(kParamUnused);

    // Only an explicit 0 switches the check off; a missing setting leaves it on. PowerDown tests
    // this flag before it re-scans the devices.
    m_bCheckBBMarkInDataFile = !(api->SFValueGet(kSFCheckMark, &v) && v == 0);

    // The value is logged before it is checked, so a refused number can still be found in the log.
    // 16 passes, 17 is an error.
    if (api->SFValueGet(kSFErrorBits, &v)) {
        char line[64];
        std::snprintf(line, sizeof line, "Error bits allowed in one page=%d", static_cast<int>(v));
        api->EvtLogPost(line);
        if (v > kErrorBitsMax)
            api->ErrorThrow(ERR_ALGO_JOB, kLineErrorBits, kFile,
                            "Error bits allowed in one page exceeds maximum of 16");
        m_ErrorBitsAllowed = v;
    }

    // OtpEntryTaken uses this flag to blank check OTP sectors that are not flagged for
    // programming.
    if (api->SFValueGet(kSFForceOtpBlank, &v)) m_bForceOTPBlankCheck = v != 0;
    if (m_bForceOTPBlankCheck) dbgprintf("Force OTP Blank Check Enabled \n");

    // The default is set on each call, so a value from an earlier job does not linger when the
    // setting is absent.
    m_BBHandlingType = 1;
    if (api->SFValueGet(kSFBBType, &v)) m_BBHandlingType = v;
    if (m_BBHandlingType == 0)
        dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    // An explicit 0 is accepted in any job type; only switching the fill on requires a program
    // job.
    if (api->SFValueGet(kSFFill00, &v) && v != 0) {
        if (api->JobTypeGet() != JOB_TYPE_PROGRAM)
            api->ErrorThrow(ERR_ALGO_JOB, kLineFill00, kFile,
                            "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }

    // Relies on the ids of the four input registers being consecutive from HWREG_SKT_IN1 on.
    for (u32 i = 0; i < 4; ++i) m_DutInReg_p[i] = api->HwRegAddrGet(HWREG_SKT_IN1 + i);

    m_ReadyBitMask = kReadyBitDefault;
    if (m_parms_p->busFlags & BUS_READY_BIT_VALID) {
        // The description holds a bit number, not a mask: 5 becomes 1 << 5 = 0x20.
        m_ReadyBitMask = static_cast<u16>(1u << ((m_parms_p->busFlags & BUS_READY_BIT_MASK) >> BUS_READY_BIT_SHIFT));
        dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBitMask);
    }

    if (api->SFValueGet(kSFVerifyAfterProg, &v)) {
        SettingPost(api, kSFVerifyAfterProg, v);
        if (v > 1) UnexpectedSetting(api, kLineVerifyAfterProg, kSFVerifyAfterProg);
        m_bVerifyAfterProg = v == 1;
    }

    // The step is 100 divided by the level, so 25 gives 4 and the default of 1 equals level 100.
    // Levels outside the four listed are refused rather than rounded.
    m_VerifyStep = 1;
    if (api->SFValueGet(kSFVerifyLevel, &v)) {
        SettingPost(api, kSFVerifyLevel, v);
        switch (v) {
        case 10: m_VerifyStep = 10; break;
        case 25: m_VerifyStep = 4; break;
        case 50: m_VerifyStep = 2; break;
        case 100: m_VerifyStep = 1; break;
        default: UnexpectedSetting(api, kLineVerifyLevel, kSFVerifyLevel);
        }
    }

    // Kept across a repeated Initialize: a fresh buffer each time would lose the earlier one.
    if (!m_MarkPage_p)
        m_MarkPage_p =
            static_cast<u8*>(AllocOrThrow(api, m_PageBytes, kLineNoMarkPage, "No enough memory m_MarkPage_p"));
    // 0xFF is the erased state, so programming such a byte changes nothing in the device. The
    // scheme gets this page at power-up to put its mark in, and PowerDown fills it again, so one
    // cycle's mark cannot reach the next.
    std::memset(m_MarkPage_p, 0xFF, m_PageBytes);

    // Both flags are assigned outright, so an absent setting switches the feature off even if an
    // earlier call had it on.
    m_bSkipFreePages = api->SFValueGet(kSFSkipFreePages, &v) && v != 0;
    m_bSkipLastFreeSpace = api->SFValueGet(kSFSkipLastFree, &v) && v != 0;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        if (m_bSkipFreePages)
            dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
        if (m_bSkipLastFreeSpace)
            dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                      "programming\n");
        // One bit per image page, rounded up so that the last page has its bit.
        const u32 bitmapBytes = (m_ImageBlocks * m_PagesPerBlock + 7) / 8;
        const u32 tableBytes = m_ImageBlocks * static_cast<u32>(sizeof(u16));
        // Either feature alone brings in both tables. For 3 blocks of 33 pages the bitmap takes
        // (99 + 7) / 8 = 13 bytes, and the block table 3 * 2 = 6.
        if (!m_pPageFreeStatus)
            m_pPageFreeStatus = static_cast<u8*>(
                AllocOrThrow(api, bitmapBytes, kLineNoPageFree, "No enough space for m_pPageFreeStatus"));
        if (!m_pBlockLastFreeSpaceBgnPage)
            m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(
                AllocOrThrow(api, tableBytes, kLineNoLastFree, "No enough space for m_pBlockLastFreeSpaceBgnPage"));
        // Starts with no page flagged as free and with 0xFFFF in every block entry. The sizes are
        // those computed in this call, so a kept buffer must have been allocated for the same
        // image size.
        std::memset(m_pPageFreeStatus, 0, bitmapBytes);
        std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, tableBytes);
    }

    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetectionLevel = 0;
    if (api->SFValueGet(kSFBBDetection, &v)) m_BBDetectionLevel = v;
    // Level 0 stays with BBMARK_DEFAULT. Any other level lets the scheme choose the style, which
    // needs the scheme object and so has to come after the readiness check above.
    if (m_BBDetectionLevel != 0) {
        const int style = m_bb_mgr_p->BB_QueryStyle();
        api->EvtLogPost(
            "WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
        api->EvtLogPost("Please NOT put on programmed chips and blank chips together!\n");
        switch (style) {
        case BBMARK_DEFAULT: api->EvtLogPost("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
        case BBMARK_PAGECHECK: api->EvtLogPost("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
        case BBMARK_TABLE: api->EvtLogPost("BBM Use BBMARK_TABLE BB mark style\n"); break;
        default: api->ErrorThrow(ERR_ALGO_JOB, kLineMarkStyle, kFile, "Error: Unknown BB MARK STYLE");
        }
        // The cast depends on the switch above, which lets just the three known styles through.
        m_BBMarkStyle = static_cast<BB_MARK_STYLE_E>(style);
    }

    const u32 dies = DieNumberGet();
    if (!m_die_info_p) {
        // Without a die table there is nothing to say where a second die begins, so only a single
        // die can be described by default.
        if (dies > 1) api->ErrorThrow(ERR_ALGO_JOB, kLineNoDieInfo, kFile, "Error: No die info while die numbers > 1");
        // m_DefaultDieInfo owns the two entries and m_die_info_p merely points at them. The
        // trailing parentheses zero both; the second is left that way.
        if (!m_DefaultDieInfo) m_DefaultDieInfo.reset(new NandDieInfo[2]());
        NandDieInfo& die = m_DefaultDieInfo[0];
        die.dieId = m_parms_p->deviceId;
        die.cePin = m_pinCE;
        die.firstBlk = 0;
        // The last block is inclusive, as loops over a die run up to and including it: 2048 blocks
        // give 0 to 2047.
        die.lastBlk = m_DevBlocks - 1;
        m_die_info_p = m_DefaultDieInfo.get();
    }

    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetectionLevel));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
    if (m_parms_p->algFlags & SUBTRACT_STARTBLK) dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_parms_p->algFlags & ALG_FORCE_STD_PATH) dbgprintf("Force QPII to use std mode\n");
    if (m_PageBytes % 4) dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));

    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");

    // The number of blocks may differ from the previous call, so the flag buffer is replaced and
    // not reused. A count of zero leaves the existing state alone.
    const u32 preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    if (preProg > 0) {
        if (m_pPreProgFlags) {
            api->MemFree(m_pPreProgFlags);
            // Pointer and count are cleared before the new allocation, so an error thrown there
            // leaves no pointer to freed memory behind.
            m_pPreProgFlags = nullptr;
            m_PreProgFlagCount = 0;
        }
        m_pPreProgFlags =
            static_cast<u8*>(AllocOrThrow(api, preProg + 5, kLineNoPreProgFlags, "No enough memory m_pPreProgFlags"));
        std::memset(m_pPreProgFlags, 0, preProg + 5);
        // The count includes the five extra bytes, so 8 blocks give 13.
        // PreProgVeriBlocksFlagRestore checks its index against it.
        m_PreProgFlagCount = preProg + 5;
        dbgprintf("#%d blocks needs to be pre-programmed!\n", static_cast<int>(preProg));
    }

    // Block 5, page 3 is therefore reported as 0x5003.
    api->EvtLogPost("While an addressed error report, The address is formatted as:\n");
    api->EvtLogPost("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    // Cleared first, so the check is on unless this job asks otherwise; SetUpPostPowerUp skips
    // IDCheckLoop when the flag is set.
    m_bSafetyIDCheckOff = false;
    if (api->SFValueGet(kSFSafetyIDOff, &v) && v != 0) {
        m_bSafetyIDCheckOff = true;
        api->EvtLogPost("safety ID check(what is designed to make sure the chip is properly working while detect BB) "
                        "had been forcely closed, NOT recommend!\n");
    }
}
