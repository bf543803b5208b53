#pragma once
// Holds SIGINT and SIGTERM back on the calling thread while it lives, and
// restores the thread's previous mask afterwards. Threads started meanwhile
// (the database engine's at attach time, the program's own workers) inherit
// the held mask, so only the user-interface thread ever runs a quit handler.

#include <csignal>
#include <pthread.h>

class TQuitSignalMask {
public:
    TQuitSignalMask() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &FOld);
    }
    ~TQuitSignalMask() { pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }
    TQuitSignalMask(const TQuitSignalMask&) = delete;
    TQuitSignalMask& operator=(const TQuitSignalMask&) = delete;

private:
    sigset_t FOld;
};
