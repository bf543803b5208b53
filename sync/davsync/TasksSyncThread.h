#pragma once
// The events worker of a cloud run: the program's events of the synced
// account against the events of the account's CalDAV collections, which
// the collections worker chose and listed, within the profile's date
// range. It supplies the listing, the fetch, the mapping both ways, the
// matching rule and the change tests to the reconcile pass, which pairs,
// copies and deletes within the profile's direction, stores the local side
// with its pairings in one transaction, then has the server side written in
// parallel batches and stores the pairings of what went. The coordinator
// owns it.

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
