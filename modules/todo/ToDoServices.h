#pragma once
// The plain task services that the tasks window, the calendar's task pane
// and the Today view share: to-dos on the clipboard and back in the
// "Vexa ToDo" format, the check boxes of a task tree set from its tasks, the
// categories of a tree's selection, and the one-statement changes of many
// to-dos. They keep no state and work on what they are given, on the
// user-interface thread; database and clipboard errors reach the caller.

#include "core/utils/DateTime.h"

#include <QModelIndex>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

class QStandardItem;
class QTreeView;
class TCategoryList;
class TDB;
class TToDo;
class TToDoList;
class TUndoStack;
struct TDateGroupRow;

// The readable text of the to-dos of TextIDs (the selection) on the
// clipboard, emptying it first; then beside it the "Vexa ToDo" stream of the
// to-dos of DataIDs (the selection with its sub-tasks), parents first, with
// their attachments' data, assignees, non-text links and repeat rules.
// To-dos of subscribed lists travel without their category. True when the
// clipboard took the stream.
bool CopyToDosToClipboard(TDB& DB, const QString& TextIDs, const QString& DataIDs);
// The clipboard offers "Vexa ToDo" data.
bool ClipboardOffersToDos();

// Stores the clipboard's to-dos into list idList: those whose ids exist here
// (or whose ids are of another kind) get new ids, top-level ones go under
// idParent, categories this database lacks are added to Categories (loaded
// again with ordinary categories; a list of its own when null), and with a
// Day (not 0) the dates move to that day, by the start (ByStart) or by the
// due date, keeping each to-do's length. One write transaction; the pasted
// ids are recorded as added on UndoStack. Answers the comma list of the
// pasted ids, empty when the clipboard holds no to-dos. Damaged or foreign
// bytes raise the stream read error (and leave a log line) before anything
// is stored.
QString PasteToDosFromClipboard(TDB& DB, qint32 idList, qint64 idParent, TDateTime Day, bool ByStart,
                                TCategoryList* Categories, TUndoStack* UndoStack);
// The same over the bytes of a "Vexa ToDo" stream.
QString PasteToDosFromStream(TDB& DB, const QByteArray& Bytes, qint32 idList, qint64 idParent, TDateTime Day,
                             bool ByStart, TCategoryList* Categories, TUndoStack* UndoStack);

// The check boxes of Node's sub-tree (the whole tree for the invalid index)
// from the rows' to-dos: checked when complete; a row that is not complete
// but has a checked or mixed row below shows mixed; the box of a read-only
// to-do is drawn disabled. Rows of other kinds are passed over.
void SyncCheckStates(QTreeView* Tree, const QModelIndex& Node);
// The same for the rows below Root, which need not belong to a model (a
// tree being filled); Root itself is not a row.
void SyncItemCheckStates(QStandardItem* Root);
// The same for rows handed over as a list (GroupRowsByDate's), by the rows
// they hang under.
void SyncRowListCheckStates(const std::vector<TDateGroupRow>& Rows);

// The sorted comma list, each once, of the nonzero category ids of the
// to-dos and events of the tree's selected rows.
QString GetSelectedCategoryIDs(const QTreeView* Tree);

// The question before a change of many to-dos: asks about sending updates
// for the first writable to-do of the comma list IDs (in its order) that
// ToDos holds and for which the question applies, through Ask when given.
// Answers 2 (cancel), 6 (send), 7 (do not send) or -1 (nothing to send).
int AskToDosChangeInvitations(TToDoList& ToDos, const QString& IDs, const std::function<int(TToDo&)>& Ask = {});
// After such a change: each writable to-do of IDs, read again (the callers'
// copies still hold the old values), goes to Send when given; otherwise one
// with invited participants is stored and mailed to them as an update.
void SendToDosChangeInvitations(TDB& DB, const QString& IDs, const std::function<void(TToDo&)>& Send = {});
// The same for one to-do as it stands (stored first when it is mailed).
void SendToDoChangeInvitation(TToDo& ToDo, const std::function<void(TToDo&)>& Send = {});
