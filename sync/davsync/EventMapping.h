#pragma once
// The events worker's mapping between a program event and a CalDAV event:
// the standard iCalendar properties, and the rest of the event in private
// "X-VEXA-" properties that other clients keep untouched. Also the names
// of the reminder properties and the non-text link operations, which the
// other item workers use the same way. One mapping object lives for one
// worker run; it owns the category list it loads on first need.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TBaseOwnCloudThread;
class TCategoryList;
class TCDCalendar;
class TCDEvent;
class TCDItem;
class TDB;
class TSyncInfoList;
class TTask;
class TVexaItem;
class TWDLinkList;
namespace CloudSync {
class TNewItemIDs;
}

// "X-VEXA-REMINDER" and the index when above 0.
QString ReminderPropName(int Index);
// Value forms of the private properties.
int CustomInt(const TCDItem& Item, const QString& Name, int Default);
void SetCustomInt(TCDItem& Item, const QString& Name, int Value, int Default);
bool CustomFlag(const TCDItem& Item, const QString& Name);
void SetCustomFlag(TCDItem& Item, const QString& Name, bool Value);

void ApplyNonTextLinks(const TWDLinkList& Links, const QString& idItem, TVexaItem& Item);
void CollectNonTextLinks(TVexaItem& Item, const QString& idItem, TWDLinkList& Links);

class TEventMapping {
public:
    // SyncIDs gets the ids of the events taken from the server.
    TEventMapping(TBaseOwnCloudThread& Worker, TDB& DB, TWDLinkList& Links, QStringList& SyncIDs);
    ~TEventMapping();

    // The calendar pairings of per-collection mode (null otherwise) and the
    // client of a local calendar.
    TSyncInfoList* CalSyncInfo = nullptr;
    std::function<TCDCalendar*(qint64 idCalendar)> ClientOfCalendar;
    // The run's new ids, kept unique among themselves.
    CloudSync::TNewItemIDs* NewIDs = nullptr;

    void CopyEventToLocal(TCDEvent& Event, TTask& Task);
    // May replace Event by a new event of another collection. False when
    // the event is not to be written (read-only collection, no category
    // pairings).
    bool CopyEventToRemote(TTask& Task, TCDEvent*& Event);
    // Stores the category list when the mapping loaded it.
    void StoreCategories(bool InTransaction);

private:
    bool CategoryPairs(TSyncInfoList*& List);
    TCategoryList& Categories();
    void EventToRemote(TTask& Task, TCDEvent& Event, bool Instance);
    bool PrivateToRemote(TTask& Task, TCDEvent& Event);
    bool EventToLocal(TCDEvent& Event, TTask& Task, bool Instance);

    TBaseOwnCloudThread& FWorker;
    TDB& FDB;
    TWDLinkList& FLinks;
    QStringList& FSyncIDs;
    std::unique_ptr<TCategoryList> FCategories;
    TSyncInfoList* FCategPairs = nullptr;
    bool FCategTried = false;
};
