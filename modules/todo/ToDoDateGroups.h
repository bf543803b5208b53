#pragma once
// The date grouping that every task tree of the program shares (the tasks
// window, the task panes of the calendar and the Today view, the task
// printout): the ten date ranges and the day groups by due or start date,
// the regrouping of a filled tree under its headers, and the collapsed
// headers kept per host window in the settings. Plain functions without
// state of their own; user-interface thread only.
//
// Trees are QTreeViews over QStandardItemModels whose column-0 items answer
// the node roles of ui/foundation/TreeNodes.h: the node object (the task of
// a task row) and the node mark (0 task row, 1 and 2 the quick-add row,
// 100 + k the header of date range k, 200 a day header whose Qt::UserRole
// data is the day number).

#include "core/utils/DateTime.h"

#include <QList>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

class QStandardItem;
class QTreeView;
class TToDo;

// "Now" and "today" of one grouping: read once per call, so that a due time
// passing while the tree is grouped cannot change a task's group halfway.
struct TDateGroupClock {
    TDateTime Now, Today;
    static TDateGroupClock Current();
};

// The node mark of the header of range k, and of a day header.
inline constexpr int DateGroupHeaderMark(int Kind) {
    return 100 + Kind;
}
inline constexpr int DayGroupHeaderMark = 200;

// Whether the task belongs to date range Kind (0 overdue, 1 today, 2
// tomorrow, 3 the rest of this week, 4 next week, 5 later this month, 6 next
// month, 7 later, 8 no date, 9 completed) by its due date or by its start.
bool ToDoMatchesDateFilter(const TToDo& Task, int Kind, bool ByStart);
bool ToDoMatchesDateFilter(const TToDo& Task, int Kind, bool ByStart, const TDateGroupClock& Clock);
// Whether the task belongs to the day group of Day (a whole day number).
bool ToDoOnDate(const TToDo& Task, qint32 Day, bool ByStart);
bool ToDoOnDate(const TToDo& Task, qint32 Day, bool ByStart, const TDateGroupClock& Clock);

// The collapsed headers of the host window that the main window's active
// module names (the Today view, the tasks window, else the calendar's pane).
bool IsGroupCollapsed(int Kind);
void ToggleGroupCollapsed(int Kind);
bool IsDayCollapsed(qint32 Day);
void SetDayCollapsed(qint32 Day, bool Collapsed);
// The active module as the hosts see it; tests set it. Default: the main
// window's shown module.
std::function<int()>& DateGroupActiveModule();

// Regroups a tree just filled with task rows (and maybe the quick-add row)
// under the headers of DateMode (0 none, 1 ranges by due, 2 days by due, 3
// ranges by start, 4 days by start). Hierarchical: subtasks stay under
// their parents inside a group (the tree view), else every task sits under
// its header (the flat table). Headers of an earlier grouping go first.
void GroupTreeByDate(QTreeView* Tree, bool Hierarchical, int DateMode);
void GroupTreeByDate(QTreeView* Tree, bool Hierarchical, int DateMode, const TDateGroupClock& Clock);
// The same, with the rows below each header and each task row put in the
// order of Less (stable: rows it finds equal keep the grouping's order) as
// they go back into the model, so that the host need not sort the model.
using TDateGroupLess = std::function<bool(const TToDo* A, const TToDo* B)>;
void GroupTreeByDate(QTreeView* Tree, bool Hierarchical, int DateMode, const TDateGroupClock& Clock,
                     const TDateGroupLess& Less);
// A row handed to GroupRowsByDate: its items (the node item first), its
// task and node mark, and the row it hangs under in the host's tree (an
// index of an earlier row of the same list; -1 the top level).
struct TDateGroupRow {
    QList<QStandardItem*> Row;
    const TToDo* Task = nullptr;
    int Mark = 0;
    int Parent = -1;
};
// The same grouping on rows that are in no model yet, given as a list in
// tree order (each row after the one it hangs under), so that nothing is
// signalled while they move and no row is read back from its items: they
// end up below Root (an item of no model, Columns wide) in their groups, a
// task's row under the nearest row of an ancestor in the same group, found
// through the rows' own references. The host shows them afterwards and
// then sets the expanded states the grouping decided, which are added to
// Expand. Without a date mode the rows go below Root as the list says.
// Tree only takes the root decoration the grouping asks for (may be null).
void GroupRowsByDate(QTreeView* Tree, std::vector<TDateGroupRow>& Rows, QStandardItem* Root, int Columns,
                     bool Hierarchical, int DateMode, const TDateGroupClock& Clock,
                     std::vector<std::pair<QStandardItem*, bool>>& Expand);
