#pragma once
// The events worker of a cloud run: the program's events of the synced
// account against the events of the account's CalDAV collections, which
// the collections worker chose and listed. It pairs them through the
// pairing rows, copies and deletes on both sides within the profile's
// direction and date range, stores the local side in one transaction and
// then writes the server side in parallel batches. The coordinator owns it.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <functional>

class TCDEvent;
class TSyncEvent;
class TSyncInfoList;
class TTask;

class TTasksSyncThread : public TBaseOwnCloudThread {
public:
    TTasksSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent);
    ~TTasksSyncThread() override;

    // Test seam: called with the step after which a run may be broken off
    // (18: the local commit, 20: the batch store, 21: the pairing store).
    static std::function<void(int Step)>& FailureHook();

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    TSyncEvent* FItemsStoredEvent;
};

// Start, end and title as the local event has them, and, with calendar
// pairings, the event's collection paired with the local event's calendar.
bool EventMatches(const TCDEvent& Remote, TTask& Local, const TSyncInfoList* CalSyncInfo);
// The latest change of the event and of its changed occurrences (local time).
TDateTime EventLastModified(const TCDEvent& Remote);

// Fills the events entry of the worker table.
void RegisterTasksWorker();
