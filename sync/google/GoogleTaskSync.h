#pragma once
// The to-do lists and to-dos of a Google profile against the account's task
// lists and tasks: the list pass (lists paired by name, the account's first
// list never deleted) and the to-do pass on the common reconciliation pass
// (pairs of kind -4 and -5, remote keys from the Google identifiers), with
// the converters of both directions. Every Google change is sent at once;
// there is no server batch.

#include "core/items/SyncProfile.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/google/GoogleSyncItems.h"

#include <QHash>

class TDB;
class TGTasks;
class TSyncInfoList;
class TToDo;
class TToDoList;
class TTreeInfo;

namespace GoogleSync {

using TGoogleRun = Reconcile::TReconcileRun<TItemInfo, TSyncItems>;

inline constexpr qint32 ToDoListsKindKey = -4;
inline constexpr qint32 ToDosKindKey = -5;

// The tasks of the loaded lists by remote key, so that finding a parent or
// a paired task costs no search of the lists.
using TTaskKeyIndex = QHash<qint64, GoogleTasks::TGTask*>;

// The list pass as a pass of Run; leaves the list pairs loaded in
// ListPairs. False when cancelled.
bool SyncGoogleToDoLists(TGoogleRun& Run, TDB& DB, qint32 idAccount, TGTasks& GTasks, TSyncInfoList& ListPairs);
// The list pass, then the to-do pass as a pass of Run (whose profile gives
// the device, the direction and DeleteItems). False when cancelled.
bool SyncGoogleTasks(TGoogleRun& Run, TDB& DB, qint32 idAccount, TGTasks& GTasks, TToDoList& ToDos,
                     TSyncInfoList& ListPairs, TSyncInfoList& ToDoPairs);
// The user's choices on the to-do conflicts of Run (status text 1033).
bool ApplyGoogleTaskConflicts(TGoogleRun& Run, const Reconcile::TAskConflicts& Ask);

// The subject, or the first line of the text when it is empty.
QString ToDoTitle(TToDo& ToDo);
// Copies the to-do into Task and stores it; a to-do moved to another list
// replaces Task by a new task of the paired list (Task then points to it).
// Index, when given, finds parents and learns the stored task.
void ToDoToGoogleTask(TToDo& ToDo, GoogleTasks::TGTask*& Task, TGTasks& GTasks, const TSyncInfoList& ListPairs,
                      const TSyncInfoList& ToDoPairs, TTaskKeyIndex* Index = nullptr);
// Copies the task into the to-do (not stored).
void GoogleTaskToToDo(GoogleTasks::TGTask& Task, TToDo& ToDo, const TSyncInfoList& ListPairs,
                      const TSyncInfoList& ToDoPairs);
// Same due date, same title, lists paired with each other and parents
// paired with each other (or both without).
bool TaskMatchesToDo(GoogleTasks::TGTask& Task, TToDo& ToDo, const TSyncInfoList& ListPairs,
                     const TSyncInfoList& ToDoPairs);
void ToDoListToGoogleList(TTreeInfo& List, GoogleTasks::TGList& GList);
void GoogleListToToDoList(GoogleTasks::TGList& GList, TTreeInfo& List);

} // namespace GoogleSync
