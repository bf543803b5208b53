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
class TSyncEvent;
class TWDLinkList;

class TPassEntriesSyncThread : public TBaseOwnCloudThread {
public:
    TPassEntriesSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent);
    ~TPassEntriesSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    TSyncEvent* FItemsStoredEvent;
    std::unique_ptr<TDB> FDB;
};

// Fills the worker table's passwords entry.
void RegisterPasswordsWorker();
