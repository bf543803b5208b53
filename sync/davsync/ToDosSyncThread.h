#pragma once
// The to-dos worker of a cloud run: the program's to-dos of the synced
// account against the to-dos of the account's CalDAV collections, the twin
// of the events worker on the reconcile pass (parents before their
// subtasks on both sides). Besides its link and attachment workers it starts
// the to-do lists worker (the lists against "ToDoLists.csv") and the field
// definitions worker of the to-dos, which its mapping needs, and joins
// them before it ends. The coordinator owns it.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <functional>

class TCDTask;
class TSyncEvent;
class TSyncInfoList;
class TToDo;
class TToDoMapping;

class TToDosSyncThread : public TBaseOwnCloudThread {
public:
    TToDosSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent);
    ~TToDosSyncThread() override;

    // Test seam: called with the step after which a run may be broken off
    // (18: the local commit, 20: the batch store, 21: the pairing store).
    static std::function<void(int Step)>& FailureHook();

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    TSyncEvent* FItemsStoredEvent;
};

// The to-do lists of the synced account against "ToDoLists.csv"; the
// to-dos worker starts it and reads its pairings after its done event.
class TToDoListsSyncThread : public TBaseOwnCloudThread {
public:
    explicit TToDoListsSyncThread(TOwnCloudSyncThread& ThreadManager);
    ~TToDoListsSyncThread() override;

    // The remote id of the default to-do list; 0 when it has no pairing.
    qint32 FDefaultCDidList = 0;

protected:
    void ExecuteSync() override;

private:
    std::unique_ptr<TDB> FDB; // outlives the pairing list on it
};

// Start, due time and title as the local to-do has them; then the list
// (by the list property in single-collection mode, by the collection with
// collection pairings) and, in single-collection mode, the parent.
bool ToDoMatches(const TCDTask& Remote, TToDo& Local, const TToDoMapping& Context);

// Fills the to-dos entry of the worker table.
void RegisterToDosWorker();
