#include "FlashAlg.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

KSAlgorithm::KSAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : KSAlgorithm(parms, pins, ALGO_TYPE_BASIC, PROG_API_BASIC) {}

KSAlgorithm::KSAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
    : m_api_p(nullptr), m_parms_p(parms), m_pins_p(pins), m_algoType(static_cast<u32>(type)),
      m_apiType(apiType), m_hostAddr{} {
    dbgprintf("KSAlgorithm Constructed\n");
}

void KSAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_api_p = api;
    if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void KSAlgorithm::Initialize() {
    if (!m_api_p) return;
    m_hostAddr[0] = m_hostAddr[2] = m_hostAddr[4] = m_api_p->PortAddrGet();
    m_hostAddr[1] = m_hostAddr[3] = m_hostAddr[5] = m_api_p->GangSktPortAddrGet();
    m_hostAddr[6] = m_api_p->CmpDataRegAddrGet();
    m_hostAddr[7] = m_api_p->CmpMaskRegAddrGet();
    dbgprintf("KSAlgorithm Initialized\n");
}

DEVPARMS* KSAlgorithm::GetDevParms() { return m_parms_p; }
DEVPINS* KSAlgorithm::GetDevPins() { return m_pins_p; }
AlgorithmTypes::ALGO_TYPE_E KSAlgorithm::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_algoType); }
PROG_API_TYPE_E KSAlgorithm::APITypeGet() { return m_apiType; }

void KSAlgorithm::PowerUp() {
    m_api_p->Supply1Set(m_parms_p->supply1Level, true);
    m_api_p->Supply2Set(m_parms_p->supply2Level, true);
    m_api_p->Supply3Set(m_parms_p->supply3Level, true);
}

void KSAlgorithm::PowerDown() {
    m_api_p->Supply1Set(0, true);
    m_api_p->Supply2Set(0, true);
    m_api_p->Supply3Set(0, true);
}

void KSAlgorithm::AlgorithmDestruct(KSAlgorithm* p) {
    if (!p) return;
    const u32 t = static_cast<u32>(p->AlgoTypeGet());
    switch (t) {
    case ALGO_TYPE_FLASH64:
    case ALGO_TYPE_8:
    case ALGO_TYPE_9: {
        AlgImagePaging* whole = FlashAlg64FromKSAlgorithm(p);
        if (p->m_algoType & ALGO_TYPE_IN_ALIGNED_BUF) {
            dbgprintf("KSAlg Destruct: manual delete from LM_Phapi buffer\n");
            whole->~AlgImagePaging();
            LM_Phapi::AlignedBufFree(whole);
        } else {
            delete whole;
        }
        break;
    }
    case ALGO_TYPE_6:
        delete static_cast<AlgImagePaging*>(FlashAlg64FromKSAlgorithm(p));
        break;
    default:
        // Types 3 and 4 destroy themselves through an operation of their own classes, which
        // this module does not carry; every other type is not ours to destroy.
        break;
    }
}
