#pragma once
// Copying tasks and filing tasks at a drop position of a task tree: what
// the tasks window's tree and board drops, its paste and the task panes of
// other modules share. The functions keep no state, take the trees and
// lists they work on, and run on the user-interface thread.

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <functional>
#include <vector>

class QStandardItem;
class QTreeView;
class TToDo;
class TToDoList;

// Where a drop lands on a task tree: nowhere (no row under the mouse),
// above, on or below the target row.
inline constexpr int ToDoDropNowhere = 0;
inline constexpr int ToDoDropAbove = 1;
inline constexpr int ToDoDropOn = 2;
inline constexpr int ToDoDropBelow = 3;

// Copies the tasks of List whose ids are in IDs (IDs empty and a Tree
// given: the tree's selected tasks with their sub-tasks), in list order,
// each with its attachments; a copy whose source's parent was copied too
// hangs under that parent's copy, the others under the source's parent.
// IDs becomes the copies' ids. Nothing is stored: the caller stores List.
void DuplicateToDos(QStringList& IDs, const QTreeView* Tree, TToDoList& List);

// A task tree's row for a task: its cells, the first one carrying the
// node object and mark. Without one a row of a single cell is made.
using TToDoRowFactory = std::function<QList<QStandardItem*>(TToDo& Task)>;

// Files the tasks of List whose ids are in IDs under the task list idList
// and places rows for them at Target of Tree (a tree over a
// QStandardItemModel; Mode one of the drop places above), then stores
// List. Read-only tasks and tasks above a read-only one stay where they
// were. A task whose parent is filed with it keeps that parent.
void MoveToDosToDropTarget(QTreeView* Tree, const QModelIndex& Target, int Mode, TToDoList& List,
                           const QStringList& IDs, qint32 idList, const TToDoRowFactory& NewRow = {});

// Moves the rows of the selected tasks of Tree (a tree over a
// QStandardItemModel) to Target: above it, below it (in their order), as
// its last children, or, with no target, to the end of the top level. A row
// is not moved into itself and a row below a selected row goes with it.
// With Reparent the moved tasks take the parent of their new place. The
// rows of every place a row joined take their positions as manual order.
// Answers the selected tasks in tree order, moved or not.
std::vector<TToDo*> MoveSelectedToDoRows(QTreeView* Tree, const QModelIndex& Target, int Mode, bool Reparent);

// A task dropped into the date group whose header is Header (the drop
// target's top-level row; by start or by due date) joins that group: nothing
// changes when it belongs there already; the completed group completes it;
// any other group reopens a completed task and takes its dates from Target,
// the task the drop landed on (start, or due, moved with the duration kept).
// Answers whether the task changed.
bool MoveToDoToDateGroup(TToDo& Task, const QModelIndex& Header, const TToDo* Target, bool ByStart);
