// The kernel services the module uses: one static process, signals, delay and the debug
// channel. Signal words that carry a pointer are pointer-sized, so a pointer fits on any host.
#pragma once
#include <cstdarg>

#include "basetypes.h"

typedef u32 SIGSELECT;
typedef u32 OSBUFSIZE;
typedef u32 OSTIME;
typedef struct OseProcess* PROCESS;

// Every signal begins with its number; the rest is the user's.
union SIGNAL;

struct OseSignalHeader {
    SIGSELECT sigNo;
};

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sigNo);
// sel[0] = number of entries that follow; 0 = any signal.
union SIGNAL* receive(const SIGSELECT* sel);
PROCESS sender(union SIGNAL** sig);
void send(union SIGNAL** sig, PROCESS to);
void free_buf(union SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
void delay(OSTIME ms);

// A static process the kernel starts when the module is loaded.
struct OseStaticProcess {
    const char* name;
    void (*entry)();
    u32 stackSize;
    u32 priority;
};

// Developer traces; never shown to the operator.
void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
