// "Samsung GBBM2": the image laid into the UBA, bad blocks replaced from the RBA, and three
// control blocks per socket: UPCB#1 (header "ULOCKPCH" and the unlocked map) and UPCB#2 at the
// bottom of the RBA, the LPCB (header "LOCKPCHD" and the locked map) at its top.
#pragma once
#include "bbm/schemes/reserved/BBMgr_GBBMCore.h"

class BBMgr_GBBM2 : public BBMgr_GBBMCore {
public:
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    static const char* const m_spec_func_os_start;  // "OS: Start block"
    static const char* const m_spec_func_os_size;   // "OS: Number of blocks"

    explicit BBMgr_GBBM2(const BB_SCHEME_PARAMS& p);
    void Initialize() override;

    // The GBBM2 form; GBBM2_UPCB differs in what a read covers and in the 512-word 16-bit spare.
    static constexpr GBBM_FORM Gbbm2Form(const char* file, const char* dtorTrace, bool readCoversControl,
                                         SMALL16_SPARE_E small16Spare) {
        return GBBM_FORM{3, 1, 5, 0, 1, gbbm::kMapEntriesPerSector, readCoversControl, false, false, FIFTH_NONE, 0,
                         small16Spare, gbbm::LARGE_SPARE_PLAIN, file, nullptr, dtorTrace};
    }

protected:
    BBMgr_GBBM2(const BB_SCHEME_PARAMS& p, const GBBM_FORM& form);
    // The reading sequence up to the unlocked area's line: keys, lists, geometry and buffers.
    void SettingsRead();
    void ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;

    static constexpr u32 kUPCB1 = 0;
    static constexpr u32 kUPCB2 = 1;
    static constexpr u32 kLPCB = 2;
};
