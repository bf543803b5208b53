#pragma once
// The password entries worker of a cloud run: the live password entries
// against the enciphered table "PassEntries.csv" of the cloud folder,
// stored locally in one transaction; the table is written back when a
// record changed or the coordinator still holds an older password. Made
// by the coordinator, which owns it.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <QStringList>
#include <memory>

class TDB;
class TPassGroupsSyncThread;
class TSyncEvent;
class TWDLinkList;

class TPassEntriesSyncThread : public TBaseOwnCloudThread {
public:
    TPassEntriesSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent);
    ~TPassEntriesSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    // The groups' pairs.
    TSyncInfoList* PartSyncInfo() const override;

    TSyncEvent* FItemsStoredEvent;
    std::unique_ptr<TDB> FDB;
    // Set after the local commit; the groups worker (freed first) waits for it.
    std::unique_ptr<TSyncEvent> FEntriesStored;
    std::unique_ptr<TPassGroupsSyncThread> FGroupsSyncThread;
};

// The password groups worker: the live groups against the enciphered
// "PassGroups.csv", once the entries are stored and paired. Made and owned
// by the entries worker.
class TPassGroupsSyncThread : public TBaseOwnCloudThread {
public:
    TPassGroupsSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncInfoList& PassSyncInfo, TSyncEvent& PassStoredEvent,
                          TSyncEvent* ItemsStoredEvent);
    ~TPassGroupsSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    TSyncInfoList& FPassSyncInfo;
    TSyncEvent& FPassStoredEvent;
    TSyncEvent* FItemsStoredEvent;
    std::unique_ptr<TDB> FDB;
};

// Fills the worker table's passwords entry.
void RegisterPasswordsWorker();
