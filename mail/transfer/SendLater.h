#pragma once
// TSendLaterManager: sends the Outbox messages whose planned time has come.
// One timer, armed for the earliest planned message; each planning reads
// the Outboxes on a connection of its own, freed after it. The first
// planning runs 10 seconds after the manager starts, so that messages
// already due go out shortly after the program starts. Ticks run on the
// user-interface thread.

#include <memory>

class TTimerThread;

class TSendLaterManager {
public:
    TSendLaterManager();
    ~TSendLaterManager();

    void OnTimer();
    // Starts the send workers of the accounts with messages due; arms the
    // timer for the first one planned later (off when there is none).
    void Schedule();

    TTimerThread& Timer() { return *FTimer; }
    bool FCancel = false;

private:
    std::unique_ptr<TTimerThread> FTimer;
};
