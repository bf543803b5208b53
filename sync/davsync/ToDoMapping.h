#pragma once
// The to-dos worker's mapping between a program to-do and a CalDAV to-do:
// the standard properties other clients understand and the rest (list,
// parent, custom field values, assignees, display settings) in private
// "X-VEXA-" properties. One mapping object lives for one worker run with
// the pairings the worker hands it; it owns the category list it loads on
// first need. Also the value rules that need no run.

#include "core/utils/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TBaseOwnCloudThread;
class TCategoryList;
class TCDCalendar;
class TCDTask;
class TDB;
class TSyncInfoList;
class TToDo;
class TWDLinkList;
namespace CloudSync {
class TNewItemIDs;
}

// 3 → 1, 2 → 3, 1 → 5, 0 → 0, -1 → 7, -2 → 9.
int ToDoPriorityToCalDAV(int Priority);
// PRIORITY as received, a full integer: 1-2 → 3, 3-4 → 2, 5 → 1, 6-7 → -1,
// 8-9 → -2; 0, 10 and above (and anything below 0) → 0, no priority.
int ToDoPriorityFromCalDAV(int Priority);
// A set value without a time of day beside one with a time of day moves
// one millisecond later, so that both are written as date-times.
void AvoidMixedDateForms(TDateTime& Start, TDateTime& Due);

class TToDoMapping {
public:
    // SyncIDs gets the ids of the to-dos taken from the server.
    TToDoMapping(TBaseOwnCloudThread& Worker, TDB& DB, TWDLinkList& Links, QStringList& SyncIDs);
    ~TToDoMapping();

    // The worker's own pairings (to-dos), those of the to-do lists table
    // and of the field definitions; the collection pairings of the to-do
    // lists in per-collection mode (null otherwise).
    TSyncInfoList* ToDoPairs = nullptr;
    TSyncInfoList* ListPairs = nullptr;
    TSyncInfoList* FieldPairs = nullptr;
    TSyncInfoList* CollectionPairs = nullptr;
    // The remote id of the default to-do list (0: not paired).
    qint64 DefaultCDidList = 0;
    // Whether the profile syncs contacts (assignees then travel).
    bool SyncContacts = false;
    std::function<TCDCalendar*(qint64 idList)> ClientOfList;
    // The run's new ids, kept unique among themselves.
    CloudSync::TNewItemIDs* NewIDs = nullptr;

    // False when the rest of the mapping was skipped (no category or
    // contact pairings).
    bool CopyToDoToLocal(TCDTask& Task, TToDo& ToDo);
    // May replace Task by a new to-do of another collection. False when the
    // to-do is not to be written (no category or contact pairings).
    bool CopyToDoToRemote(TToDo& ToDo, TCDTask*& Task);
    // Stores the category list when the mapping loaded it.
    void StoreCategories(bool InTransaction);
    // The id text of a local to-do's pairing row; the worker tells of rows
    // it adds or changes, so that a subtask written after its parent finds it.
    void NotePairing(qint64 idLocal, const QString& IDStr);
    QString PairingText(qint64 idLocal);
    // The remote list id a to-do names, the default list's when absent.
    qint64 RemoteListID(const TCDTask& Task) const;

private:
    bool CategoryPairs(TSyncInfoList*& List);
    TCategoryList& Categories();
    bool ContactPairs(TSyncInfoList*& List);

    TBaseOwnCloudThread& FWorker;
    TDB& FDB;
    TWDLinkList& FLinks;
    QStringList& FSyncIDs;
    std::unique_ptr<TCategoryList> FCategories;
    TSyncInfoList* FCategPairs = nullptr;
    bool FCategTried = false;
    TSyncInfoList* FContPairs = nullptr;
    bool FContTried = false;
    QHash<qint64, QString> FPairingText;
    QHash<qint64, QString> FContactText; // local contact id → id text
    bool FPairingTextBuilt = false;
};
