/*
 * Runs message-passing processes as host threads inside one program. A signal is a heap buffer
 * with a hidden header; sending moves its pointer into the target's queue, and receiving takes the
 * oldest entry that matches a selection or sleeps until one arrives. Each process has its own lock
 * and condition variable, while one kernel lock covers the process list and the global counters.
 * Killing works by a flag that the receive call turns into an exception, which unwinds the thread.
 */
#include "sim/ose/Ose.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// mtx guards queue, killed and alive. Entries stay in g_processes after a kill, so a PROCESS
// pointer still works for IsAlive and ProcessName.
struct OseProcess {
    std::string name;
    std::mutex mtx;
    std::condition_variable cv;
    std::deque<union SIGNAL*> queue;
    bool killed = false;
    bool alive = true;
    std::thread thread;
};

namespace {

constexpr u32 kSignalMagic = 0x5349474Eu;

// Hidden in front of every signal buffer.
struct alignas(std::max_align_t) SignalHeader {
    // The struct's alignment makes its size a multiple of the strictest one, so the body right
    // behind it is as well aligned as the block itself.
    u32 magic;
    u32 size;
    PROCESS sender;
};

// May be taken while a process's mtx is held (Kill does so through free_buf), so never lock a
// process's mtx while holding this one.
std::mutex g_kernelMtx;
std::vector<std::unique_ptr<OseProcess>> g_processes;
long g_outstanding = 0;
u32 g_delayMs = 0;
thread_local PROCESS t_current = nullptr;

std::mutex g_dbgMtx;
std::string g_dbgText;

SignalHeader* HeaderOf(union SIGNAL* sig) {
    SignalHeader* h = reinterpret_cast<SignalHeader*>(reinterpret_cast<char*>(sig) - sizeof(SignalHeader));
    if (h->magic != kSignalMagic) {
        std::fprintf(stderr, "ose: not a signal buffer\n");
        std::abort();
    }
    return h;
}

SIGSELECT SigNoOf(union SIGNAL* sig) {
    SIGSELECT n;
    std::memcpy(&n, sig, sizeof n);
    return n;
}

bool Matches(const SIGSELECT* sel, union SIGNAL* sig) {
    // sel[0] is the count of numbers that follow: {2, 10, 20} accepts 10 or 20; null or a zero
    // count accepts everything.
    if (!sel || sel[0] == 0) return true;
    const SIGSELECT n = SigNoOf(sig);
    for (SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == n) return true;
    return false;
}

// The calling thread's process; a thread the kernel did not start (the host's) gets one on
// first use.
PROCESS Self() {
    if (!t_current) {
        std::lock_guard<std::mutex> lock(g_kernelMtx);
        g_processes.push_back(std::make_unique<OseProcess>());
        g_processes.back()->name = "external";
        t_current = g_processes.back().get();
    }
    return t_current;
}

union SIGNAL* TakeMatching(PROCESS self, const SIGSELECT* sel) {
    // The caller holds self->mtx. Signals passed over keep their order: from 5, 7, 5 a selection
    // of 7 leaves 5, 5.
    for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
        if (Matches(sel, *it)) {
            union SIGNAL* s = *it;
            self->queue.erase(it);
            return s;
        }
    }
    return nullptr;
}

}  // namespace

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sigNo) {
    const OSBUFSIZE body = size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size;
    char* raw = static_cast<char*>(std::calloc(1, sizeof(SignalHeader) + body));
    if (!raw) return nullptr;
    SignalHeader* h = reinterpret_cast<SignalHeader*>(raw);
    h->magic = kSignalMagic;
    // Keeps the size asked for, even where the body was enlarged to hold the signal number.
    h->size = size;
    h->sender = nullptr;
    union SIGNAL* sig = reinterpret_cast<union SIGNAL*>(raw + sizeof(SignalHeader));
    std::memcpy(sig, &sigNo, sizeof sigNo);
    std::lock_guard<std::mutex> lock(g_kernelMtx);
    ++g_outstanding;
    return sig;
}

void free_buf(union SIGNAL** sig) {
    if (!sig || !*sig) return;
    SignalHeader* h = HeaderOf(*sig);
    h->magic = 0;
    std::free(h);
    *sig = nullptr;
    std::lock_guard<std::mutex> lock(g_kernelMtx);
    --g_outstanding;
}

void send(union SIGNAL** sig, PROCESS to) {
    if (!sig || !*sig || !to) return;
    // Must precede the push: once queued, the signal may be taken and freed by the receiver at any
    // moment.
    HeaderOf(*sig)->sender = Self();
    {
        std::lock_guard<std::mutex> lock(to->mtx);
        to->queue.push_back(*sig);
    }
    to->cv.notify_all();
    *sig = nullptr;
}

union SIGNAL* receive(const SIGSELECT* sel) {
    PROCESS self = Self();
    std::unique_lock<std::mutex> lock(self->mtx);
    for (;;) {
        // Tested before the queue, so a killed process gets no further signals; Kill frees what is
        // left.
        if (self->killed) throw sim::OseProcessKilled{};
        if (union SIGNAL* s = TakeMatching(self, sel)) return s;
        self->cv.wait(lock);
    }
}

PROCESS sender(union SIGNAL** sig) { return (sig && *sig) ? HeaderOf(*sig)->sender : nullptr; }

PROCESS current_process() { return Self(); }

void stop(PROCESS pid) {
    // A process that stops itself only waits to be removed.
    if (pid == Self()) {
        // Left only through the exception receive throws after a kill.
        for (;;) receive(nullptr);
    }
}

void delay(OSTIME ms) {
    std::lock_guard<std::mutex> lock(g_kernelMtx);
    // Nobody sleeps here; the time is only added up.
    g_delayMs += ms;
}

void dbgprintf(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_dbgMtx);
    g_dbgText += buf;
    static const bool echo = std::getenv("NANDPROG_DEBUG") != nullptr;
    if (echo) std::fputs(buf, stderr);
}

namespace sim {

PROCESS Ose::StartStatic(const OseStaticProcess& desc) {
    PROCESS p;
    {
        std::lock_guard<std::mutex> lock(g_kernelMtx);
        g_processes.push_back(std::make_unique<OseProcess>());
        p = g_processes.back().get();
        p->name = desc.name;
    }
    // Copied so that the new thread does not depend on desc outliving this call.
    void (*entry)() = desc.entry;
    p->thread = std::thread([p, entry] {
        // Must come before entry(), or Self() would register this thread a second time as
        // "external".
        t_current = p;
        try {
            entry();
        } catch (const OseProcessKilled&) {
        }
        std::lock_guard<std::mutex> lock(p->mtx);
        p->alive = false;
    });
    return p;
}

void Ose::Kill(PROCESS pid) {
    if (!pid) return;
    {
        // Without the lock the flag could change between receive's test and its wait, and the
        // wake-up would be lost.
        std::lock_guard<std::mutex> lock(pid->mtx);
        pid->killed = true;
    }
    pid->cv.notify_all();
    // Joined without the lock, which the thread needs to finish. This blocks until the process
    // next calls receive or returns from its entry.
    if (pid->thread.joinable()) pid->thread.join();
    std::lock_guard<std::mutex> lock(pid->mtx);
    for (union SIGNAL* s : pid->queue) free_buf(&s);
    pid->queue.clear();
}

union SIGNAL* Ose::ReceiveWithTimeout(const SIGSELECT* sel, std::chrono::milliseconds timeout) {
    PROCESS self = Self();
    std::unique_lock<std::mutex> lock(self->mtx);
    // Fixed once, so wake-ups by other signals don't extend it: with 100 ms, one at 60 ms leaves
    // 40.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (union SIGNAL* s = TakeMatching(self, sel)) return s;
        // A last look catches a signal queued just as the time ran out.
        if (self->cv.wait_until(lock, deadline) == std::cv_status::timeout) return TakeMatching(self, sel);
    }
}

const char* Ose::ProcessName(PROCESS pid) { return pid ? pid->name.c_str() : ""; }

bool Ose::IsAlive(PROCESS pid) {
    if (!pid) return false;
    std::lock_guard<std::mutex> lock(pid->mtx);
    return pid->alive;
}

long Ose::OutstandingSignals() {
    std::lock_guard<std::mutex> lock(g_kernelMtx);
    return g_outstanding;
}

u32 Ose::SignalSize(union SIGNAL* sig) { return sig ? HeaderOf(sig)->size : 0; }

u32 Ose::TotalDelayMs() {
    std::lock_guard<std::mutex> lock(g_kernelMtx);
    return g_delayMs;
}

std::string DebugChannel::Text() {
    std::lock_guard<std::mutex> lock(g_dbgMtx);
    return g_dbgText;
}

void DebugChannel::Clear() {
    std::lock_guard<std::mutex> lock(g_dbgMtx);
    g_dbgText.clear();
}

bool DebugChannel::Contains(const std::string& s) { return Text().find(s) != std::string::npos; }

}  // namespace sim
