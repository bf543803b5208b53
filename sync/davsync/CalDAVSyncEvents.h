#pragma once
// The item passes of a CalDAV account run: the events of one event
// collection and the to-dos of one to-do collection against their local
// set, by the reconciliation steps with the CalDAV rules (incremental
// listing by sync token, file names kept in the pairs, one write
// transaction per pass, server writes at once). Also the conflict record of
// the run and the appliers of the user's answers.

#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"
#include "sync/davsync/DAVSyncRecords.h"

#include <QString>
#include <vector>

class TCalendar;
class TCDCalendar;
class TCDEvent;
class TCDTask;
class TDB;
class TSyncInfoList;
class TTaskList;
class TToDoList;

namespace CalDAVSync {

// The conflict record of the CalDAV passes: the window's fields, then the
// server's event or to-do (owned by the client).
using TSyncItems = CloudSync::TSyncItems;
using TConflictList = std::vector<TSyncItems>;

// Lists the collection's resources into the client: the changes since Token
// when every pair has a file name (true), else everything (false). A stale
// token lists everything first and falls back to the token on a 5xx.
bool LoadCollectionItems(TCDCalendar& Client, const TSyncInfoList& Pairs, const QString& Token, bool Stale);

// What the events and the to-dos pass of a collection are both told: the
// device key of their pairings, the profile's direction and deletions, and
// the collection's sync token (Stale: it may no longer be taken).
struct TCollectionPassArgs {
    qint32 idDevice = 0;
    TSyncDirection Direction = sd2Way;
    bool DeleteItems = false;
    QString Token;
    bool Stale = true;
};

struct TEventPassArgs : TCollectionPassArgs {
    qint32 CategoryFilter = -1; // -1: none
    qint32 idDatabase = 0;
    TCalendar* Calendar = nullptr;
    TDateTime From, To; // From 0: no range
};

// False when the user cancelled (nothing stored or committed); raises on
// failure after rolling the pass's transaction back.
bool SyncEvents(TDB& DB, TCDCalendar& Client, TTaskList& Events, TSyncInfoList& Pairs, TConflictList& Conflicts,
                const TEventPassArgs& Args);
void ApplyEventConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts);

struct TToDoPassArgs : TCollectionPassArgs {
    qint32 idList = -1;
};

bool SyncToDos(TDB& DB, TCDCalendar& Client, TToDoList& ToDos, TSyncInfoList& Pairs, TConflictList& Conflicts,
               const TToDoPassArgs& Args);
void ApplyToDoConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts);

} // namespace CalDAVSync
