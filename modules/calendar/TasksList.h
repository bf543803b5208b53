#pragma once
// The event list of the calendar module's table view: a tree model over the
// window's event list whose rows carry the node marks of the program's
// lists (an item, the quick-add row idle or started, group headers 100-109
// as parents of their rows), and the controller that fills it from the
// module list, groups and sorts the rows, edits cells in place, completes
// items by their check boxes and stores the quick-add row. The window owns
// the controller; the model points into the window's list and into the
// quick-add list the controller owns. User-interface thread only.

#include "core/utils/DateTime.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTreeView>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QPainter;
class QPaintEvent;
class QStyleOptionViewItem;
class QMenu;
class QModelIndex;
class QTreeView;
class TBaseTask;
class TTask;
class TTaskList;
class TTasksForm;
class TVTCustomEditor;
class TVTEditDelegate;

// The group of a row of the grouped list: -1 none (a row without start that
// is not completed), else 0 overdue, 1 today, 2 tomorrow, 3 within a week,
// 4 within two weeks, 5 later this month, 6 next month, 7 later, 9
// completed. Each test is tried in that order and the last one met wins.
int EventListGroup(TDateTime Start, int Completion, TDateTime Today);

// The first column of the list that shows field idField; -1 when none.
int EventListColumnOfField(const std::vector<qint32>& Fields, qint32 idField);

// The view of the event list: after its rows it lets the owner paint over
// the viewport (the empty-find text).
class TEventTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;
    std::function<void(QPainter& Canvas)> OnAfterPaint;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// Opens a link of an item's title (and, with Notes, of its notes) markup;
// when its target is missing and the user chose to remove it, the link
// leaves the markup and the item is stored. True when the item changed.
bool OpenItemMarkupLink(TBaseTask& Item, const QString& Link, bool Notes);

class TEventListModel : public QAbstractItemModel {
public:
    struct TRow {
        int Mark = 0;
        // Through RowOf only: an item its list no longer holds is null there.
        TBaseTask* Item = nullptr;
        qint64 ID = 0;
        TRow* Parent = nullptr;
        int Index = 0;
        std::vector<std::unique_ptr<TRow>> Children;
    };

    explicit TEventListModel(QObject* Parent = nullptr);
    ~TEventListModel() override;

    // The columns' field ids, captions and hints.
    void SetColumns(const std::vector<qint32>& Fields, const QStringList& Captions, const QStringList& Hints);
    const std::vector<qint32>& Fields() const { return FFields; }
    qint32 FieldOf(int Column) const;
    // The rows: the quick-add row first (none when Mark is 0), then the
    // ungrouped rows, then the group headers in group order with their
    // rows. Groups[i] is the group of Items[i] (-1 none); empty Groups puts
    // every row at the top level. The same rows in the same places keep
    // their rows and report changed cells; any other change is one reset.
    void Fill(TBaseTask* QuickAdd, int QuickAddMark, const std::vector<TBaseTask*>& Items,
              const std::vector<int>& Groups);
    // The row of an index; its Item is null once the item's list has let
    // the item go (a refresh in another view, say), so that no caller, the
    // measuring of rows at a style change included, reaches a freed item.
    TRow* RowOf(const QModelIndex& Index) const;
    QModelIndex IndexOfRow(const TRow* Row, int Column = 0) const;
    // Row of an item id, invalid when none.
    QModelIndex IndexOfID(qint64 ID) const;
    QModelIndex QuickAddIndex() const;
    void SetQuickAddMark(int Mark);
    void RowChanged(const QModelIndex& Index);
    int ItemRowCount() const { return FItemRows; }

    // The cell texts (the window's view), the collapsed state of group
    // headers, the text colour and strike-out of completed rows.
    std::function<QString(TBaseTask& Item, qint32 idField)> CellText;
    std::function<bool(int Group)> GroupCollapsed;
    std::function<bool(TBaseTask& Item)> StrikeCompleted;
    // Whether Item (stored under ID when the rows were filled) is still
    // held by its list; compares pointers, never reads the item.
    std::function<bool(const TBaseTask* Item, qint64& ID)> ItemHeld;
    // A check box was clicked; false refuses the change.
    std::function<bool(const QModelIndex& Index, bool Checked)> OnCheck;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    TBaseTask* HeldItem(TRow& Row) const;

    std::vector<qint32> FFields;
    QStringList FCaptions;
    QStringList FHints;
    TRow FRoot;
    int FItemRows = 0;
};

class TEventList : public QObject {
public:
    TEventList(TTasksForm& Form, QTreeView* Tree);
    ~TEventList() override;

    TEventListModel& Model() const { return *FModel; }
    QTreeView* Tree() const { return FTree; }

    // The table-view branch of the window's refill: rows, quick-add row,
    // groups, order, selection (SelectIDs, or the window's selected ids).
    void Refill(bool RebuildColumns, bool ShowSelectedAnyway);
    // The ids of the selected item rows, focused first ("," joined); the
    // read-only ones left out ForEdit.
    QString Selection(bool ForEdit) const;
    TBaseTask* FocusedItem() const;
    int SelectedCount() const;
    // The summed length (end less start, in days) of the item rows, or of
    // the selected ones only.
    double ItemsDuration(bool SelectedOnly) const;
    // Every row of group j becomes selected (the group delete).
    void SelectGroup(int Group);
    // The group header under the viewport point, -1 when none.
    int GroupAt(const QPoint& ViewportPos) const;
    void SetGroupCollapsed(int Group, bool Collapsed);

    // The quick-add row.
    TTaskList& AddNewList() const { return *FAddNewList; }
    TTask* AddNewEvent() const;
    bool AddNewIsFromTemplate() const { return FAddNewIsFromTemplate; }
    int AddNewEditColumn() const { return FAddNewEditColumn; }
    // Starts the quick-add row: mark 2, the calendar for new events, start
    // at the next 10 minutes and one hour long when it has no times, the
    // editor of Column opened.
    void StartAddNewRow(int Column);
    void CommitAddNewRow(bool Discard);
    void CancelAddNewRow();
    // Tab while a quick-add cell is edited: the next (Back: the previous)
    // visible column that has an editor is edited, wrapping at the ends.
    void QuickAddTab(bool Back);
    qint64 JustCommittedID() const { return FJustCommittedID; }

    // The header menu: the view's fields as check entries, reset, customize
    // and the switch of automatic widths.
    void FieldsPMPopup(const QPoint& GlobalPos);
    void FieldsPMClick(qint32 idField);
    void FieldsResetMIClick();
    void FieldsCustMIClick();
    void FieldsPreventMIClick();
    // The list's panel changed width: the view's columns fit it again.
    void TasksPanCanResize();
    QMenu* FieldsPM() const { return FFieldsPM; }

    // The column filters (their own unit fills these): the state of a
    // field's filter (-1 filters off, 0 no entry, 1 an entry), the opening
    // of its drop-down and when the last one closed (ms since the epoch).
    std::function<int(qint32 idField)> ColumnFilterState;
    std::function<void(qint32 idField)> OpenColumnFilter;
    qint64 ColumnFilterClosedTick = 0;
    // A press at Pos (header coordinates) on a header's filter button.
    bool HeaderFilterClick(const QPoint& Pos);

    // The find box's text: marked in the cells and named by the empty list.
    const QString& FindText() const { return FFindText; }
    void SetFindText(const QString& Value);
    // Painting and measuring of the rows (the list's delegate).
    void DrawNode(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index);
    int MeasureItem(const QModelIndex& Index) const;
    int GetNodeWidth(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
    void AfterPaint(QPainter& Canvas);
    // Text 8840 is shown above the empty list.
    QString EmptyFindText() const;
    // The link of the title markup under a viewport point; empty for none.
    QString TitleLinkAt(const QPoint& ViewportPos) const;

    // A value for a cell of the row (the in-place editors' result).
    void ApplyFieldValue(const QModelIndex& Index, qint32 idField, const QVariant& Value);
    // The check box of a row: completion 100 or 0, stored.
    void CheckRow(const QModelIndex& Index, bool Checked);
    // Tick count of the last check-box click, for the double-click guard.
    static qint64& LastGuardTick();
    bool DoubleClickGuarded() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildColumns();
    std::unique_ptr<TVTCustomEditor> CreateEditor(QAbstractItemView* Tree, const QModelIndex& Node, int Column);
    bool CanEdit(const QModelIndex& Index, int Column) const;
    void StoreEdited(TBaseTask& Item, qint32 idField);
    void CurrentChanged(const QModelIndex& Current, const QModelIndex& Previous);
    void Clicked(const QModelIndex& Index);
    void DoubleClicked(const QModelIndex& Index);
    void PrepareAddNew();
    void PostReload();

    TTasksForm& FForm;
    QTreeView* FTree;
    TEventListModel* FModel;
    TVTEditDelegate* FDelegate = nullptr;
    std::unique_ptr<TTaskList> FAddNewList;
    bool FAddNewIsFromTemplate = false;
    int FAddNewEditColumn = -1;
    qint64 FJustCommittedID = 0;
    TDateTime FEditDuration;
    bool FFilling = false;
    bool FColumnsBuilt = false;
    // Set while Tab moves the quick-add editor: its close commits nothing.
    bool FTabbing = false;
    QMenu* FFieldsPM = nullptr;
    QString FFindText;
    // Series end dates for the kind glyphs, dropped at each refill.
    QHash<qint64, double> FRepeatEnds;
    // Hint texts by item stamp and by link.
    QHash<qint64, QString> FHintTexts;
    QHash<QString, QString> FLinkTexts;
    void MouseMove(const QPoint& ViewportPos);
    bool TitleLinkClick(const QPoint& ViewportPos);
    QRect TitleTextRect(const QModelIndex& Index) const;
    // Server columns: who may read the item, who made or changed it (cached).
    QString ServerUserNames(TBaseTask& Item);
    QString ServerUserName(TBaseTask& Item, bool Creator);
    bool ItemHasAttachments(TBaseTask& Item);
    QHash<QString, QString> FUserNames;
    std::unique_ptr<std::vector<qint64>> FAttachOwners;
    int FFittedWidth = -1;
};
