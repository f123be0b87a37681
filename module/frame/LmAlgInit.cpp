#include "algorithm/stdnand/StdNand.h"
#include "frame/DeviceTables.h"
#include "frame/LmModule.h"
#include "frame/LmSignals.h"

KSAlgorithm* AlgoCreate() {
    StdNand* alg = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
    return alg ? static_cast<KSAlgorithm*>(alg) : nullptr;
}

void LmAlgInit() {
    static const SIGSELECT selApi[] = {1, LM_SIG_API};
    static const SIGSELECT selAny[] = {0};

    KSAlgorithm* p = AlgoCreate();
    if (!p) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        union SIGNAL* req = receive(selApi);
        if (req->sigNo != LM_SIG_API) {
            dbgprintf("LmAlgInit():  Received unknown signal.\n");
            free_buf(&req);
        } else {
            dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
            p->ProgApiPtrSet(static_cast<ProgAPI*>(req->api.ptr));
            union SIGNAL* reply = alloc(sizeof(LmSigApi), LM_SIG_API);
            reply->api.ptr = p;
            send(&reply, sender(&req));
            dbgprintf("LmAlgInit():  Sent ptr to KSAlgorithm.\n");
            free_buf(&req);
        }
    }

    for (;;) {
        union SIGNAL* sig = receive(selAny);
        if (sig->sigNo == LM_SIG_DESTROY) {
            if (p) {
                KSAlgorithm::AlgorithmDestruct(p);
                p = nullptr;
            }
            union SIGNAL* reply = alloc(sizeof(LmSigDestroy), LM_SIG_DESTROY);
            send(&reply, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf(&sig);
    }
}

void lm_alg_main() {
    LmAlgInit();
    stop(current_process());
}

const OseStaticProcess lm_alg_main_process = {"lm_alg_main", lm_alg_main, 4000, 13};
