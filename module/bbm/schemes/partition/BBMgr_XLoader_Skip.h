// "X-Loader Skip": "Generic Multiple Partition" under its own name and ID.
#pragma once
#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};
