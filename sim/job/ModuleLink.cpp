#include "sim/job/ModuleLink.h"

#include "frame/LmModule.h"
#include "frame/LmSignals.h"
#include "platform/LM_Phapi.h"
#include "sim/ose/Ose.h"

namespace sim {

ModuleLink::~ModuleLink() { Unload(); }

void ModuleLink::Load() {
    if (m_pid) return;
    // A load starts the module's platform layer as the loader leaves it: not set up and with no
    // host registered. The aligned object buffer is left as it is, so a module that did not
    // empty it shows.
    LM_Phapi::m_initialized = false;
    LM_Phapi::m_flashapi_p = nullptr;
    m_pid = Ose::StartStatic(lm_alg_main_process);
}

KSAlgorithm* ModuleLink::Handshake(ProgAPI* api, std::chrono::milliseconds timeout) {
    union SIGNAL* req = alloc(sizeof(LmSigApi), LM_SIG_API);
    req->api.ptr = api;
    send(&req, m_pid);
    static const SIGSELECT sel[] = {1, LM_SIG_API};
    union SIGNAL* reply = Ose::ReceiveWithTimeout(sel, timeout);
    if (!reply) return nullptr;
    m_lastReplySize = Ose::SignalSize(reply);
    KSAlgorithm* alg = static_cast<KSAlgorithm*>(reply->api.ptr);
    free_buf(&reply);
    return alg;
}

bool ModuleLink::Destroy(std::chrono::milliseconds timeout) {
    union SIGNAL* req = alloc(sizeof(LmSigDestroy), LM_SIG_DESTROY);
    send(&req, m_pid);
    static const SIGSELECT sel[] = {1, LM_SIG_DESTROY};
    union SIGNAL* reply = Ose::ReceiveWithTimeout(sel, timeout);
    if (!reply) return false;
    m_lastReplySize = Ose::SignalSize(reply);
    free_buf(&reply);
    return m_lastReplySize == sizeof(LmSigDestroy);
}

void ModuleLink::SendRaw(SIGSELECT sigNo, void* word1) {
    union SIGNAL* sig = alloc(sizeof(LmSigApi), sigNo);
    sig->api.ptr = word1;
    send(&sig, m_pid);
}

void ModuleLink::Unload() {
    if (!m_pid) return;
    Ose::Kill(m_pid);
    m_pid = nullptr;
}

}  // namespace sim
