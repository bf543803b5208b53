/*
 * Keeps the list of sync runs and carries out their start, stop, state queries and release on the
 * user-interface thread. StartSyncThread makes the list and its lock, drops runs that are done
 * with and starts a new one; the other routines return at once while there is no list. Terminate
 * only asks a run to stop, so a routine that frees runs first moves them off the list under the
 * lock and then waits outside it in WaitAndFreeSyncThread. The status window is reached through
 * hooks and may be absent.
 */
#include "sync/framework/SyncThreads.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/items/SyncInfo.h"
#include "core/settings/FileServices.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SyncRunsView.h"
#include "sync/framework/SynchrThread.h"
#include "sync/framework/ThreadManager.h"

#include <QThread>
#include <algorithm>

namespace {

std::unique_ptr<std::mutex> GSyncThreadsLock;
std::unique_ptr<TSyncThreadList> GSyncThreads;
std::function<TDB*()> GDatabaseProvider;

TSyncRunsViewHooks& RunsViewHooks() {
    static TSyncRunsViewHooks hooks;
    return hooks;
}

bool MayRunOffline(int SyncType) {
    return SyncType == stUnknown || SyncType == stOutlook || SyncType == stImpiCal || SyncType == stiPhone ||
           SyncType == stAndroid;
}

void EnsureSyncThreads() {
    if (!GSyncThreads) {
        GSyncThreads = std::make_unique<TSyncThreadList>();
        TDBEvents::RegisterEvent(dbeStopThreads, &StopWaitingSyncThreads);
    }
    if (!GSyncThreadsLock) GSyncThreadsLock = std::make_unique<std::mutex>();
    if (RunsViewHooks().Ensure) RunsViewHooks().Ensure();
}

void RemoveRow(TBaseSynchrThread* Run) {
    if (TSyncRunsView* view = SyncRunsView()) view->RemoveRun(Run);
}

} // namespace

std::mutex* SyncThreadsLock() {
    return GSyncThreadsLock.get();
}

TSyncThreadList* SyncThreads() {
    return GSyncThreads.get();
}

void SetSyncRunsViewHooks(TSyncRunsViewHooks Hooks) {
    RunsViewHooks() = std::move(Hooks);
}

TSyncRunsView* SyncRunsView() {
    return RunsViewHooks().Current ? RunsViewHooks().Current() : nullptr;
}

void SetSyncDatabaseProvider(std::function<TDB*()> Provider) {
    GDatabaseProvider = std::move(Provider);
}

TDB* SyncDatabase() {
    return GDatabaseProvider ? GDatabaseProvider() : nullptr;
}

int GetProfileSyncType(TDB& DB, qint32 idThread) {
    const qint32 type = DB.ReadFieldAsInteger(QStringLiteral("select SyncType from ThreadView where idThread=:P0"),
                                              idThread);
    return type < 0 ? 0 : type;
}

void StartSyncThread(qint32 idThread) {
    TDB* db = SyncDatabase();
    if (!db) return;
    const int syncType = GetProfileSyncType(*db, idThread);
    if (OfflineMode && !MayRunOffline(syncType)) return;
    SendAnaliticsEvent(TSynchrThread::SyncTypeCaption(syncType), QString(), QString());
    EnsureSyncThreads();

    // Runs taken off the list are parked here and freed after the lock is released, as a run may
    // need the lock to end. Declared outside the locked block, so that the early return below also
    // unlocks before they are destroyed.
    std::vector<std::unique_ptr<TBaseSynchrThread>> freed;
    TBaseSynchrThread* started = nullptr;
    {
        std::lock_guard guard(*GSyncThreadsLock);
        TSyncThreadList& list = *GSyncThreads;
        // Counts down so that erasing shifts only entries already visited: with three runs i is 2,
        // 1, 0. A finished run with an error text stays listed, so its error can still be seen.
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i]->Finished() && list[i]->Error().isEmpty()) {
                RemoveRow(list[i].get());
                freed.push_back(std::move(list[i]));
                list.erase(list.begin() + qsizetype(i));
            }
        }
        // At most one entry of the profile is left now. An unfinished one is shown at the top and
        // no second run starts; a finished one, kept for its error, gives way to the new run.
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i]->idThread() != idThread) continue;
            if (!list[i]->Finished()) {
                if (TSyncRunsView* view = SyncRunsView()) view->MoveRunToTop(list[i].get());
                return;
            }
            RemoveRow(list[i].get());
            freed.push_back(std::move(list[i]));
            list.erase(list.begin() + qsizetype(i));
            break;
        }
        std::unique_ptr<TBaseSynchrThread> run;
        if (TSyncThreadFactory factory = TSyncAdapters::ThreadFactory(syncType)) run = factory(idThread, *db);
        // Also the fallback for a type with its own thread class but no factory: the plain run
        // then reports the missing adapter in Dispatch.
        if (!run) run = std::make_unique<TSynchrThread>(idThread, *db, syncType, true);
        // Taken before the move, which leaves run null; the list owns the object from then on.
        started = run.get();
        list.push_back(std::move(run));
        started->Start();
        if (TSyncRunsView* view = SyncRunsView()) view->RunStarted(started);
    }
    // The finished runs' threads have ended; freeing them waits for nothing.
    for (auto& run : freed) WaitAndFreeSyncThread(std::move(run));
}

// Only asks the runs to end. They stay listed until a later start or a release takes them off.
void StopProfileSyncThreads(qint32 idThread) {
    if (!GSyncThreadsLock || !GSyncThreads) return;
    std::lock_guard guard(*GSyncThreadsLock);
    for (auto& run : *GSyncThreads)
        if (run->idThread() == idThread) run->Terminate();
}

void StopAllSyncThreads() {
    if (!GSyncThreadsLock || !GSyncThreads) return;
    std::lock_guard guard(*GSyncThreadsLock);
    for (auto& run : *GSyncThreads) run->Terminate();
}

bool IsSyncRunning() {
    if (!GSyncThreadsLock || !GSyncThreads) return false;
    std::lock_guard guard(*GSyncThreadsLock);
    return std::any_of(GSyncThreads->begin(), GSyncThreads->end(),
                       [](const auto& run) { return !run->Finished() && !run->Wait(); });
}

bool GetSyncThreadState(qint32 idThread, bool& Finished, bool& Failed) {
    Finished = false;
    Failed = false;
    if (!GSyncThreadsLock || !GSyncThreads) return false;
    std::lock_guard guard(*GSyncThreadsLock);
    // New runs are added at the back, so the search from the end meets the newest first.
    for (auto it = GSyncThreads->rbegin(); it != GSyncThreads->rend(); ++it) {
        if ((*it)->idThread() != idThread) continue;
        Finished = (*it)->Finished();
        Failed = !(*it)->Error().isEmpty();
        return true;
    }
    return false;
}

bool GetSyncStatusFinished(qint32 idThread) {
    if (!GSyncThreadsLock || !GSyncThreads) return false;
    std::lock_guard guard(*GSyncThreadsLock);
    // An entry without a progress record is passed over and the search goes on to older entries.
    for (auto it = GSyncThreads->rbegin(); it != GSyncThreads->rend(); ++it)
        if ((*it)->idThread() == idThread)
            if (TStatusPtr status = (*it)->GetStatus()) return status->Finished;
    return false;
}

bool IsSyncServerWaiting() {
    if (!GSyncThreadsLock || !GSyncThreads) return false;
    std::lock_guard guard(*GSyncThreadsLock);
    return std::any_of(GSyncThreads->begin(), GSyncThreads->end(),
                       [](const auto& run) { return run->Wait() && !run->Finished(); });
}

// The lock is released before the polling, because IsSyncServerWaiting takes it again and the
// mutex is not recursive. The user-interface thread sleeps in steps of 50 ms until no unfinished
// run is waiting.
void StopWaitingSyncThreads() {
    if (!GSyncThreadsLock || !GSyncThreads) return;
    {
        std::lock_guard guard(*GSyncThreadsLock);
        for (auto& run : *GSyncThreads)
            if (run->Wait() && (!run->Finished() || !run->Scheduled())) run->Terminate();
    }
    while (IsSyncServerWaiting()) QThread::msleep(50);
}

// Waits in slices of 20 ms, because the run may itself be blocked in a call into this thread,
// which cannot be served during the wait. Abandoning the call after each slice lets the run go on
// to its end; one long wait would deadlock.
void WaitAndFreeSyncThread(std::unique_ptr<TBaseSynchrThread> Run) {
    if (!Run) return;
    // Null for a run of another class, which is simply waited for.
    auto* synchr = dynamic_cast<TSynchrThread*>(Run.get());
    if (!Run->Terminated() && !Run->Finished()) Run->Terminate();
    while (!Run->wait(20))
        if (synchr) synchr->AbandonPendingCall();
    Run.reset();
}

void RemoveSyncThreadsNotIn(const std::vector<qint32>& Profiles) {
    if (!GSyncThreadsLock || !GSyncThreads) return;
    // Collected under the lock, freed after it. An empty Profiles takes every run off the list.
    std::vector<std::unique_ptr<TBaseSynchrThread>> removed;
    {
        std::lock_guard guard(*GSyncThreadsLock);
        TSyncThreadList& list = *GSyncThreads;
        for (size_t i = list.size(); i-- > 0;) {
            if (std::find(Profiles.begin(), Profiles.end(), list[i]->idThread()) != Profiles.end()) continue;
            // Stopped first, so that a run in a call into this thread or
            // about to need the lock gives up while it is waited for.
            list[i]->Terminate();
            // The row goes while the run still exists, as the window knows it by its pointer.
            RemoveRow(list[i].get());
            removed.push_back(std::move(list[i]));
            list.erase(list.begin() + qsizetype(i));
        }
    }
    for (auto& run : removed) WaitAndFreeSyncThread(std::move(run));
}

void FreeEmptySyncThreads() {
    if (!GSyncThreadsLock) return;
    // A mutex must not be destroyed while held, so the flag carries the decision out of the locked
    // block and the lock is freed after it.
    bool freed = false;
    {
        std::lock_guard guard(*GSyncThreadsLock);
        if (GSyncThreads && GSyncThreads->empty()) {
            GSyncThreads.reset();
            freed = true;
        }
    }
    if (freed) GSyncThreadsLock.reset();
}

void FreeSyncThreads() {
    FreeThreadManager();
    if (RunsViewHooks().Free) RunsViewHooks().Free();
    if (!GSyncThreadsLock) {
        GSyncThreads.reset();
        return;
    }
    std::unique_ptr<TSyncThreadList> list;
    {
        std::lock_guard guard(*GSyncThreadsLock);
        // Emptied first, so that a routine called while the runs are waited for sees no list and
        // returns.
        list = std::move(GSyncThreads);
        // All runs are asked to stop before the first is waited for, so they wind down side by
        // side.
        if (list)
            for (auto& run : *list)
                if (!run->Terminated()) run->Terminate();
    }
    if (list)
        for (auto& run : *list) WaitAndFreeSyncThread(std::move(run));
    // Freed last, since a run may still use the lock until its thread has ended.
    GSyncThreadsLock.reset();
}
