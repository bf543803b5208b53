#pragma once
// The shared way of the module lists to work with their trees: item ids of
// the selection and back, finding nodes, indenting, outdenting and moving
// items of hierarchical lists, the item to focus after a deletion, links of
// the selection, and the program's row painting (grid lines, hover,
// alternating and rounded selection colours). Lists are QTreeViews over
// models that answer two roles of ours, the node object and the node mark;
// the helpers change models only through the standard model interface
// (moveRows, removeRows, sort). User-interface thread only.

#include "core/utils/Colors.h"

#include <QMetaType>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QtGlobal>

class QPainter;
class QPoint;
class QRect;
class QTreeView;
class TAccount;
class TVexaItem;
class TVexaItemList;

// The object of a node: an item, an item account (the top-level container
// rows of the notes, to-do, contacts and calendar trees) or nothing (group
// headings). Owned by the list behind the model, never by the node.
struct TNodeObject {
    TVexaItem* Item = nullptr;
    TAccount* Account = nullptr;
    const void* Pointer() const {
        return Item ? static_cast<const void*>(Item) : static_cast<const void*>(Account);
    }
    bool operator==(const TNodeObject&) const = default;
};
Q_DECLARE_METATYPE(TNodeObject)

// The two roles of ours every list model answers (on column 0).
inline constexpr int NodeObjectRole = Qt::UserRole + 100;
inline constexpr int NodeMarkRole = Qt::UserRole + 101;
// The item id (qint64) of the row, answered on the cells of a list's
// item-kind column: readers that hold only the model (the table printout)
// find the kind's picture through it.
inline constexpr int NodeItemIDRole = Qt::UserRole + 102;

// Node marks: special rows that item operations skip.
inline constexpr int nmItem = 0;
inline constexpr int nmNewEntry = 1;
inline constexpr int nmNewEntryEditing = 2;
inline constexpr int nmGroupHeaderFirst = 100;
inline constexpr int nmGroupHeaderLast = 109;
inline constexpr int nmGroupHeader = 200;
inline constexpr int nmMailHeading = 220;

TNodeObject NodeObject(const QModelIndex& Node);
int NodeMark(const QModelIndex& Node);
// The node's mark is 100-109 or 200 (a group heading of a grouped list).
bool IsGroupHeaderNode(const QModelIndex& Node);
// The node is a quick-add row, idle or being typed into (marks 1 and 2).
bool IsAddNewNode(const QModelIndex& Node);

// --- Ids and selection -------------------------------------------------------

// 0 for no node or a marked one; an account row's account id; an item's id
// (0 with SkipReadOnly for a read-only item).
qint64 GetNodeItemID(const QTreeView* Tree, const QModelIndex& Node, bool SkipReadOnly);
// Ids of the selected nodes in tree order ("," joined); with FocusedFirst
// the focused node's id comes first; with none, the focused node's id.
QString GetSelectedIDs(const QTreeView* Tree, bool SkipReadOnly, bool FocusedFirst);
// Ids of the selected item rows, ascending, without duplicates. Modes 0 and
// 2 add every item of List below a selected item; mode 2 leaves out items
// that are read-only or have a read-only descendant.
QStringList GetSelectedIDList(const QTreeView* Tree, TVexaItemList* List, int Mode);
QString GetTreeIDs(const QTreeView* Tree);
bool SelectionHasReadOnly(const QTreeView* Tree);
bool SelectionHasChildren(const QTreeView* Tree);
// Nodes below Node at all depths (only checked ones with OnlyChecked).
int CountChildren(const QTreeView* Tree, const QModelIndex& Node, bool OnlyChecked);
QModelIndex FindNodeByObject(const QTreeView* Tree, const void* Object);
// Invalid for ID 0.
QModelIndex FindNodeByID(const QTreeView* Tree, qint64 ID);
QModelIndex GetNodeAtCursor(const QTreeView* Tree);
// False (and nothing touched) when the selection already is List.
bool SelectNodesByIDList(QTreeView* Tree, const QStringList& List);
bool SelectNodesByIDs(QTreeView* Tree, const QString& IDs);
// Skips entries that are no numbers.
void DeleteNodesByIDText(QTreeView* Tree, const QString& IDs);
// Raises EConvertError for an entry that is no number, before deleting.
void DeleteNodesByIDs(QTreeView* Tree, const QStringList& List);
// The item to focus when the selected rows go away; 0 for none.
qint64 GetFocusedItem(const QTreeView* Tree);

// What the list helpers use of a mail message list.
class TNodeMessageList {
public:
    virtual ~TNodeMessageList() = default;
    // Takes the message out of the list.
    virtual void Remove(TVexaItem* Message) = 0;
};
void DeleteSelectedFromList(QTreeView* Tree, TNodeMessageList& MessageList);
// The selection's links on the clipboard: the link records in the item-link
// format and the links as text.
void CopySelectedLinks(const QTreeView* Tree, bool EmptyFirst);

// --- Hierarchy -----------------------------------------------------------------

bool CanIndentNodes(const QTreeView* Tree);
void IndentNodes(QTreeView* Tree);
bool CanOutdentNodes(const QTreeView* Tree);
void OutdentNodes(QTreeView* Tree);
void MoveNodesUp(QTreeView* Tree);
void MoveNodesDown(QTreeView* Tree);
// Every item row's item takes its row among its siblings as manual order.
void StoreNodeIndexes(const QTreeView* Tree);
// Drop places: 1 above the target, 2 on it, 3 below it.
void MoveSelectedToDropTarget(QTreeView* Tree, const QModelIndex& Target, int DropPlace, bool Reparent);
// The drag the list shows: Target under the mouse and whether the drop
// would be a move on the item itself (the list's drag handlers set it).
void SetTreeDropTarget(QTreeView* Tree, const QModelIndex& Target, bool MoveOnItem);

// --- Painting and mouse --------------------------------------------------------

int RowIndexInGroup(const QTreeView* Tree, const QModelIndex& Node, bool Fast);
bool IsNodeHighlighted(const QTreeView* Tree, const QModelIndex& Node, int Column);
// State carries the hover (State_MouseOver) of the painted cell.
void PaintTreeCellBackground(const QTreeView* Tree, QPainter& Canvas, const QModelIndex& Node, int Column,
                             QRect& CellRect, bool Alternate, TColor Color, bool RoundTop, bool RoundBottom,
                             bool Fast, QStyle::State State = QStyle::State_None);
void PaintTreeRowLines(const QTreeView* Tree, QPainter& Canvas, const QModelIndex& Node, const QRect& RowRect,
                       bool HorzLine, bool VertLines, bool NoFocusRect, bool ForceFocus);
// The I-beam over an editable focused cell, else the arrow.
Qt::CursorShape CanEditNode(const QTreeView* Tree, const QModelIndex& Node, int Column);
bool IsPointOnCheckBox(const QTreeView* Tree, const QPoint& ViewportPos);
bool IsCursorOnCheckBox(const QTreeView* Tree);
void ResetNodeHeights(QTreeView* Tree);

// The colours rows are painted with.
TColor TreeHoverColor();
TColor TreeGridLinesColor();
TColor TreeAlternateLinesColor();
