#pragma once
// The columns the link picker and the links panel share. Items of every kind
// stand side by side in one list, so their columns carry one numbering:
// the base fields of the search view (1001 kind … 1010 tags) and each
// module's fields raised by 2100 (contacts 2100-2199, events 2300-2399,
// to-dos 2400-2499, notes 2600-2699, mail 2800-2899, password entries
// 2900-2999; x199 the body snippet). Here are the mapping of module views
// into it, the captions, cell texts, header images, sort order, new-column
// widths and the columns dialog's lists and store, parameterised by whose
// layouts they are (the picker's container -3, the panel's -2). The views
// are made on first use and owned here. User-interface thread only.

#include "core/utils/ItemID.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <utility>
#include <vector>

class TDB;
class TView;
class TVexaItem;
class TSearchView;
class TTaskView;
class TToDoView;
class TNoteView;
class TContactView;
class TPassEntryView;
class TTrashView;
class TToDoListInfoList;
class TNoteTreeInfoList;

// The list's view kinds, numbered as the modules that show them.
enum TLinkViewKind : int {
    lvkAll = 0,
    lvkEvents = 1,
    lvkToDos = 2,
    lvkNotes = 3,
    lvkContacts = 4,
    lvkMail = 5,
    lvkPasswords = 6,
    lvkTrash = 7,
};

// Whose layouts: each keeps its own column sets apart from the module windows'.
enum class TLinkColumnsOwner { Picker, Panel };
qint64 LinkViewParent(TLinkColumnsOwner Owner);

// The common column id of a field of a view of the kind.
qint32 LinkColumnFieldID(TLinkViewKind Kind, qint32 idField, TLinkColumnsOwner Owner);
// The header image of an icon column (a field id of the view), -1 for a
// column with a caption.
int LinkIconColumnImage(qint32 idField, TLinkColumnsOwner Owner);
// The width a column gets when the columns dialog adds it.
qint32 NewLinkColumnWidth(qint32 idColumn);
// The shipped all-items columns after a reset.
std::vector<qint32> DefaultLinkColumns();
// The module fields the columns dialog never offers (module 1 to 6).
std::vector<qint32> ExcludedLinkFields(int Module, TLinkColumnsOwner Owner);
// The mask shown for a masked value.
inline QString MaskedLinkText() { return QStringLiteral("********"); }

class TLinkColumns {
public:
    TLinkColumns(TDB& DB, TLinkColumnsOwner Owner);
    ~TLinkColumns();
    TLinkColumns(const TLinkColumns&) = delete;
    TLinkColumns& operator=(const TLinkColumns&) = delete;

    TDB& DB() const { return *FDB; }
    TLinkColumnsOwner Owner() const { return FOwner; }

    // The views, loaded with the owner's container on first use; the mail
    // view is null (the message columns come with the mail part).
    TView* View(TLinkViewKind Kind);
    TSearchView& GetAllItemsView();
    TTaskView& GetTasksView();
    TToDoView& GetToDosView();
    TNoteView& GetNotesView();
    TContactView& GetContactView();
    TPassEntryView& GetPassView();
    TTrashView& GetTrashView();
    TToDoListInfoList& GetToDoLists();
    TNoteTreeInfoList& GetNoteTrees();

    // Whether a module field id (already less 2100) is one of that kind:
    // the built-in range or a column of the kind's view.
    bool IsContactField(qint32 idField);
    bool IsToDoField(qint32 idField);
    bool IsPassField(qint32 idField);
    // Password fields shown masked: the password (803), the older extra
    // field (804) and every user field whose definition is masked.
    bool IsMaskedPassField(qint32 idField);

    QString GetFieldCaption(qint32 idColumn);
    // Empty when nothing applies (an item of another kind than the column's).
    QString GetCellText(TVexaItem& Item, qint32 idColumn);
    // The row order of two items on a view of the kind (its sort fields).
    int CompareItems(TLinkViewKind Kind, TVexaItem& A, TVexaItem& B);

    // The columns dialog of the all-items view: the module's fields not yet
    // shown (module 0 the base fields), as id and caption.
    std::vector<std::pair<qint32, QString>> AvailableFields(int Module, const QList<qint32>& Shown);
    // The shown list the dialog starts with: the view's fields, hidden base
    // fields left out.
    QList<qint32> ShownFields();
    // OK of the dialog: with Reset the stored layout goes first; fields no
    // longer shown are hidden (base fields) or deleted, new ones inserted
    // visible at their place with their width, and the view is stored.
    void ApplyShownFields(const QList<qint32>& Shown, bool Reset);
    // Visibility through the header menu; the last visible column stays.
    bool CanHideField(TLinkViewKind Kind, qint32 idField);

private:
    int CompareModuleField(TVexaItem& A, TVexaItem& B, qint32 idColumn, bool Descending);
    QString BaseCellText(TVexaItem& Item, qint32 idColumn);
    QString PlaceText(TVexaItem& Item);
    template <class V> V& Lazy(std::unique_ptr<V>& Slot, std::unique_ptr<V> Made);

    TDB* FDB;
    TLinkColumnsOwner FOwner;
    std::unique_ptr<TSearchView> FAllItemsView;
    std::unique_ptr<TTaskView> FTasksView;
    std::unique_ptr<TToDoView> FToDosView;
    std::unique_ptr<TNoteView> FNotesView;
    std::unique_ptr<TContactView> FContactView;
    std::unique_ptr<TPassEntryView> FPassView;
    std::unique_ptr<TTrashView> FTrashView;
    std::unique_ptr<TToDoListInfoList> FToDoLists;
    std::unique_ptr<TNoteTreeInfoList> FNoteTrees;
};

// The module index of an item kind (the main window's table; -1 none).
int LinkModuleOfType(TItemType ItemType);
// Whether a completed item of the kind is struck out ([Tasks] DontStrike for
// events, [ToDos] DontStrike for to-dos); false for other kinds and items
// not completed.
bool LinkItemStruckOut(TVexaItem& Item);

#include <QAbstractItemModel>

// The rows of a link list: top-level items with children (a note's pages, a
// series' further occurrences), each node pointing at an item it does not
// own. Columns are the fields of the shown view; texts are asked of the
// shared columns when a cell is shown, so a fill costs no text work.
class TLinkItemsModel : public QAbstractItemModel {
public:
    TLinkItemsModel(TLinkColumns& Columns, QObject* Parent = nullptr);
    ~TLinkItemsModel() override;

    // The view's fields as columns: their ids of the view, their captions.
    // ToolTips: the columns' header hints.
    void SetColumns(TLinkViewKind Kind, const QList<qint32>& Fields, const QStringList& Captions,
                    const QStringList& ToolTips = {});
    // New captions and hints for the same columns.
    void SetCaptions(const QStringList& Captions, const QStringList& ToolTips);
    TLinkViewKind Kind() const { return FKind; }
    const QList<qint32>& Fields() const { return FFields; }
    // The common id of column Column.
    qint32 ColumnID(int Column) const;

    // Building: Clear, then rows; Publish shows what was added so far.
    void Clear();
    int AddTop(TVexaItem* Item);
    void AddChild(int Top, TVexaItem* Item);
    void Publish();
    int TopCount() const { return int(FRows.size()); }
    int RowCount() const;
    // The rows in the view's order (children under their rows). Rows the
    // view already shows move as a layout change, keeping the selection.
    void SortRows();
    TVexaItem* ItemOf(const QModelIndex& Index) const;
    // The row of the item; invalid when it is not listed.
    QModelIndex IndexOfItem(qint64 ID) const;
    // Every listed item, top rows first in order, their children after each.
    std::vector<TVexaItem*> Items() const;
    // The top rows that have children.
    QModelIndexList GroupRows() const;
    void RemoveItems(const std::vector<TVexaItem*>& Items);

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    struct TRow {
        TVexaItem* Item = nullptr;
        std::vector<TVexaItem*> Children;
    };
    TLinkColumns* FColumns;
    TLinkViewKind FKind = lvkAll;
    QList<qint32> FFields;
    QStringList FCaptions;
    QStringList FToolTips;
    std::vector<TRow> FRows;
    // Rows were added since the view last heard of the rows (a fill under
    // way): the next sort publishes them with a reset.
    bool FUnpublished = false;
};
