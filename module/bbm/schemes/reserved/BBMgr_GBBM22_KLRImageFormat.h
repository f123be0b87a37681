// "GBBM v2.2 for KLR Image Format": the GBBM v2.2 engine. Six control blocks per socket (two
// reserved blocks, UPCB#1 and UPCB#2 from the bottom of the RBA, LPCB#1 and LPCB#2 from the top),
// a partition page "XSRPARTI" from "NumOfPartEntry" and the partition keys, an EPIA sector from
// the "EPIA" keys, maps of up to four sectors, and control pages in the host's work space. On
// large pages every control sector carries its complemented EccGen3 code in its spare group.
//
// The KVOR and PIA forms derive from it; the hooks below are where they differ.
#pragma once
#include "bbm/schemes/reserved/BBMgr_GBBMCore.h"

class BBMgr_GBBM22_KLRImageFormat : public BBMgr_GBBMCore {
public:
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    static const char* const m_spec_func_part_count;  // "NumOfPartEntry"

    explicit BBMgr_GBBM22_KLRImageFormat(const BB_SCHEME_PARAMS& p);
    void Initialize() override;

    // Bytes of host work space the control pages take.
    u32 WorkSpaceNeedGet() const;

    // The v2.2 form; KVOR is the same but for its names.
    static constexpr GBBM_FORM V22Form(const char* file, const char* ctorTrace, const char* dtorTrace) {
        return GBBM_FORM{6, 2, 7, 0, gbbm::kMapSectorsMax, 2 * gbbm::kMapEntriesPerSector, false, true, true,
                         FIFTH_UPCB2_HEADER, gbbm::kV22PartitionVersion, SMALL16_FE_5_21, gbbm::LARGE_SPARE_PLAIN,
                         file, ctorTrace, dtorTrace};
    }

protected:
    BBMgr_GBBM22_KLRImageFormat(const BB_SCHEME_PARAMS& p, const GBBM_FORM& form);

    // The partition settings: "NumOfPartEntry", then its partitions' keys.
    virtual void InitializePartInfo();
    // The control pages: carved from the host's work space.
    virtual void ControlPagesPlace();
    // "EPIAID", "EPIASize" and the two texts.
    virtual void EpiaRead();
    // The large-page answers of UPCB#1 (k 2), UPCB#2 (k 3) and LPCB#1 (k 4).
    virtual void LargePageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);

    void PartitionRecordsPrepare() override;
    void ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;

    static constexpr u32 kUPCB1 = 2;
    static constexpr u32 kUPCB2 = 3;
    static constexpr u32 kLPCB1 = 4;
    static constexpr u32 kLPCB2 = 5;

    u32 m_part_count = 0;  // "NumOfPartEntry"
};
