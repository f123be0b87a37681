#include "algorithm/stdnand/StdNand.h"

#include <cstring>

#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\StdNand";
// Lines under which the constructors report a device table they cannot run with.
constexpr u16 kLineObsoleteCtor = 120;
constexpr u16 kLineSEPin = 131;
constexpr PIN_NAME_E kPinA9 = static_cast<PIN_NAME_E>(169);
constexpr PIN_NAME_E kPinCEDie0 = static_cast<PIN_NAME_E>(8);

// Fixed pins of the legacy adapters.
constexpr PIN_NAME_E kLegacyALE = static_cast<PIN_NAME_E>(165);
constexpr PIN_NAME_E kLegacyCLE = static_cast<PIN_NAME_E>(164);
constexpr PIN_NAME_E kLegacyWE = static_cast<PIN_NAME_E>(166);
constexpr PIN_NAME_E kLegacyOE = static_cast<PIN_NAME_E>(167);
}  // namespace


StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects, nullptr, nullptr, ALGO_TYPE_FLASH64), m_DataWidth(parms->dataWidth), m_bUse8BitBadBlockMarking(use8BitMarks) {
    m_DevBlocks = params->devBlocks;
    m_ImageBlocks = params->imageBlocks;
    m_PagesPerBlock = params->pagesPerBlock;
    m_BlkBadMax = params->blkBadMax;
    m_MainWords = params->mainWords;
    m_SpareWords = params->spareWords;
    m_AleStyle = params->aleStyle;
    m_read_timeout = params->readTimeout;
    m_reset_timeout = params->resetTimeout;
    m_pinCE = kPinCEDie0;
    CtorInit();
    if (m_bLegacyAdapter) {
        m_pinALE = kLegacyALE;
        m_pinCLE = kLegacyCLE;
        m_pinSE = kPinA9;
        m_pinWE = kLegacyWE;
        m_pinOE = kLegacyOE;
    } else {
        LM_Phapi::ExceptionThrow(ERR_ALGO_INTERNAL, kLineObsoleteCtor, kFile,
                                 "Obsolete ctor used; please use Parameterset with Pins");
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, u32 dieAvailStart,
                 u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, bool use8BitMarks)
    : StdNand(parms, pins, sects, params, nullptr, nullptr, dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd,
              devAvailSize, use8BitMarks) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize,
                 bool use8BitMarks)
    : StdNand(parms, pins, sects, params, otp, nullptr, dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd,
              devAvailSize, use8BitMarks) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                 u32 devAvailSize, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects, nullptr, nullptr, ALGO_TYPE_FLASH64), m_DataWidth(parms->dataWidth), m_bUse8BitBadBlockMarking(use8BitMarks) {
    SetUp(params, otp, dies, dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 dieAvailStart,
                 u64 dieImageStart, u64 dieAvailEnd, u64 dieImageEnd, u64 devAvailSize, bool use8BitMarks)
    : FlashAlg64(parms, pins, nullptr, groups, parms64, type), m_DataWidth(parms->dataWidth), m_bUse8BitBadBlockMarking(use8BitMarks) {
    SetUp(params, otp, dies, dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize);
}

void StdNand::SetUp(const StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies, u64 dieAvailStart,
                    u64 dieImageStart, u64 dieAvailEnd, u64 dieImageEnd, u64 devAvailSize) {
    SetFromParamsPins(params);
    m_DieAvailStart = dieAvailStart;
    m_DieImageStart = dieImageStart;
    m_DieAvailEnd = dieAvailEnd;
    m_DieImageEnd = dieImageEnd;
    m_DevAvailSize = devAvailSize;
    m_otp_info_p = otp;
    m_die_info_p = dies;
    CtorInit();
    CheckSEPinRule();
}

void StdNand::SetFromParamsPins(const StdNandParamsPins* params) {
    m_AleStyle = params->aleStyle;
    m_DevBlocks = params->devBlocks;
    m_ImageBlocks = params->imageBlocks;
    m_BlkBadMax = params->blkBadMax;
    m_PagesPerBlock = params->pagesPerBlock;
    m_MainWords = params->mainWords;
    m_SpareWords = params->spareWords;
    m_read_timeout = params->readTimeout;
    m_reset_timeout = params->resetTimeout;
    m_WaitStates = params->waitStates;
    m_pinWE = params->pinWE;
    m_pinOE = params->pinOE;
    m_pinALE = params->pinALE;
    m_pinCLE = params->pinCLE;
    m_pinCE = params->pinCE;
    m_pinSE = params->pinSE;
    m_BBTypeSFName_p = params->bbTypeSFName_p;
    m_HostBlkOffset = params->hostBlkOffset;
}

void StdNand::CheckSEPinRule() {
    if (m_parms_p->adapterId == ADAPTER_NEEDS_SE_PIN_169 && m_pinSE != kPinA9)
        LM_Phapi::ExceptionThrow(ERR_ALGO_INTERNAL, kLineSEPin, kFile, "m_pinSE must be A9 on adapter V208");
}

void StdNand::CtorInit() {
    dbgprintf("StdNand CtorInit\n");
    m_algoType |= ALGO_TYPE_IN_ALIGNED_BUF;
    m_BBHandlingType = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetectionLevel = 0;
    m_pPreProgFlags = nullptr;
    m_bSafetyIDCheckOff = false;

    const u32 pos = m_parms_p->bbMarkPos;
    if (pos & BBMARKPOS_OFFSET_VALID) {
        m_BadBlkmarkOffset = static_cast<u8>(pos & BBMARKPOS_OFFSET_MASK);
        m_DefaultCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
    } else if (m_DataWidth == 8) {
        m_BadBlkmarkOffset = 5;
        m_DefaultCompMask = 0xFF00;  // only the low byte carries data on an 8-bit bus
    } else if (m_bUse8BitBadBlockMarking) {
        m_BadBlkmarkOffset = 2;
        m_DefaultCompMask = 0;
    } else {
        m_BadBlkmarkOffset = 0;
        m_DefaultCompMask = 0;
    }

    m_bResetBeforeProgram = (m_parms_p->resetFlags & RST_BEFORE_PROGRAM) != 0;
    m_bResetBeforeRead = (m_parms_p->resetFlags & RST_BEFORE_READ) != 0;
    m_bLegacyAdapter = IsLegacyAdapter(m_parms_p->adapterId);
    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_ErrorBitsAllowed = 0;

    m_NewBadCount_p.reset(new int[4]());
    m_NewBadList_p.reset(new u32*[4]());

    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
    m_bReadDone = false;
    m_PowerUpBBInfo_p = nullptr;
    m_uSdelayBusyPoll = 0;
}

StdNand::~StdNand() {
    dbgprintf("StdNand dtor\n");
    BadBlockMgr::SetAsideSocketsSet(0);
    if (m_nand_api_p) {
        m_nand_api_p->DeleteObj();
        m_nand_api_p = nullptr;
    }
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    FlashProgAPI* api = m_flashapi_p;
    auto release = [api](auto*& p) {
        if (p && api) api->MemFree(p);
        p = nullptr;
    };
    release(m_PrimaryBadBlockInfo_p);
    release(m_SecondaryBadBlockInfo_p);
    release(m_MarkPage_p);
    m_otp_info_p = nullptr;
    m_NewBadCount_p.reset();
    m_NewBadList_p.reset();
    // Power-down normally releases the power-up copy; an error in power-up, or a destroy
    // request without a power-down, leaves it here.
    delete[] m_PowerUpBBInfo_p;
    m_PowerUpBBInfo_p = nullptr;
    release(m_pPageFreeStatus);
    release(m_pBlockLastFreeSpaceBgnPage);
    release(m_pPreProgFlags);
}

AlgorithmTypes::ALGO_TYPE_E StdNand::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_algoType & 0xFFFF); }

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params,
                            bool use8BitMarks) {
    return AlignedBufConstruct<StdNand>(parms, pins, sects, params, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                            u32 devAvailSize, bool use8BitMarks) {
    return AlignedBufConstruct<StdNand>(parms, pins, sects, params, dieAvailStart, dieImageStart, dieAvailEnd,
                                        dieImageEnd, devAvailSize, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                            u32 dieImageEnd, u32 devAvailSize, bool use8BitMarks) {
    return AlignedBufConstruct<StdNand>(parms, pins, sects, params, otp, dieAvailStart, dieImageStart, dieAvailEnd,
                                        dieImageEnd, devAvailSize, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieImageStart,
                            u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, bool use8BitMarks) {
    return AlignedBufConstruct<StdNand>(parms, pins, sects, params, otp, dies, dieAvailStart, dieImageStart,
                                        dieAvailEnd, dieImageEnd, devAvailSize, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                            u64 dieAvailStart, u64 dieImageStart, u64 dieAvailEnd, u64 dieImageEnd,
                            u64 devAvailSize, bool use8BitMarks) {
    return AlignedBufConstruct<StdNand>(parms, pins, groups, params, otp, dies, parms64, type, dieAvailStart,
                                        dieImageStart, dieAvailEnd, dieImageEnd, devAvailSize, use8BitMarks);
}
