#pragma once
// Saved views: what a list or grid of the program remembers per user, per
// view kind and per container (a group, a list, a tree; 0 the module): its
// columns (TFieldList of TField: shown, width, position), its sort levels and
// its selected row. TView is the base of the module views, which give the
// captions, the cell texts and the row order; TTreeView orders hierarchies
// level by level, TGroupView is the contact-group tree. The view owns its
// columns; each module view owns its data list.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TVexaItem;
class TVexaItemList;
class TContactList;
class TFieldList;
class TView;

// One column of a view. A new column is modified and shown.
class TField {
public:
    explicit TField(TFieldList& List) : FList(&List) {}

    TFieldList& List() const { return *FList; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    qint32 idField() const { return FidField; }
    void SetidField(qint32 Value) { FidField = Value; }
    // The container of the row it was loaded from; 0 for a default.
    qint64 idParent() const { return FidParent; }
    void SetidParent(qint64 Value) { FidParent = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    qint32 Width() const { return FWidth; }
    void SetWidth(qint32 Value);
    // Position; -1 when loaded without one.
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);
    // The caption set in memory, else the view's caption of the field.
    QString Name() const;
    void SetName(const QString& Value) { FName = Value; }

private:
    TFieldList* FList;
    bool FModified = true;
    qint32 FidField = 0;
    qint64 FidParent = 0;
    bool FVisible = true;
    qint32 FWidth = 0;
    qint32 FIndex = 0;
    QString FName;
};

class TFieldList {
public:
    explicit TFieldList(TView& View);
    ~TFieldList();
    TFieldList(const TFieldList&) = delete;
    TFieldList& operator=(const TFieldList&) = delete;

    TView& View() const { return *FView; }
    qint32 idTable() const;
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TField* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TField* operator[](qsizetype Index) const { return Get(Index); }
    bool Modified() const;

    TField* AddNew();
    TField* InsertNew(qsizetype Index);
    // Both scan from the last column; -1 when none.
    qsizetype IndexOfField(qint32 ID) const;
    qsizetype IndexOfField(const QString& Name) const;
    TField* FindField(qint32 ID) const;
    void Delete(qsizetype Index);
    // Moves the column From to the list position To.
    void Move(qsizetype From, qsizetype To);
    void Clear() { FItems.clear(); }

    // The columns of the view's container (see TView::Load).
    void Load();
    // The modified columns, under the view's current container.
    void Store();
    // Forgets the user's columns of the container and loads again.
    void Reset();
    // Deletes the stored row of the column; the column leaves the list only
    // when exactly one row went (a default column stays).
    void DeleteField(qsizetype Index);
    // "id=width,..." entries: a known id takes the next position, shown for a
    // positive width; unknown ids are skipped. A bad number raises
    // EConvertError before any column changes.
    void LoadFromStr(const QString& Str);

private:
    TView* FView;
    std::vector<std::unique_ptr<TField>> FItems;
};

class TView {
public:
    TView(TDB& DB, qint32 idView);
    virtual ~TView();
    TView(const TView&) = delete;
    TView& operator=(const TView&) = delete;

    TDB& DB() const { return *FDB; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    qint32 idView() const { return FidView; }
    qint64 idParent() const { return FidParent; }
    // A different container marks every column and the view, so the next
    // store writes the whole layout there.
    void SetidParent(qint64 Value);
    qint64 SelectedID() const { return FSelectedID; }
    void SetSelectedID(qint64 Value);
    TFieldList& Fields() const { return *FFields; }
    qint32 DefSortField() const { return FDefSortField; }
    // Field ids, negative for descending, first level first.
    const QStringList& SortFields() const { return FSortFields; }
    void SetSortFields(const QStringList& Value);
    // Kept for the windows (column widths across column changes).
    QStringList* PersistentWidths() const { return FPersistentWidths.get(); }
    void SetPersistentWidths(std::unique_ptr<QStringList> Value) { FPersistentWidths = std::move(Value); }

    qint32 SortField() const;
    void SetSortField(qint32 Value);
    qint32 GetFieldID(qsizetype Index) const;
    // Flips the sign of an existing level, else appends an ascending one.
    void AddSortFiled(qint32 idField);
    void HideEmptyFields();
    // In place on the data list's entries; not stable. A sort level that is
    // no number raises EConvertError before any row moves.
    virtual void Sort();

    virtual QString GetFieldName(qint32 idField) = 0;
    virtual TVexaItemList* GetDataList() = 0;
    virtual QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat);
    virtual int CompareItem(TVexaItem* Item1, TVexaItem* Item2) = 0;
    virtual void Load(qint64 AidParent);
    virtual void Store();
    // A new, unloaded view of the same kind, whose load for a container
    // without stored columns gives the shipped layout; null for kinds that
    // have none.
    virtual std::unique_ptr<TView> NewDefaultView() const { return nullptr; }

    // The comparison scheme of the module views.
    static int CompareTexts(const QString& A, const QString& B);
    static int CompareDates(TDateTime A, TDateTime B);
    static int CompareNumbers(qint64 A, qint64 B) { return A < B ? -1 : (A > B ? 1 : 0); }
    // The sort levels in order (negative ones negated), then Chain
    // ascending; the first non-zero result. An entry that is no number
    // raises EConvertError.
    using TFieldCompare = std::function<int(TVexaItem& A, TVexaItem& B, qint32 idField)>;
    int CompareBySortFields(TVexaItem& A, TVexaItem& B, const TFieldCompare& Compare,
                            const std::vector<qint32>& Chain) const;

protected:
    // The leading keys of Sort: a view whose order starts with numbers it
    // can read once a row gives how many (at most SortKeyLimit) from
    // SortKeyCount, called once a sort, and each row's in GetSortKeys.
    // Compared in order, ascending, their first difference must decide as
    // CompareItem does; rows whose keys are all equal go to CompareItem.
    // The default has none: CompareItem decides every pair.
    static constexpr int SortKeyLimit = 8;
    virtual int SortKeyCount() { return 0; }
    virtual void GetSortKeys(TVexaItem& /*Item*/, double* /*Keys*/) {}

    void SetDefSortField(qint32 Value) { FDefSortField = Value; }
    // Raises EConvertError for a sort level that is no number.
    void CheckSortFields() const;

private:

    TDB* FDB;
    bool FModified = true;
    qint32 FidView;
    qint64 FidParent = 0;
    qint64 FSelectedID = 0;
    std::unique_ptr<TFieldList> FFields;
    qint32 FDefSortField = 0;
    QStringList FSortFields;
    std::unique_ptr<QStringList> FPersistentWidths;
};

// The ancestor of Item at tree depth Level (Item itself at its own depth);
// null when Level is deeper than Item.
TVexaItem* GetAncestorAtLevel(TVexaItem* Item, int Level);
// The tree order with manual order first, as a plain sort function.
int CompareTreeItems(TVexaItem* Item1, TVexaItem* Item2);
// Sort key k of a tree order (|k| 2 none, 3 titles, 4 newest created, else
// manual order; negative descending), ancestors compared level by level.
int CompareTreeItemsBy(TVexaItem* Item1, TVexaItem* Item2, qint32 SortKey);
// The note tree a note belongs to, for ordering notes of different trees;
// the note kind installs it. Without one every note is in tree 0.
void SetTreeItemNoteTreeReader(std::function<qint64(TVexaItem& Note)> Reader);
// The note tree of a note by the installed reader; 0 without one.
qint64 TreeItemNoteTree(TVexaItem& Note);

class TTreeView : public TView {
public:
    using TView::TView;
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;
    // The order of two rows under the same parent, as CompareItem orders
    // them, without walking their places in the tree.
    int CompareSiblings(TVexaItem& Item1, TVexaItem& Item2);
    // The order of CompareItem, with each row's keys and place in the tree
    // made once per sort.
    void Sort() override;
};

// The contact-group tree (view 6).
class TGroupView : public TTreeView {
public:
    explicit TGroupView(TDB& DB);
    ~TGroupView() override;

    TContactList& Groups() const { return *FGroups; }
    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;
    // Adds a column for every enabled group field (not the notes) without one.
    void Load(qint64 AidParent) override;

private:
    std::unique_ptr<TContactList> FGroups;
};

// Where a column added by a view's Load goes: Index the column count after
// adding it, one less, or 0.
enum class TNewColumnAt { AfterLast, Last, Front };
// A visible column of width 120 for each field id that has none.
// The user's own column rows of a table and parent: the defaults show again.
void DeleteFieldLayout(TDB& DB, qint32 idTable, qint64 idParent);
void AddFieldColumns(TFieldList& Columns, const std::vector<qint32>& idFields, TNewColumnAt At);
// Removes every column whose field Keep refuses.
void DropFieldColumns(TFieldList& Columns, const std::function<bool(qint32 idField)>& Keep);
// Columns that came from the shipped layout (own container 0) are shown
// exactly when Shown says so.
void ShowDefaultColumns(TFieldList& Columns, const std::function<bool(qint32 idField)>& Shown);

// The caption of a contact or group column (pseudo fields 90 to 99, else
// the field definition's name from Fields).
QString ContactViewFieldName(TContactList& List, qint32 idField);
