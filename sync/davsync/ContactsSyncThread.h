#pragma once
// The contacts worker of a cloud run: the live contacts of one account
// against the vCards of one CardDAV address book ("VexaPlanner"), through
// the pair rows of the profile, stored locally in one transaction and sent
// in one batch store. It starts the link and attachments workers of the
// contacts and hands the ids it copied from the server to the link
// translation worker at the end. Owned by the coordinator.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <mutex>

class TCDAddressbook;
class TContGroupsSyncThread;
class TDB;
class TSyncEvent;
class TWDLinkList;

class TContactsSyncThread : public TBaseOwnCloudThread {
public:
    TContactsSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent);
    ~TContactsSyncThread() override;

    // Test seam: called with the step after which a run may be broken off
    // (16: before the local commit, 17: just after it).
    static std::function<void(int Step)>& FailureHook();
    // The groups' pairs.
    TSyncInfoList* PartSyncInfo() const override;

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    std::unique_ptr<TCDAddressbook> NewAddressbook();

    TSyncEvent* FItemsStoredEvent;
    std::unique_ptr<TDB> FDB;
    // Shared with the groups worker, which is freed first.
    std::unique_ptr<TCDAddressbook> FAddressbook;
    std::unique_ptr<TWDLinkList> FLinks;
    QStringList FSyncIDs;
    std::mutex FStoreLock;
    std::unique_ptr<TSyncEvent> FContStored;
    std::unique_ptr<TContGroupsSyncThread> FGroupsSyncThread;
};

// Live contacts (status 0, no collected addresses) of the account that no
// pair names, or pairs without such a contact.
bool LocalContactsChanged(TDB& DB, const TSyncInfoList& Pairs, qint32 idAccount);

// A card's last-modified time (whole seconds) is before the item's change
// time, compared at the card's resolution: the same second gives the card.
bool CardOlderThan(TDateTime CardModified, TDateTime ItemChanged);

// The href of a card the server reports unchanged, as the server writes it
// (so a multiget fills its placeholder), and of a new card (a fresh uid).
QString PlaceholderCardHRef(const TCDAddressbook& Book, const QString& IDStr);
QString NewCardHRef(const TCDAddressbook& Book);

// The keys of the book's cards still marked for the batch: those a batch
// stopped by a cancel did not send, whose pairings are not stored as sent.
QSet<qint64> UnsentCards(const TCDAddressbook& Book);

// Fills the worker table's contacts entry.
void RegisterContactsWorker();
