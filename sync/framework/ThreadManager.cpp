/*
 * Keeps one timer armed for the profile that is due soonest. The open, a timer event and a reload
 * each end in PlanNextRun, which picks that profile from the loaded list and the last-run times
 * held in memory. When the timer fires, the profile is started and stamped, and the next one is
 * planned. The functions at the end hold the single scheduler; until StartThreadManager has
 * created it, a reload does nothing.
 */
#include "sync/framework/ThreadManager.h"

#include "core/db/DB.h"
#include "core/items/SyncProfile.h"
#include "core/utils/TimerThread.h"
#include "sync/framework/SyncThreads.h"

#include <QThread>
#include <algorithm>

namespace {

std::unique_ptr<TThreadManager> GThreadManager;

// The pause between two starts of the open and the close.
constexpr int StartPauseMs = 100;
constexpr double TieDays = 1.0 / 86400000.0;

} // namespace

TThreadManager::TThreadManager(TDB& DB)
    : FDB(CloneDB(DB)), FTimer(std::make_unique<TTimerThread>()),
      FThreads(std::make_unique<TThreadParamList>(*FDB)) {
    FTimer->SetInterval(0);
    FTimer->SetOnTimer([this] { TimerFired(); });
}

TThreadManager::~TThreadManager() {
    // The timer goes first because its handler uses the list and the connection. The list was
    // built on FDB, so it must be gone before FDB is.
    FTimer.reset();
    FThreads.reset();
    FDB.reset();
}

// Searches from the newest entry and appends one with time 0 for an unknown profile, so there is
// always a result. The reference points into a vector that a later call may grow, so use it at
// once and don't keep it.
TThreadManager::TThreadRun& TThreadManager::FindRun(qint32 idThread) {
    for (auto it = FThreadRun.rbegin(); it != FThreadRun.rend(); ++it)
        if (it->idThread == idThread) return *it;
    FThreadRun.push_back({idThread, TDateTime(0)});
    return FThreadRun.back();
}

void TThreadManager::RunOnStart() {
    FThreads->LoadAll();
    for (qsizetype i = 0; i < FThreads->Count(); ++i) {
        const qint32 id = FThreads->Get(i)->idThreadParam();
        // Stamped whether or not the profile starts here, so one with RunEvery 30 is first due 30
        // minutes after the open.
        FindRun(id).LastRun = TDateTime::Now();
        if (FThreads->Get(i)->Run() & trOnStart) {
            StartSyncThread(id);
            QThread::msleep(StartPauseMs);
        }
    }
    PlanNextRun();
}

void TThreadManager::RunOnExit() {
    FThreads->LoadAll();
    for (qsizetype i = 0; i < FThreads->Count(); ++i) {
        if (!(FThreads->Get(i)->Run() & trOnExit)) continue;
        StartSyncThread(FThreads->Get(i)->idThreadParam());
        QThread::msleep(StartPauseMs);
    }
}

void TThreadManager::TimerFired() {
    const qint32 id = FCurThread;
    if (id <= 0) return;
    StartSyncThread(id);
    // Also when the start was refused: the next try is RunEvery later.
    FindRun(id).LastRun = TDateTime::Now();
    PlanNextRun();
}

void TThreadManager::PlanNextRun() {
    // Stays off when no profile has a positive RunEvery.
    FTimer->SetEnabled(false);
    FCurThread = 0;
    double best = 0;
    for (qsizetype i = 0; i < FThreads->Count(); ++i) {
        const TThreadParam* profile = FThreads->Get(i);
        if (profile->RunEvery() <= 0) continue;
        // RunEvery is in minutes and times count in days: 36 minutes add 36 / 1440 = 0.025. The
        // sum is above 0 even for a last run of 0, so best == 0 can mean that none is chosen yet.
        const double next = FindRun(profile->idThreadParam()).LastRun.Value() + profile->RunEvery() / 1440.0;
        // Sums of day fractions differ in their last bits: times within a
        // millisecond are a tie, which the earlier profile wins.
        if (best == 0 || next < best - TieDays) {
            best = next;
            FCurThread = profile->idThreadParam();
        }
    }
    if (FCurThread > 0) {
        FTimer->SetTime(TDateTime(best));
        FTimer->SetEnabled(true);
    }
}

TDateTime TThreadManager::PlannedTime() const {
    return FCurThread > 0 ? FTimer->Time() : TDateTime(0);
}

void TThreadManager::Reload() {
    FThreads->LoadAll();
    std::vector<qint32> ids;
    for (qsizetype i = 0; i < FThreads->Count(); ++i) ids.push_back(FThreads->Get(i)->idThreadParam());
    // Last-run times are kept over a reload, so known profiles don't begin their wait again.
    RemoveSyncThreadsNotIn(ids);
    PlanNextRun();
}

TThreadManager* ThreadManager() {
    return GThreadManager.get();
}

void StartThreadManager(bool RunStartup) {
    if (!GThreadManager) {
        TDB* db = SyncDatabase();
        if (!db) return;
        GThreadManager = std::make_unique<TThreadManager>(*db);
    }
    if (RunStartup) GThreadManager->RunOnStart();
}

void StopThreadManager() {
    if (GThreadManager) GThreadManager->RunOnExit();
    FreeEmptySyncThreads();
}

void ReloadSyncSchedule() {
    if (GThreadManager) GThreadManager->Reload();
}

void FreeThreadManager() {
    GThreadManager.reset();
}
