#pragma once
// The module views: the saved view of each module's list with its captions,
// cell texts and row order. Views read the shipped default layouts (the
// Fields rows of user -1) and never write them.

#include "core/items/View.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TAllItemList;
class TBaseFieldList;
class TAttachment;
class TAttachmentList;
class TBaseTask;
class TCalendarList;
class TContactList;
class TDeletedItem;
class TDeletedItemList;
class TNoteList;
class TPassEntryList;
class TTaskList;
class TToDoList;
class TToDoListInfoList;
class TViewTextKeyMaker;
struct TViewTextKey;

// What a row is ordered by in one field: a number or a text.
struct TViewSortKey {
    bool IsText = false;
    // Equal to every other key (a row without the value).
    bool Missing = false;
    double Number = 0;
    QString Text;
    // During a sort: the text's collation key, made once per row, that
    // orders exactly as the texts compare; or Text itself replaced by a key
    // whose code units order so (FlatKey).
    std::shared_ptr<const TViewTextKey> Collated;
    bool FlatKey = false;
    // During a sort: Text still waits for its key.
    bool KeyPending = false;
};

// A view whose order is a chain of per-field keys. A sort makes the keys of
// the fields in use once per row and sorts the rows' positions, each
// carrying its keys, then puts the list into that order.
class TKeyedView : public TView {
public:
    TKeyedView(TDB& DB, qint32 idView);
    ~TKeyedView() override;
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;
    void Sort() override;
    // The rows from First on are new; those before it are already in the
    // view's order. The new rows are sorted among themselves and each put
    // into place by a binary search, so the sorted rows are not sorted again.
    // Tree orders sort the whole list.
    void SortNewRows(qsizetype First);
    // Puts Rows, some rows of the data list, into the order the whole list's
    // sort gives them, without sorting the rest; what a row's keys take from
    // the rows below it comes from the whole list. In tree orders Rows must
    // hold every ancestor of each of its rows that the list holds.
    void SortPart(std::vector<TVexaItem*>& Rows);

protected:
    virtual TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) = 0;
    // Compared ascending after the sort levels.
    virtual std::vector<qint32> ChainFields() const = 0;
    // The comparison after the chain; 0 leaves the rows equal.
    virtual int LastResort(TVexaItem& /*A*/, TVexaItem& /*B*/) { return 0; }
    // Rows are compared through their ancestors, level by level, the
    // shallower first when those are equal (children stay under parents).
    virtual bool TreeOrder() const { return false; }
    // Around the making of a sort's keys: a view may gather what several
    // rows' keys share once. Fields: the fields the sort's keys are made of.
    virtual void KeysStarting(const std::vector<TVexaItem*>& /*Rows*/, const std::vector<qint32>& /*Fields*/) {}
    virtual void KeysFinished() {}
    // Sorts rows that are not the data list's (search results) in place.
    void SortItems(std::vector<TVexaItem*>& Rows);
    // One field of two rows, keys made for this comparison.
    int CompareField(TVexaItem& A, TVexaItem& B, qint32 idField);
    // The sort levels, the chain and the last resort.
    int CompareChain(TVexaItem& A, TVexaItem& B);
    static int CompareKeys(const TViewSortKey& A, const TViewSortKey& B);

private:
    struct TSortRun;
    // The positions of Rows in their sorted order.
    // Context: the rows the keys' subtree summaries are taken over (none: Rows).
    std::vector<qsizetype> SortedOrder(const std::vector<TVexaItem*>& Rows,
                                       const std::vector<TVexaItem*>* Context = nullptr);
    int CompareRows(const TSortRun& Run, qsizetype A, qsizetype B);
    void MakeTextKey(TViewSortKey& Key) const;
    int CompareTreeRows(const TSortRun& Run, qsizetype A, qsizetype B);

    // Makes the texts' collation keys; none when the collator cannot give
    // the texts' order.
    std::unique_ptr<TViewTextKeyMaker> FTextKeys;
    bool FTextKeysChecked = false;
    // The keys' storage, kept from one sort to the next.
    std::vector<TViewSortKey> FKeyStore;
};

// How the columns of a view follow the user's field definitions: each
// enabled field but the notes gets a column when it has none (placed by At);
// columns outside Kept whose field is missing or off go; in the shipped
// layouts only the Shown ones show.
struct TDefinedColumnsRule {
    qint32 NotesField;
    TNewColumnAt At;
    qint32 KeptFirst, KeptLast;
    std::vector<qint32> Shown;
};

// A keyed view of a list it owns whose columns are the user's field
// definitions (contacts, password entries).
class TDefinedFieldsView : public TKeyedView {
public:
    ~TDefinedFieldsView() override;
    TVexaItemList* GetDataList() override { return FList.get(); }
    // The base load, then the columns by the rule.
    void Load(qint64 AidParent) override;

protected:
    TDefinedFieldsView(TDB& DB, qint32 idView, std::unique_ptr<TVexaItemList> List, TDefinedColumnsRule Rule);
    TVexaItemList& List() const { return *FList; }
    virtual const TBaseFieldList& Definitions() const = 0;

private:
    std::unique_ptr<TVexaItemList> FList;
    TDefinedColumnsRule FRule;
};

// The contacts' list (view 1).
class TContactView : public TDefinedFieldsView {
public:
    TContactView(TDB& DB, bool CollectedAdr, bool Deleted);
    ~TContactView() override;
    std::unique_ptr<TView> NewDefaultView() const override;

    TContactList& Contacts() const;
    QString GetFieldName(qint32 idField) override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;

protected:
    const TBaseFieldList& Definitions() const override;
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {1, 2, 94}; }
};

// A sorted list of category identifiers as decimal texts, without
// duplicates; empty means every category.
QStringList NormalizedCategoryList(const QStringList& Value);
// The cell text of a to-do's or event's start (End false) or end: a bare
// date as the date (an end as the day before the stored end), else date
// and time, the time left out at midnight for to-dos; the abbreviated
// weekday in front unless for export or the short date shows it already.
QString TaskDateCellText(TBaseTask& Task, bool End, bool ExportFormat);
// Elapsed time from start to end (a completed to-do without end: to its
// completion); empty when either moment is 0.
QString TaskElapsedCellText(TBaseTask& Task, bool ExportFormat);

// The to-do module (3), the pane beside other modules (18) and the Today
// view's pane (19).
class TToDoView : public TKeyedView {
public:
    TToDoView(TDB& DB, qint32 idView);
    ~TToDoView() override;
    std::unique_ptr<TView> NewDefaultView() const override;

    TToDoList& ToDos() const { return *FToDos; }
    // 0 list, 1 tree (2 reads as 1).
    qint32 ViewMode() const { return FViewMode; }
    void SetViewMode(qint32 Value);
    qint32 DateMode() const;
    void SetDateMode(qint32 Value);
    bool HideCompleted() const;
    void SetHideCompleted(bool Value);
    qint64 TemplateID() const { return FTemplateID; }
    // View 3 only.
    void SetTemplateID(qint64 Value);
    const QStringList& ShowCategories() const { return FShowCategories; }
    void SetShowCategories(const QStringList& Value);
    // The names of to-do lists, loaded on first need.
    TToDoListInfoList& Lists();
    // The name of a to-do list; a list not found reloads the names at most
    // once per Load.
    QString ListName(qint32 idList);
    // How often the list names were read since the view was made.
    int ListsLoads() const { return FListsLoads; }
    void DeleteCategories();

    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;
    // OneLevel leaves out the tree rule.
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2, bool OneLevel);
    void Load(qint64 AidParent) override;
    void Store() override;

protected:
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {0, 304, 305, 306, -313}; }
    int LastResort(TVexaItem& A, TVexaItem& B) override;
    bool TreeOrder() const override { return FViewMode != 0; }
    // In tree mode: every row's subtree stamps in one pass over the rows.
    void KeysStarting(const std::vector<TVexaItem*>& Rows, const std::vector<qint32>& Fields) override;
    void KeysFinished() override;

private:
    // The latest creation and change in a row's subtree.
    struct TTreeStamps {
        double Created = 0;
        double LastChanged = 0;
    };
    QHash<const TVexaItem*, TTreeStamps> FTreeStamps;

    qint64 OwnContainer() const;
    bool OptionsPerList() const;

    std::unique_ptr<TToDoList> FToDos;
    std::unique_ptr<TToDoListInfoList> FLists;
    bool FListsReloaded = false;
    int FListsLoads = 0;
    qint32 FViewMode = 0;
    qint32 FDateMode = 0;
    bool FHideCompleted = false;
    qint64 FTemplateID = 0;
    QStringList FShowCategories;
    QList<qint32> FListsMissing;
};

// The calendar's events (view 2), with a calendar list of their own.
class TTaskView : public TKeyedView {
public:
    explicit TTaskView(TDB& DB);
    ~TTaskView() override;
    std::unique_ptr<TView> NewDefaultView() const override;

    TTaskList& Tasks() const { return *FTasks; }
    TCalendarList& Calendars() const { return *FCalendars; }
    const QStringList& ShowCategories() const { return FShowCategories; }
    void SetShowCategories(const QStringList& Value);
    // Drops the events outside ShowCategories (none when it is empty).
    void DeleteCategories();
    // Drops the events without a calendar or of a calendar not selected.
    void DeleteCalendars();

    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;
    void Load(qint64 AidParent) override;
    void Store() override;

protected:
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {219, 204, 205, 0, 206, 214}; }

private:
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TTaskList> FTasks;
    QStringList FShowCategories;
};

// The notes' tree (view 5; 20 in the side bar).
class TNoteView : public TTreeView {
public:
    TNoteView(TDB& DB, bool Deleted, bool SideBar);
    ~TNoteView() override;

    TNoteList& Notes() const { return *FNotes; }
    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;

private:
    std::unique_ptr<TNoteList> FNotes;
};

// A view whose rows are records, not items (the trash, attachments): a
// column is read by the last two digits of its field id, and the windows
// use the record forms of the cell text, the comparison and the sort.
class TRecordView : public TView {
public:
    TRecordView(TDB& DB, qint32 idView);
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem* /*Item1*/, TVexaItem* /*Item2*/) override { return 0; }
    using TView::CompareItem;
    using TView::GetFieldText;
};

// The trash (view 4): rows are trash records.
class TTrashView : public TRecordView {
public:
    TTrashView(TDB& DB, qint32 idView);
    ~TTrashView() override;
    std::unique_ptr<TView> NewDefaultView() const override;

    TDeletedItemList& Trash() const { return *FTrash; }
    // The rows the view shows and sorts.
    virtual TDeletedItemList& Rows() const { return *FTrash; }

    QString GetFieldName(qint32 idField) override;
    QString GetFieldText(TDeletedItem& Row, qint32 idField, bool ExportFormat);
    int CompareItem(TDeletedItem* Row1, TDeletedItem* Row2);
    void Sort() override;
    // Drops a column 409; the shipped layouts show the dates and the title,
    // the title first.
    void Load(qint64 AidParent) override;

private:
    int CompareField(TDeletedItem& A, TDeletedItem& B, qint32 idField) const;

    std::unique_ptr<TDeletedItemList> FTrash;
};

// The list of all items (views 13 and 14), besides the trash list.
class TAllItemsView : public TTrashView {
public:
    TAllItemsView(TDB& DB, qint32 idView);
    ~TAllItemsView() override;

    TAllItemList& AllItems() const { return *FAllItems; }
    TDeletedItemList& Rows() const override;

private:
    std::unique_ptr<TAllItemList> FAllItems;
};

// The password entries (view 8).
class TPassEntryView : public TDefinedFieldsView {
public:
    explicit TPassEntryView(TDB& DB);
    ~TPassEntryView() override;
    std::unique_ptr<TView> NewDefaultView() const override;

    TPassEntryList& Entries() const;
    QString GetFieldName(qint32 idField) override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;

protected:
    const TBaseFieldList& Definitions() const override;
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {801, 802, 894}; }
};

// Search results (view 10), items of any kind kept by the search window.
class TSearchView : public TKeyedView {
public:
    explicit TSearchView(TDB& DB);
    std::unique_ptr<TView> NewDefaultView() const override;

    // The caption of a search column.
    static QString GetName(qint32 idField);
    QString GetFieldName(qint32 idField) override { return GetName(idField); }
    TVexaItemList* GetDataList() override { return nullptr; }
    using TKeyedView::Sort;
    void Sort(std::vector<TVexaItem*>& Rows) { SortItems(Rows); }

protected:
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {1002, 1003}; }
};

// Attachments (views 12, 15, 16) of a list the attachment frames keep.
class TAttachmentView : public TRecordView {
public:
    TAttachmentView(TDB& DB, qint32 idView);

    QString GetFieldName(qint32 idField) override;
    QString GetFieldText(TAttachment& Row, qint32 idField, bool ExportFormat);
    int CompareItem(TAttachment* Row1, TAttachment* Row2);
    using TView::Sort;
    void Sort(TAttachmentList& List);

private:
    int CompareField(TAttachment& A, TAttachment& B, qint32 idField) const;
};

// Containers whose layout is the shipped one with only the main columns shown.
inline bool IsDefaultLayoutContainer(qint64 idParent) {
    return idParent == -2 || idParent == -9998;
}

// The difference of the low 32 bits of two identifiers, wrapping.
inline int ViewIdDifference(qint64 A, qint64 B) {
    return qint32(quint32(quint64(A)) - quint32(quint64(B)));
}

// A search result's body text: markup removed, entities decoded, trimmed,
// line breaks and tabs as blanks, at most 255 characters (a longer text
// keeps its first 252, less trailing blanks, and "..."); never cut inside a
// surrogate pair.
QString MakeSnippet(const QString& HTML);
// The body snippet of an item: contacts' and groups' notes, the texts of a
// note's pages, events' and to-dos' formatted text, a message's body text,
// a password entry's notes; other kinds empty.
QString GetItemSnippet(TVexaItem& Item);
