#pragma once
// The program's list of sync runs: one entry per started run, at most one
// unfinished run per profile, guarded by one lock. Every routine runs on the
// user-interface thread. The list, its lock and the hidden status window are
// made by the first start.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TBaseSynchrThread;
class TDB;

using TSyncThreadList = std::vector<std::unique_ptr<TBaseSynchrThread>>;

// The lock and the list; null before the first start and after the release.
std::mutex* SyncThreadsLock();
TSyncThreadList* SyncThreads();

// The profile's sync type on DB: a missing row or a negative value count as 0.
int GetProfileSyncType(TDB& DB, qint32 idThread);

void StartSyncThread(qint32 idThread);
// Terminates every listed run of the profile. Callers use StopSyncThread of
// the profiles' unit, which reaches this through the hook installed here.
void StopProfileSyncThreads(qint32 idThread);
void StopAllSyncThreads();
// A listed run is neither finished nor waiting in its message loop.
bool IsSyncRunning();
// The newest listed run of the profile: true with its Finished flag and
// whether it has an error text; false (both false) with none.
bool GetSyncThreadState(qint32 idThread, bool& Finished, bool& Failed);
// The Finished flag of the progress record of the profile's listed run.
bool GetSyncStatusFinished(qint32 idThread);
// A listed run waits in its message loop and has not finished.
bool IsSyncServerWaiting();
// The handler of the stop-threads event: terminates the waiting runs and
// returns once they have left their loops.
void StopWaitingSyncThreads();
// Releases the scheduler, the status window, the list and its lock; every
// run is stopped and waited for outside the lock.
void FreeSyncThreads();
// Frees the list and its lock when no run is listed (the scheduler's stop).
void FreeEmptySyncThreads();

// Takes the runs of the removed profiles off the list (under the lock, and
// off the status window) and waits for them outside it.
void RemoveSyncThreadsNotIn(const std::vector<qint32>& Profiles);

// Waits for a run taken off the list, answering its pending call into the
// user-interface thread as cancelled; then frees it.
void WaitAndFreeSyncThread(std::unique_ptr<TBaseSynchrThread> Run);

// The connection runs are made from (the main window's); installed at start-up.
void SetSyncDatabaseProvider(std::function<TDB*()> Provider);
TDB* SyncDatabase();
