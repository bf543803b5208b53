#pragma once
// The sync scheduler: starts the profiles whose Run set asks for the open or
// the close of the database, and every profile with a positive RunEvery that
// many minutes after its last run. One per program, owned here; it starts
// runs only through StartSyncThread. Last-run times live in memory only.

#include "core/utils/DateTime.h"

#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TTimerThread;
class TThreadParamList;

class TThreadManager {
public:
    // The last run of one profile seen.
    struct TThreadRun {
        qint32 idThread = 0;
        TDateTime LastRun;
    };

    // On a clone of DB.
    explicit TThreadManager(TDB& DB);
    ~TThreadManager();
    TThreadManager(const TThreadManager&) = delete;
    TThreadManager& operator=(const TThreadManager&) = delete;

    TThreadRun& FindRun(qint32 idThread);
    void RunOnStart();
    void RunOnExit();
    void TimerFired();
    void PlanNextRun();
    void Reload();

    // The profile the timer is armed for (0: off) and its due time.
    qint32 CurThread() const { return FCurThread; }
    TDateTime PlannedTime() const;
    const std::vector<TThreadRun>& ThreadRuns() const { return FThreadRun; }

private:
    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TTimerThread> FTimer;
    std::unique_ptr<TThreadParamList> FThreads;
    qint32 FCurThread = 0;
    std::vector<TThreadRun> FThreadRun;
};

// The scheduler; null when none.
TThreadManager* ThreadManager();
// Creates it on the sync database when none exists; RunStartup runs the
// profiles of the open (else it stays idle until ReloadSyncSchedule).
void StartThreadManager(bool RunStartup);
// Runs the profiles of the close; frees the list of runs when it is empty.
void StopThreadManager();
void ReloadSyncSchedule();
void FreeThreadManager();
