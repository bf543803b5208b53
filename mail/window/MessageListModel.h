#pragma once
// The rows of the mail window's message list: each row keeps its one-byte
// kind and one pointer (a message, owned by the window's message list, or a
// section index of a field group), its children and its cached height. A
// build adds rows inside one reset; the refresh inserts, removes and moves
// single rows with the standard signals. The model owns its rows, never the
// messages.

#include <QAbstractItemModel>
#include <QTreeView>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TMessage;

struct TMsgRow {
    quint8 Kind = 0;
    void* Data = nullptr;
    TMsgRow* Parent = nullptr;
    std::vector<std::unique_ptr<TMsgRow>> Children;
    int Index = 0;
    int Height = -1;
    // Set during a build: the view expands the row when the build ends.
    bool WantExpanded = false;

    // Rows come from blocks kept for the run (see MessageListModel.cpp).
    static void* operator new(size_t Size);
    static void operator delete(void* Row, size_t Size) noexcept;
};

// Row kinds.
inline constexpr quint8 rkMessage = 0;
inline constexpr quint8 rkDateGroup = 100; // + slot 0..14
inline constexpr quint8 rkPinnedGroup = 220;
inline constexpr quint8 rkFieldGroup = 222;
// The header image index of a column (-1: a text column).
inline constexpr int ColumnImageRole = Qt::UserRole + 77;

class TMessageListModel : public QAbstractItemModel {
public:
    explicit TMessageListModel(QObject* Parent = nullptr);
    ~TMessageListModel() override;

    TMsgRow* Root() const { return FRoot.get(); }
    // Empties the model and starts a build: rows added until EndBuild reach
    // the views as one reset. Without ClearRows a build paused by EndBuild
    // goes on with the rows it has. The rows of the last build are freed
    // only after the reset has ended; until then data() answers nothing.
    void BeginBuild(bool ClearRows = true);
    void EndBuild();
    bool Building() const { return FBuilding; }
    void Clear();

    // Appends a row to Parent's children (null: the top level).
    TMsgRow* AddRow(TMsgRow* Parent, quint8 Kind, void* Data);
    // Inserts a row among Parent's children at position At.
    TMsgRow* InsertRow(TMsgRow* Parent, int At, quint8 Kind, void* Data);
    // Inserts a row as the first top-level row.
    TMsgRow* InsertFirst(quint8 Kind, void* Data);
    // Deletes the row with its children.
    void DeleteRow(TMsgRow* Row);
    // Moves the row among its siblings to position To (before the row now
    // there; Count of siblings for the end).
    void MoveRow(TMsgRow* Row, int To);
    // Sorts Parent's children by Less (stable), keeping persistent indexes.
    void SortChildren(TMsgRow* Parent, const std::function<bool(const TMsgRow*, const TMsgRow*)>& Less);
    // Every column of the row changed.
    void RowChanged(TMsgRow* Row);
    // Every column of the rows changed: one signal for each run of
    // neighbouring siblings, so a view lays out a large selection once
    // instead of row by row.
    void RowsChanged(std::vector<TMsgRow*> Rows);
    // Every row, depth first in display order.
    void ForEach(const std::function<void(TMsgRow*)>& Visit) const;
    int TotalRows() const;

    TMsgRow* RowOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TMsgRow* Row) const;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Whether a cell may be edited in place (none when unset).
    std::function<bool(const QModelIndex& Index)> FCanEdit;

    // Group captions for the display role.
    std::function<QString(const TMsgRow*)> FCaption;
    // The list columns (1 for cards); changed only inside a build.
    void SetColumnCount(int Count) { FColumnCount = Count; }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    std::function<QVariant(int Section, int Role)> FHeaderData;
    int FColumnCount = 1;

private:
    static void Renumber(TMsgRow* Parent, int From);
    void ChildrenCounted(TMsgRow* Parent);
    void RetireRows();
    std::unique_ptr<TMsgRow> FRoot;
    // The top-level rows of the last build, kept until its reset ends.
    std::vector<std::unique_ptr<TMsgRow>> FRetired;
    bool FBuilding = false;
};

// The window's view of the list. A tree view with rows of their own heights
// finds the place of every changed row by walking the rows before it, so a
// change of thousands of rows signalled to it costs the square of their
// count; during a large change it lays the rows out once instead.
class TMessageListView : public QTreeView {
public:
    using QTreeView::QTreeView;
    // Row changes signalled until EndLargeChange are taken in by one layout.
    void BeginLargeChange() { scheduleDelayedItemsLayout(); }
    void EndLargeChange() { executeDelayedItemsLayout(); }
};
