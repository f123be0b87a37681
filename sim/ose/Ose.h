// The stand-in kernel: processes are threads with a signal queue each; the debug channel is
// captured so tests can read the module's traces.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "ose.h"

namespace sim {

// A receive that a torn-down process is woken with; it unwinds the process's thread.
struct OseProcessKilled {};

class Ose {
public:
    // Starts a static process of the module on a thread of its own.
    static PROCESS StartStatic(const OseStaticProcess& desc);
    // Ends a process: a receive it is blocked in (or its next one) unwinds it; joins its thread.
    static void Kill(PROCESS pid);
    // The host's receive with a time-out; null when nothing matching arrived in time.
    static union SIGNAL* ReceiveWithTimeout(const SIGSELECT* sel, std::chrono::milliseconds timeout);
    static const char* ProcessName(PROCESS pid);
    static bool IsAlive(PROCESS pid);
    // Signal buffers allocated and not yet freed, over all processes.
    static long OutstandingSignals();
    static u32 SignalSize(union SIGNAL* sig);
    static u32 TotalDelayMs();
};

// The debug channel (dbgprintf). Kept in memory; echoed to stderr when NANDPROG_DEBUG is set.
class DebugChannel {
public:
    static std::string Text();
    static void Clear();
    static bool Contains(const std::string& s);
};

}  // namespace sim
