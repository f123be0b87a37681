// "MTK PJN/RB7/VM4 Style V306": the PJN layout (see BBMgr_MTK_PJNCore) for images whose format-1
// code area may end with a B-Image (attribute 0x80) and keep the U-Image before it. Such a U-Image
// and the B-Image get their own ranges in the space page and are left out of the list and space
// counts; attribute 0x40 also marks a block-table partition in format 1, whose first block FMD
// 5.0 places on the partition's last position; each Ex-Header block completes its own record.
#pragma once
#include "bbm/schemes/mtk/BBMgr_MTK_PJNCore.h"

class BBMgr_MTK_PJN_V306 : public BBMgr_MTK_PJNCore {
public:
    using BBMgr_MTK_PJNCore::BBMgr_MTK_PJNCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MTK_PJN_V306() override;

protected:
    const Rules& RulesGet() const override;
};
