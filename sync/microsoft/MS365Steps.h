#pragma once
// The container steps of a Microsoft 365 sync run: the account's master
// categories against the program's categories, and its calendars against
// the calendars of the profile's item account. Each pairs by the rows of
// its kind (see MS365SyncRecords.h) in the profile's direction, deleting
// on either side only with DeleteItems. They run inside write transaction
// 1 of the caller and leave by exception on any failure.

#include "core/items/SyncProfile.h"

#include <QtGlobal>
#include <vector>

class TDB;
class TOutlookCom;
class TSyncInfoList;
class TCategoryList;

namespace MS365Sync {

// Rows: an empty pair-row list of sync type 27; Categories: the program's
// categories of kind ctCategory, loaded.
void SyncCategories(TDB& DB, qint32 idDevice, TSyncDirection Direction, TOutlookCom& Client,
                    TSyncInfoList& Rows, bool DeleteItems, TCategoryList& Categories);
// Rows: an empty pair-row list of sync type 27, left loaded with the
// calendar pairs for the event step.
void SyncCalendars(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& Rows, bool DeleteItems);

} // namespace MS365Sync

class TTaskList;
class TDateTime;

namespace MS365Sync {

class TDeltaTokens;
struct TSyncItems;

// The events of the editable remote calendars against the program's events
// overlapping [WindowStart, WindowEnd) of the account's calendars (account 1
// without CalendarRows). Events: an empty event list; Rows: an empty pair-row
// list, left with the event pairs for the conflicts and the caller's Store;
// Tokens: the delta tokens by calendar id, updated. Through the reconcile
// pass; pairs changed on both sides go to Conflicts. Runs in write
// transaction 1 with the pairs, committed here; false when cancelled.
bool SyncTasks(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
               TTaskList& Events, TSyncInfoList& Rows, const TSyncInfoList* CalendarRows,
               TCategoryList& Categories, bool DeleteItems, std::vector<TSyncItems>& Conflicts,
               TDeltaTokens& Tokens, TDateTime WindowStart, TDateTime WindowEnd);
// The resolved conflicts: 0 sends the local event, 1 takes the remote one, 2 skips.
void ApplyEventConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TSyncInfoList& Rows,
                         const TSyncInfoList* CalendarRows, std::vector<TSyncItems>& Conflicts,
                         TCategoryList& Categories);

} // namespace MS365Sync

class TOCTaskFolder;
class TTreeInfo;

namespace MS365Sync {

void RemoteListToLocal(const TOCTaskFolder& List, TTreeInfo& LocalList);
// Renames the To Do list, never the default one.
void LocalListToRemote(const TTreeInfo& LocalList, TOCTaskFolder& List);
// The To Do lists against the to-do lists of the account (ListRows: an empty
// pair-row list), then the changed tasks of every list into the client's
// task cache through its delta query (a refused token: once without it).
void SyncToDoLists(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& ListRows, bool DeleteItems, TDeltaTokens& Tokens);

} // namespace MS365Sync

class TToDo;
class TToDoList;
class TOCTask;

namespace MS365Sync {

// Task into ToDo; the start and the private status stay (the service keeps
// neither). A task of a list without a pair raises "List sync error.".
void RemoteToDoToLocal(TOCTask& Task, TToDo& ToDo, TCategoryList& Categories, const TSyncInfoList& ListRows);
// ToDo into Task and sent; none or a task of another list becomes a new task
// of the list paired with the to-do's (the old one is deleted), and the
// to-do's row follows it.
void LocalToDoToRemote(TToDo& ToDo, TOCTask*& Task, TOutlookCom& Client, TSyncInfoList& Rows,
                       const TSyncInfoList& ListRows);
bool SameToDo(const TOCTask& Task, TToDo& ToDo, const TSyncInfoList& ListRows);
// The lists, then the tasks against the to-dos of the account through the
// reconcile pass; pairs changed on both sides go to Conflicts. Runs in write
// transaction 1 with the pairs, committed here; false when cancelled
// (nothing of the step stored).
bool SyncToDos(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
               TToDoList& ToDos, TSyncInfoList& Rows, TSyncInfoList& ListRows, TCategoryList& Categories,
               bool DeleteItems, std::vector<TSyncItems>& Conflicts, TDeltaTokens& Tokens);
void ApplyToDoConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TSyncInfoList& Rows,
                        const TSyncInfoList& ListRows, std::vector<TSyncItems>& Conflicts,
                        TCategoryList& Categories);

} // namespace MS365Sync
