#pragma once
// The contact groups worker of a cloud run: the live groups of the
// contacts' account against the group vCards of the contacts' address
// book. The contacts worker makes it with its book, link table and store
// lock, and owns it; it starts once the contacts are stored locally and
// stores its cards through the same client under the same lock.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <QStringList>
#include <memory>
#include <mutex>

class TCDAddressbook;
class TDB;
class TSyncEvent;
class TSyncInfoList;
class TWDLinkList;

class TContGroupsSyncThread : public TBaseOwnCloudThread {
public:
    TContGroupsSyncThread(TOwnCloudSyncThread& ThreadManager, TCDAddressbook& Addressbook, TSyncInfoList& ContSyncInfo,
                          TWDLinkList& Links, QStringList& SyncIDs, TSyncEvent& ContStoredEvent,
                          TSyncEvent* ItemsStoredEvent, std::mutex& AddrbookStoreLock, bool ABNoChange);
    ~TContGroupsSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    struct TGroupsPass;
    TCDAddressbook& FAddressbook;
    TSyncInfoList& FContSyncInfo;
    TWDLinkList& FLinks;
    QStringList& FSyncIDs;
    TSyncEvent& FContStoredEvent;
    TSyncEvent* FItemsStoredEvent;
    std::mutex& FAddrbookStoreLock;
    bool FABNoChange;
    std::unique_ptr<TDB> FDB;
};
