#pragma once
// The calendar collections worker of a cloud run: it finds the account's
// CalDAV collections and lays the program's calendars and to-do lists onto
// them (one shared "VexaPlanner" collection, or one collection per calendar
// and list with SyncCalendars=1), decides from the CTags and the local
// change times whether events and to-dos need a sync, and loads the changed
// resources of every changed collection. The events and to-dos workers work
// on the collection clients it leaves behind; the coordinator owns it and
// keeps its CTags and tokens in the profile at the end of the run.

#include "core/items/SyncProfile.h"
#include "core/utils/ItemID.h"
#include "core/platform/StringList.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TCDCalendar;
class TCDCollection;
class TCDItem;
class TDB;
class TSyncInfo;
class TSyncInfoList;

namespace CloudSync {
// The ids of the items a run creates, unique among themselves. A new item's
// id is its creation second and a random number: thousands made in one
// second would now and then draw one twice (and the second upload be
// refused); one taken already is drawn again. Shared by the workers.
class TNewItemIDs {
public:
    void Claim(TCDItem& Item);

private:
    std::mutex FLock;
    QSet<QString> FTaken;
};
} // namespace CloudSync

class TCalendarSyncThread : public TBaseOwnCloudThread, public ICloudCalendarWorker {
public:
    explicit TCalendarSyncThread(TOwnCloudSyncThread& ThreadManager);
    ~TCalendarSyncThread() override;

    // What the item workers read once the done event is set.
    const std::vector<std::unique_ptr<TCDCalendar>>& CDCalendars() const { return FCDCalendars; }
    TSyncInfoList* CalSyncInfo() const { return FCalSyncInfo.get(); }
    TSyncInfoList* ListSyncInfo() const { return FListSyncInfo.get(); }
    const QStringList& CalNoChange() const { return FCalNoChange; }
    const QStringList& ListNoChange() const { return FListNoChange; }
    bool PerCollection() const { return FPerCollection; }
    CloudSync::TNewItemIDs& NewItemIDs() { return FNewItemIDs; }

    // ICloudCalendarWorker
    TCDCalendar* VexaCalendar() override { return FVexaCalendar; }
    TCDCalendar* FindCalendarClient(const QString& URL) override;
    TStringList& TaskCTags() override { return FTaskCTags; }
    TStringList& ToDoCTags() override { return FToDoCTags; }
    TStringList& TaskTokens() override { return FTaskTokens; }
    TStringList& ToDoTokens() override { return FToDoTokens; }

    std::unique_ptr<TCDCalendar> NewCDCalendar();
    void DeleteCollection(const QString& URL);
    void RenameCollection(const QString& URL, const QString& NewName);
    void ChangeCollectionColor(const QString& URL, qint32 NewColor);
    void LoadChanges(TCDCalendar& Client);

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    // A collection as the reconcile pass sees it, and the pass of the
    // calendars (or to-do lists) of the account against the collections.
    struct TCollectionEntry;
    template <class TList, class TContainer> struct TCollectionsPass;
    template <class TList, class TContainer>
    void SyncCollections(TDB& DB, qint32 idAccount, TSyncInfoList& Pairings, bool ToDos);
    bool NeedsLoading(const TCDCalendar& Client, bool Events, bool ToDos) const;

    // Destroyed in reverse: the account client first (unless it is one of
    // the collection clients), then the clients, the pairings and the lists.
    TStringList FTaskCTags, FTaskNewCTags, FToDoCTags, FToDoNewCTags, FTaskTokens, FToDoTokens;
    QStringList FCalNoChange, FListNoChange;
    std::unique_ptr<TDB> FDB; // the pairing lists live on it
    std::unique_ptr<TSyncInfoList> FCalSyncInfo, FListSyncInfo;
    std::vector<std::unique_ptr<TCDCalendar>> FCDCalendars;
    std::unique_ptr<TCDCalendar> FVexaCalendarOwned;
    TCDCalendar* FVexaCalendar = nullptr;
    bool FPerCollection = false;
    CloudSync::TNewItemIDs FNewItemIDs;
};

namespace CloudSync {
// TextHash64 of the last path step of a collection URL.
qint64 CollectionID(const QString& URL);
// The low 32 bits of TextHash64 of "name|colour".
qint32 CollectionHash(const QString& Name, qint32 Color);
qint32 CollectionHash(const TCDCollection& Collection);
// The comma text the coordinator writes, read back into name=value lines.
QStringList ReadCommaText(const QString& Text);
QString WriteCommaText(const QStringList& Lines);

// Whether local items of the kind were added or removed since the pairings
// were stored (live items against the pairing rows' local ids).
bool LocalItemsChanged(TDB& DB, TItemType ItemType, const TSyncInfoList& Pairings, qint32 idAccount);

// The collection client holding the items of a local calendar or to-do
// list; null when there is none (or no calendar worker in the run).
TCDCalendar* GetCDCalendar(TOwnCloudSyncThread& Manager, qint64 idContainer);
// True when the container's client listed only changes and ID was not
// among them: the item is present and unchanged on the server.
bool IsNotReported(TOwnCloudSyncThread& Manager, qint64 idContainer, const QString& ID);
TCalendarSyncThread* CalendarWorker(TOwnCloudSyncThread& Manager);

// The collection a new local event or to-do goes up to: with one
// collection that one; with several the one paired with the item's
// calendar or list (ContainerPairs), else the first. Null without any.
TCDCalendar* ClientForNewItem(const std::vector<std::unique_ptr<TCDCalendar>>& Clients, TSyncInfoList* ContainerPairs,
                              qint64 idContainer);

// The hrefs of the placeholders of server items reported unchanged, as the
// server writes them, so that a multiget fills the placeholder; each
// collection's path is looked up once.
class TPlaceholderHRefs {
public:
    QString HRef(const TCDCalendar& Client, const QString& IDStr);

private:
    std::unordered_map<const TCDCalendar*, QString> FPaths;
};

// The pairings of one batch store of events or to-dos kept in step with
// what the server confirmed: a row is stored only for an item whose own
// request went through, so that one refused upload among many leaves the
// others paired (and the next run neither matches nor duplicates them).
class TBatchPairings {
public:
    explicit TBatchPairings(TSyncInfoList& Pairings) : FPairings(Pairings) {}
    // The row of an item marked for deletion, taken out of the list: it
    // comes back when the deletion is refused.
    void Deleted(const TCDItem& Item, const TSyncInfo& Row);
    // Before the row follows its item into another collection (From is
    // marked for deletion there).
    void Moving(const TSyncInfo& Row, const TCDItem& From);
    // The batch of every client, each taking its turn whatever the others
    // did; answers the first failure (null when everything went through).
    std::exception_ptr Store(const std::vector<std::unique_ptr<TCDCalendar>>& Clients, bool ToDos, int MaxThreads);
    // Mends the rows of the items the server did not confirm: a new row is
    // forgotten, a changed one keeps its stored state, a moved one whose old
    // resource is gone is removed (its item goes up anew), a removed one
    // comes back. Before the list is stored.
    void Mend();
    bool AnyFailed() const { return !FFailed.empty(); }
    bool Failed(const TCDItem& Item) const { return FFailed.count(&Item) > 0; }

private:
    struct TRowData {
        qint64 idRecord = 0, idLocalRecord = 0;
        qint32 Hash = 0;
        QString IDStr, ID2Str;
    };
    static TRowData DataOf(const TSyncInfo& Row);
    TSyncInfoList& FPairings;
    std::unordered_map<const TCDItem*, TRowData> FDeleted;
    std::unordered_map<const TSyncInfo*, std::pair<const TCDItem*, TRowData>> FMoved;
    std::unordered_set<const TCDItem*> FFailed;
    std::vector<const TCDItem*> FFailedOrder;
};
} // namespace CloudSync

// Fills the calendars entry of the worker table.
void RegisterCalendarWorker();
