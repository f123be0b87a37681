// "MTK PJN/RB7/VM4 Style": the PJN layout (see BBMgr_MTK_PJNCore), with a U-Image (attribute
// 0x10) allowed in format 1 only as the last code partition, and the Ex-Header pages of both
// Ex-Header blocks made from the first block's record.
#pragma once
#include "bbm/schemes/mtk/BBMgr_MTK_PJNCore.h"

class BBMgr_MTK_PJN : public BBMgr_MTK_PJNCore {
public:
    using BBMgr_MTK_PJNCore::BBMgr_MTK_PJNCore;
    // Builds the scheme and traces it.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MTK_PJN() override;

protected:
    const Rules& RulesGet() const override;
};
