#pragma once
// The last line of defence of the process. An exception nobody catches
// (std::terminate) and a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) each leave the short error log "Error_<stamp>.log" in LogsDir,
// then the process dies as it would have (same signal, core dump kept).
// Also takes the call stack of another thread on request, for the freeze
// watchdog.

#include <pthread.h>
#include <vector>

// Installs the terminate handler, the fatal-signal handlers (on an
// alternate stack for the calling thread) and the stack sampler. Once, on
// the user-interface thread, after the folders are known.
void InstallCrashHandler();
// Takes LogsDir again; the signal handlers can only use what was prepared.
void PrepareCrashLogPath();

// Installs only the handler of the stack-sampling signal; idempotent.
void InstallStackSampler();
// The return addresses of the thread, from the interrupted code outwards,
// taken by a real-time signal sent to it. False when the thread does not
// answer within the time-out.
bool SampleThreadStack(pthread_t thread, std::vector<void*>& frames, int timeoutMs = 2000);
int StackSampleSignal();
