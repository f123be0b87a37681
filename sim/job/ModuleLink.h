// Loads the module the way the host software does: starts its static process, exchanges the
// host API pointer for the algorithm pointer (signal 3) and asks for the algorithm's
// destruction (signal 4).
#pragma once
#include <chrono>

#include "FlashAlg.h"
#include "ose.h"

namespace sim {

class ModuleLink {
public:
    static constexpr std::chrono::milliseconds kReplyTimeout{2000};

    ModuleLink() = default;
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    // Starts the module's static process.
    void Load();
    // Sends the host API pointer; returns the algorithm's KSAlgorithm interface, or null when
    // the module does not answer (it could not build its algorithm).
    KSAlgorithm* Handshake(ProgAPI* api, std::chrono::milliseconds timeout = kReplyTimeout);
    // Sends a destroy request; true when the module answered with a 4-byte signal 4.
    bool Destroy(std::chrono::milliseconds timeout = kReplyTimeout);
    // Sends any signal the module does not know (it must only trace and drop it).
    void SendRaw(SIGSELECT sigNo, void* word1);
    // Ends the module's process.
    void Unload();

    PROCESS Process() const { return m_pid; }
    u32 LastReplySize() const { return m_lastReplySize; }

private:
    PROCESS m_pid = nullptr;
    u32 m_lastReplySize = 0;
};

}  // namespace sim
