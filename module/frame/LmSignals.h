// The handshake signals between the host and the module process. A signal word that carries a
// pointer is pointer-sized, so the pointer survives on any host.
#pragma once
#include "ose.h"

enum : SIGSELECT {
    LM_SIG_API = 3,
    LM_SIG_DESTROY = 4,
};

struct LmSigApi {
    SIGSELECT sigNo;
    void* ptr;  // request: the host's ProgAPI; reply: the algorithm's KSAlgorithm interface
};

struct LmSigDestroy {
    SIGSELECT sigNo;
};

union SIGNAL {
    SIGSELECT sigNo;
    LmSigApi api;
    LmSigDestroy destroy;
};
