// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" under its own name and ID, with
// traces of its own. It computes no ECC: the image carries it.
#pragma once
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    template <class... Args>
    explicit BBMgr_QMP_BRCM_ECC(Args... args) : BBMgr_QualcommMPF(args...) {
        Trace("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    void Initialize() override;
    ~BBMgr_QMP_BRCM_ECC() override;

private:
    static void Trace(const char* text);
};
